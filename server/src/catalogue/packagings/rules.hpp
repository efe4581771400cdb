#pragma once

// What a variant's new list of packagings must be, before anything is saved.

#include "catalogue/packagings/records.hpp"
#include "core/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zelko::catalogue::packagings {

// The first fault of the list, under its field ("packagings.1.name"): two entries of one name (an
// entry is known by its name, case aside), two reference packagings, a floor price above the
// display price.
std::optional<Error> list_refusal(const std::vector<NewPackaging>& rows);

}  // namespace zelko::catalogue::packagings
