// Child processes over POSIX: start with environment and working folder, kill, wait, ask without
// waiting, and a detached start in a new session. Every child started here is reaped.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zelko::framework {

// The system's description of an error: its message and its code.
std::string system_error_text(int errnum);
std::string system_error_text(const std::error_code& ec);

struct SpawnOptions {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> extra_env;  // added to, or replacing, our own
  std::filesystem::path working_dir;
};

class Process {
 public:
  enum class State { running, ended, unknown };

  // nullptr with errnum set when the process cannot be created. The child gets a process group of its
  // own, so a Ctrl+C in our terminal reaches us, and we stop it ourselves.
  static std::unique_ptr<Process> spawn(const SpawnOptions& options, int& errnum);

  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A process never waited for is killed and reaped here, never left behind.
  ~Process();

  pid_t pid() const { return pid_; }
  void kill();          // SIGKILL; one that has already ended is not an error
  bool wait();          // blocks until it has ended; false when waiting failed
  State poll();         // without waiting; reaps it when it has ended
  std::optional<int> exit_status() const { return status_; }

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  pid_t pid_;
  std::optional<int> status_;
  bool reaped_ = false;
};

// Starts the program held by the open descriptor `fd` (so the file checked is the file started), with
// no arguments, our environment and working folder, in a new session, detached: nobody waits for it.
// Returns 0, or the errno of the failed start.
int spawn_detached(int fd, const std::filesystem::path& shown_name);

}  // namespace zelko::framework
