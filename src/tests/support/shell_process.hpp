// Runs the test build of the real shell under the current display, on a temporary home, data,
// configuration and runtime folder, and reads the "ZELKO-TEST" lines it prints.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace shelltest {

using namespace std::chrono_literals;

// A window manager on the display for the length of one test, so maximized and on-top states are real.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

class ShellProcess {
 public:
  // A second run may share the folders of a first one.
  explicit ShellProcess(std::shared_ptr<TempDir> folders = std::make_shared<TempDir>());
  ~ShellProcess();

  std::shared_ptr<TempDir> folders;
  const TempDir& root;
  std::map<std::string, std::string> env;  // on top of the temporary folders

  std::filesystem::path runtime_dir() const { return root.path / "run"; }
  std::filesystem::path server_data_dir() const { return root.path / "data" / "com.zelko.caisse" / "local-server"; }

  // Runs a copy of the shell from a resource folder of the test's own, with `server_script` as its
  // zelko-server (none at all when empty).
  void use_own_resource_folder(const std::string& server_script);

  void start();
  // The first line whose text after "ZELKO-TEST " begins with `prefix`, waiting for it.
  std::optional<std::string> line(const std::string& prefix, std::chrono::milliseconds timeout = 30s);
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 30s);
  void signal(int signo);
  const std::vector<std::string>& lines() const { return lines_; }
  std::string transcript() const;

 private:
  bool read_some(std::chrono::milliseconds timeout);
  std::filesystem::path exe_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
  std::optional<int> exit_code_;
};

// "key=value" fields of a line.
std::string field(const std::string& line, const std::string& key);
long long number(const std::string& line, const std::string& key);

// Processes whose environment names this ZELKO_DATA_DIR.
std::vector<pid_t> server_pids(const std::filesystem::path& data_dir);
bool port_answers(int port);

}  // namespace shelltest
