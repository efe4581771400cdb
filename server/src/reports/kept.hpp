#pragma once

// The day's figures as last sent. A manager's dashboard asks for them at every visit, and they are
// some ten reads over the day's sales, lines and payments, the levels and the customers' credit. A
// kept reply is sent again while the connection that reads it sees the same rows (nothing was
// committed since) on the same day; any write, of any family, makes the next call read again.

#include "db/database.hpp"

#include <functional>
#include <string>

namespace zelko::reports {

// The reply of `day` kept for this connection's view of the file, else the one `build` writes, read
// in one snapshot with the mark it is kept under.
std::string kept_day_reply(db::Connection& db, const std::string& day, const std::function<std::string()>& build);

}  // namespace zelko::reports
