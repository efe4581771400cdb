// A print server of the test's own: cupsd on a socket in a temporary folder, with file-backed queues
// whose jobs end as PDF files, reached through CUPS_SERVER.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace shelltest {

class PrivateCups {
 public:
  PrivateCups();
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // Empty when cupsd can run here; else why not (a test then has nothing to print on).
  const std::string& unavailable() const { return unavailable_; }
  // Empty when cupsd is running; else why it could not start.
  const std::string& failure() const { return failure_; }
  std::string server() const { return (dir_.path / "cups.sock").string(); }

  // A queue on a roll of `width_mm`, 4 mm unprintable on each side, 203 dpi; its jobs are written
  // as PDF to output(name).
  bool add_queue(const std::string& name, int width_mm, int left_mm);
  bool set_default(const std::string& name);
  bool stop(const std::string& name);
  // Freezes the print server (SIGSTOP), so that every request to it waits; and lets it go again.
  void freeze(bool frozen);
  std::filesystem::path output(const std::string& name) const { return dir_.path / "out" / (name + ".pdf"); }

  // Waits until the queue's output is a whole PDF; its pdfinfo text, or nullopt.
  std::optional<std::string> wait_output(const std::string& name, std::chrono::milliseconds timeout);

 private:
  int run(const std::string& command) const;
  TempDir dir_;
  pid_t pid_ = -1;
  std::string unavailable_;
  std::string failure_;
};

// The output of a command, or nullopt when it fails.
std::optional<std::string> command_output(const std::string& command);

}  // namespace shelltest
