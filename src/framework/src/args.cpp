/*
 * Turns one command's JSON arguments into typed values or an ArgumentError with a French message.
 * Each getter goes through find, then checks the type before converting, so no value is coerced
 * from another type.
 */
#include "zelko/framework/args.hpp"

namespace zelko::framework {

// Absent and null both give nullptr, so a null required argument is reported as missing, not as
// mistyped. The pointer leads into the caller's JSON, which is held by reference and must outlive
// this object.
const nlohmann::json* CommandArgs::find(const std::string& key) const {
  if (!args_.is_object()) {
    throw ArgumentError("Commande " + command_ + " : les arguments doivent être un objet JSON.");
  }
  const auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return nullptr;
  return &*it;
}

void CommandArgs::fail_type(const std::string& key, const char* expected) const {
  throw ArgumentError("Commande " + command_ + " : l'argument « " + key + " » doit être " + expected + ".");
}

std::string CommandArgs::required_string(const std::string& key) const {
  const auto* v = find(key);
  if (!v) throw ArgumentError("Commande " + command_ + " : l'argument « " + key + " » est obligatoire.");
  if (!v->is_string()) fail_type(key, "un texte");
  return v->get<std::string>();
}

double CommandArgs::required_number(const std::string& key) const {
  const auto* v = find(key);
  if (!v) throw ArgumentError("Commande " + command_ + " : l'argument « " + key + " » est obligatoire.");
  // Integers pass as well as fractions: 3 becomes 3.0, while the string "3" is refused.
  if (!v->is_number()) fail_type(key, "un nombre");
  return v->get<double>();
}

std::optional<std::string> CommandArgs::optional_string(const std::string& key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail_type(key, "un texte ou null");
  return v->get<std::string>();
}

std::optional<double> CommandArgs::optional_number(const std::string& key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_number()) fail_type(key, "un nombre ou null");
  return v->get<double>();
}

std::string unknown_command_text(const std::string& command) { return "Commande inconnue : « " + command + " »."; }

}  // namespace zelko::framework
