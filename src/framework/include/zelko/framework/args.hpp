// Reading a desktop command's JSON arguments strictly by type. A missing required argument or one of
// the wrong type throws ArgumentError, whose text names the command and the key.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace zelko::framework {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommandArgs {
 public:
  CommandArgs(std::string command, const nlohmann::json& args) : command_(std::move(command)), args_(args) {}

  std::string required_string(const std::string& key) const;
  double required_number(const std::string& key) const;
  // Absent or null: nullopt.
  std::optional<std::string> optional_string(const std::string& key) const;
  std::optional<double> optional_number(const std::string& key) const;

 private:
  const nlohmann::json* find(const std::string& key) const;
  [[noreturn]] void fail_type(const std::string& key, const char* expected) const;

  std::string command_;
  const nlohmann::json& args_;
};

// The framework's own texts, shared with the bridge.
std::string unknown_command_text(const std::string& command);

}  // namespace zelko::framework
