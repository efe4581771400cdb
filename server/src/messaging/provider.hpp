#pragma once

// The WhatsApp provider's address and the HTTPS calls made to it.

#include "core/settings.hpp"
#include "messaging/rules.hpp"

#include <string>
#include <string_view>

namespace zelko::messaging {

// The provider's API, fixed in the program.
extern const char* const kProviderBase;
// The address calls go to: the fixed one, unless a server with its test controls was given a fake
// provider's http address on 127.0.0.1 (anything else is ignored).
std::string provider_base(bool test_controls, std::string_view asked);
// Reads the settings once at start; says on the log when an address given is ignored.
void configure(const Settings& settings);
std::string api_base();

// One call, certificates verified, 5 s to connect and 20 s in all; the token goes in the
// Authorization header only. Made with no database connection held.
ProviderAnswer call_provider(const ProviderCall& call, std::string_view token);

}  // namespace zelko::messaging
