// The desktop commands: their table and the dispatcher the framework calls for every invocation.
#pragma once

#include "zelko/framework/app.hpp"

namespace zelko::shell {

bool invoke_handler(framework::Invocation& invocation);

}  // namespace zelko::shell
