// Runs the test build of the real shell under the current display, on a temporary home, data,
// configuration and runtime folder, and reads the "ZELKO-TEST" lines it prints.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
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
  std::optional<std::string> line(const std::string& prefix, std::chrono::milliseconds timeout = 90s);
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 30s);
  void signal(int signo);
  pid_t pid() const { return pid_; }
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

// The shell's fixed port 8765, taken in turn with every other test run on this machine (the browser
// tests' lock file, tests/e2e/support/shellPort.ts): a file that appears only whole, naming its
// holder; a lock left by a process that has ended is taken over.
class ShellPortLock {
 public:
  explicit ShellPortLock(std::chrono::milliseconds limit = 600s);
  ~ShellPortLock();
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// An X server of the test's own (Xvfb on a free display), which the test may stop under the shell.
class OwnDisplay {
 public:
  OwnDisplay();
  ~OwnDisplay();
  const std::string& name() const { return name_; }  // ":N", empty when it did not start
  void stop();                                       // SIGTERM, as a session's end does; waits for it

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// True once `done` holds, tried every 20 ms until `timeout`.
bool within(std::chrono::milliseconds timeout, const std::function<bool()>& done);

// Processes whose environment names this ZELKO_DATA_DIR.
std::vector<pid_t> server_pids(const std::filesystem::path& data_dir);
bool port_answers(int port);

}  // namespace shelltest
