#pragma once

// What the benchmark programs share: the bulk catalogue, a till that makes whole sales through the
// server's own calls, and the server's memory as the kernel counts it.

#include "support/server_process.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zelko::bench {

constexpr int kProducts = 25'000;
constexpr int kVariantsPerProduct = 2;

// kProducts products of kVariantsPerProduct variants (names from 16 kinds × 8 brands × 8 sizes, each
// variant with a SKU and a barcode, one in five also sold by the carton), written in one transaction
// straight into the database of a provisioned home whose server is stopped. Variant ids are 1 to
// kProducts × kVariantsPerProduct.
void seed_catalogue(const std::filesystem::path& home);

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
