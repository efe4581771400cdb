#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::pos::cash_sessions {

// /pos/cash-sessions: the cashier's session, its Z report and its closing.
std::vector<http::Route> routes();

}  // namespace zelko::pos::cash_sessions
