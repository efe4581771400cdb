#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/types.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace zelko::test {

// A fresh temporary folder, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A free loopback port, as the kernel hands it out.
int free_port();
// 127.0.0.1:`port`, for the tests' own sockets.
sockaddr_in loopback_address(int port);

// The real zelko-server binary, started on a free port with its own data folder.
class ServerProcess {
 public:
  struct Options {
    std::map<std::string, std::string> env;  // extra environment (overrides the defaults)
    std::vector<std::string> args;
    bool wait_ready = true;
    // A home folder (data, configuration and key) shared with earlier runs; a fresh one when empty.
    std::filesystem::path home;
  };
  ServerProcess();
  explicit ServerProcess(Options options);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& home() const { return home_path_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  std::unique_ptr<httplib::Client> client() const;

  // Waits for the process to end by itself; its exit code, or -1 on a time-out.
  int wait_exit(int timeout_ms);
  // What the process wrote on stdout and stderr so far.
  std::string output() const;
  void stop();
  // SIGKILL, as a power cut or a crash would end it; nothing of its own runs after.
  void kill_now();

 private:
  TempDir home_;
  std::filesystem::path home_path_;
  std::filesystem::path data_dir_;
  std::filesystem::path log_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Runs zelko-server with arguments and standard input to its end; exit code and output.
struct RunResult {
  int exit_code;
  std::string output;
};
// The environment the server gets for a home folder (data folder, configuration folder, port).
std::map<std::string, std::string> server_env(const std::filesystem::path& home, int port = 0);

RunResult run_server_command(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             const std::string& stdin_text = {});

}  // namespace zelko::test
