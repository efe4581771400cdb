#pragma once

#include "core/settings.hpp"

#include <iosfwd>
#include <string>
#include <vector>

namespace zelko {

// `zelko-server provision`: creates the company, its stores and the first admin on an empty
// database. Returns the process exit code.
int provision_command(const Settings& settings, const std::vector<std::string>& args, std::istream& in,
                      std::ostream& out, std::ostream& err);

}  // namespace zelko
