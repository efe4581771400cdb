#pragma once

#include "db/migrations.hpp"
#include "http/router.hpp"

#include <vector>

namespace zelko::payroll {

// /payroll: the company's employees (the list other screens pick a recruiter or a courier from).
std::vector<http::Route> routes();
std::vector<db::Migration> migrations();

}  // namespace zelko::payroll
