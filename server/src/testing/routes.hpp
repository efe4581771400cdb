#pragma once

#include "http/router.hpp"

#include <vector>

namespace zelko::testing {

// /test: controls for the concurrency tests, registered only with ZELKO_TEST_CONTROLS=1. They hold
// the writer in an open transaction, or the next password hash, until released, and move the
// server's clock on (the clock is then a ShiftedClock from the start).
std::vector<http::Route> routes();

}  // namespace zelko::testing
