// Linked into the test build of the shell only: ZELKO_TEST_TICKET_LOAD_MS and ZELKO_TEST_TICKET_PRINT_MS
// shorten the print job's two waits, so a time-out is seen in seconds rather than minutes.
#include <cstdlib>
#include <string>

#include "ticket_window.hpp"

namespace {

void shorten(const char* name, std::chrono::milliseconds& wait) {
  const char* value = std::getenv(name);
  if (value && *value) wait = std::chrono::milliseconds(std::stoll(value));
}

[[maybe_unused]] const bool applied = [] {
  auto& t = zelko::printing::job_timeouts();
  shorten("ZELKO_TEST_TICKET_LOAD_MS", t.load);
  shorten("ZELKO_TEST_TICKET_PRINT_MS", t.print);
  return true;
}();

}  // namespace
