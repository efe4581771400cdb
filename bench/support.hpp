#pragma once

// What the benchmark programs share: the bulk catalogue, a till that makes whole sales through the
// server's own calls, a year of such sales, and the server's memory as the kernel counts it.

#include "support/server_process.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelko {
struct Settings;
}
namespace zelko::db {
class Connection;
}

namespace zelko::bench {

// A whole-number setting of the environment (RUNS=10), else the fallback.
int setting(const char* name, int fallback);
double ms_since(std::chrono::steady_clock::time_point start);

struct Figures {
  double p50 = 0, p99 = 0;
};
Figures figures(std::vector<double> ms);

// The settings of a provisioned home, to open its database beside its server.
Settings settings_of(const std::filesystem::path& home);

constexpr int kProducts = 25'000;
constexpr int kVariantsPerProduct = 2;

// kProducts products of kVariantsPerProduct variants (names from 16 kinds × 8 brands × 8 sizes, each
// variant with a SKU and a barcode, one in five also sold by the carton), written in one transaction
// straight into the database of a provisioned home whose server is stopped. Variant ids are 1 to
// kProducts × kVariantsPerProduct.
void seed_catalogue(const std::filesystem::path& home);

// One GET on a connection of its own, read to its end with a large buffer (httplib's client reads
// 4 KiB at a time and would be what is timed); answers the body's length. A reply other than 200 throws.
std::size_t wire_get(int port, const std::string& path, const std::string& token,
                     const std::string& encoding = "identity");

// A provisioned home, made by the `provision` command with its admin (phone, password) and one store.
void provision(const std::filesystem::path& home, const std::string& phone, const std::string& password);
// A connection of this program to a provisioned home's database, beside its server or before it starts.
std::unique_ptr<db::Connection> open_home(const std::filesystem::path& home);
// A kept-alive client of the server signed in as the admin, and its headers.
struct Caller {
  Caller(const test::ServerProcess& server, const std::string& phone, const std::string& password);
  nlohmann::json call(const char* method, const std::string& path, const nlohmann::json& body = nullptr,
                      int expected = 200);
  std::unique_ptr<httplib::Client> c;
  httplib::Headers h;
  std::string token;
};

// A line of /proc/PID/status ("VmRSS", "VmHWM"), in MB.
double process_mb(int pid, const std::string& field = "VmRSS");

// One till on its own kept-alive connection.
struct Till {
  Till(const test::ServerProcess& server, const std::string& token, std::string store_id);
  nlohmann::json post(const std::string& path, const nlohmann::json& body);
  nlohmann::json get(const std::string& path);
  std::string sale();
  // Each call picks another variant of the bulk catalogue.
  static std::string variant(std::int64_t i);
  // Create, `lines` lines, a cash payment of the total, checkout "now".
  void whole_sale(int lines = 5);

  std::unique_ptr<httplib::Client> c;
  httplib::Headers h;
  std::string store;
  int key = 0;
  // Keys stay unique across the tills that share a server.
  std::string prefix;
};

// ---- a year of sales ---------------------------------------------------------------------------------

// The shop's administrator in every bench home.
inline constexpr const char* kPhone = "+224620000001";
inline constexpr const char* kPassword = "mot-de-passe-bench";

// An access token of the administrator.
std::string sign_in(const test::ServerProcess& server);

struct YearOptions {
  int days = 365;
  int per_day = 300;
  int tills = 16;
  int lines = 3;
  // DAYS, SALES_PER_DAY, TILLS and LINES when set.
  static YearOptions from_env();
};

// Two homes of one shop (same key): `catalogue`, provisioned with the bulk catalogue and no sale, and
// `year`, the same after the year's sales. Kept under YEAR_HOME when it is set: made there once, then
// taken as they are by every later run with the same options (a bench must work on a copy, see
// `copy_home`); without it, in a temporary folder removed when the program ends.
struct YearHomes {
  std::filesystem::path catalogue;
  std::filesystem::path year;
  bool made = false;           // made by this run; false when taken from YEAR_HOME
  double seconds = 0;          // the year's writes, when made
  double writing_peak_mb = 0;  // the server's peak (VmHWM) while writing them
};

// Each day's sales are made through the server's own calls by `tills` tills at once (create, lines, a
// cash payment, checkout "now") in one cash session opened and closed through the API. Then the server
// is stopped and each day's rows are dated back to their day (`date_back`), the only rows written
// outside the API. `after_day` runs on the writing server before the first day (0) and after each.
using AfterDay =
    std::function<void(test::ServerProcess& server, const std::string& token, const std::string& store, int days_done)>;
YearHomes year_of_sales(const YearOptions& options, const AfterDay& after_day = {});

// The sales were all made today: the rows of the k-th of n cash sessions move back n − 1 − k days,
// keeping their time of day, so the last session is today's and the first one a year ago. Rows of
// sales, payments, stock movements, treasury entries and the sessions themselves.
void date_back(const std::filesystem::path& home);

// A copy of a home in `into` (data, configuration and key), for a bench that writes to it.
std::filesystem::path copy_home(const std::filesystem::path& home, const test::TempDir& into);

}  // namespace zelko::bench
