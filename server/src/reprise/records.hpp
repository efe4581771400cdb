/*
 * Declares the takeover's saved state, a go-live date and a closed flag, with the functions that
 * load and change it.
 */
#pragma once

#include "db/database.hpp"

#include <optional>
#include <string>

namespace zelko::reprise {

struct State {
  std::optional<std::string> go_live_date;
  bool closed = false;
};
State load_state(db::Connection& db);
void save_go_live_date(db::Connection& db, const std::string& date);
void lock(db::Connection& db);

}  // namespace zelko::reprise
