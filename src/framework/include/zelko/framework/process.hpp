// Child processes over POSIX: start with environment and working folder, kill, wait, ask without
// waiting, and a detached start in a new session. Every child started here is reaped. Also: finding
// the process that listens on a loopback port, looking at it and stopping it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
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
  // The child gets SIGTERM when we end, by any road (a crash, SIGKILL). Linux sends it when the thread
  // that forked ends, so such children are forked by one thread that lives as long as the process.
  bool end_with_us = false;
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
  void kill();   // SIGKILL; one that has already ended is not an error
  bool wait();   // blocks until it has ended; false when waiting failed
  State poll();  // without waiting; reaps it when it has ended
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

// The process listening on 127.0.0.1 (or every address) at `port`, when one of those we may look at does.
std::optional<pid_t> loopback_listener(std::uint16_t port);

// A process that is not our child, held through a pidfd: what it runs and what it holds open are read
// while it is held, so they are its own even if its pid is taken again; a stop can reach no other one.
class RunningProcess {
 public:
  // nullptr when it has ended, or is not ours to look at.
  static std::unique_ptr<RunningProcess> inspect(pid_t pid);
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;
  ~RunningProcess();

  pid_t pid() const { return pid_; }
  const std::filesystem::path& executable() const { return executable_; }  // as it was started
  bool holds_open(const std::filesystem::path& file) const;                // one of its descriptors is it
  // SIGTERM, then SIGKILL once `grace` has passed; true when it has ended within twice `grace`.
  bool stop(std::chrono::milliseconds grace);

 private:
  RunningProcess(int pidfd, pid_t pid) : pidfd_(pidfd), pid_(pid) {}
  bool wait_end(std::chrono::milliseconds timeout) const;
  int pidfd_;
  pid_t pid_;
  std::filesystem::path executable_;
  std::vector<std::pair<dev_t, ino_t>> open_files_;
};

}  // namespace zelko::framework
