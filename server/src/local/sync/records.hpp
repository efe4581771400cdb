#pragma once

#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelko::local::sync {

struct Terminal {
  std::string code, name, central_url, activated_at;
  std::int64_t store_id = 0;
};
std::optional<Terminal> load_terminal(db::Connection& db);
// The company's name, null before provisioning.
nlohmann::json tenant_name(db::Connection& db);

struct StoreChoice {
  std::int64_t id;
  std::string name;
};
// The stores a terminal may be activated for: active and not virtual.
std::vector<StoreChoice> activation_stores(db::Connection& db);
bool is_activation_store(db::Connection& db, std::int64_t store_id);
std::string store_name(db::Connection& db, std::int64_t store_id);

// This server's next terminal number, counted in the settings.
std::int64_t next_terminal_sequence(db::Connection& db);
void insert_terminal(db::Connection& db, const Terminal& terminal, std::int64_t activated_by);

// The store question's single-use activation: stored hashed, with its expiry.
void insert_pending_activation(db::Connection& db, const std::string& token_hash, std::int64_t user_id,
                               std::int64_t expires_at);
// The user who answered the first step, while the activation is valid.
std::optional<std::int64_t> pending_activation_user(db::Connection& db, const std::string& token_hash,
                                                    std::int64_t now);
void delete_pending_activations(db::Connection& db, std::optional<std::int64_t> expired_before = std::nullopt);

}  // namespace zelko::local::sync
