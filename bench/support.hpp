#pragma once

// What the benchmark programs share: the bulk catalogue, a till that makes whole sales through the
// server's own calls, and the server's memory as the kernel counts it.

#include "support/server_process.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zelko {
struct Settings;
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

}  // namespace zelko::bench
