/*
 * Sets up and measures the benches: it fills a provisioned database with a synthetic catalogue,
 * times calls, and reads percentiles, reply sizes and the server's memory. seed_catalogue writes
 * straight to the database file that settings_of locates, whereas wire_get and Till go through the
 * running server. Till plays one cash desk over a single kept connection, and its running key both
 * spreads the variants sold and sets payments apart. Failed requests throw, so a bench stops
 * rather than count them.
 */
#include "support.hpp"

#include "app.hpp"
#include "core/crypto.hpp"
#include "db/database.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace zelko::bench {

int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's samples in order. The rank is q times the
// count, rounded down and capped at the last index: 30 samples give p50 at index 15 and p99 at
// index 29, the slowest one. Needs at least one sample.
Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  return {at(0.5), at(0.99)};
}

zelko::Settings settings_of(const std::filesystem::path& home) {
  zelko::Settings settings;
  settings.data_dir = home / "data";
  settings.config_dir = home / "config" / "com.zelko.caisse";
  return settings;
}

// The tables must already exist, so provisioning comes first. All rows go in under one
// transaction, with three statements prepared once and reset after each run for the next binding.
void seed_catalogue(const std::filesystem::path& home) {
  auto db = zelko::open_connection(settings_of(home));
  static const char* kinds[] = {"Ciment", "Clou",  "Peinture", "Vis",   "Tuyau", "Câble",   "Robinet", "Carrelage",
                                "Savon",  "Huile", "Riz",      "Sucre", "Lait",  "Biscuit", "Pneu",    "Batterie"};
  static const char* brands[] = {"Sika", "Dangote", "Bolloré", "Kaloum", "Matoto", "Dixinn", "Ratoma", "Soguipah"};
  static const char* sizes[] = {"5 kg", "10 kg", "25 kg", "50 kg", "1 L", "5 L", "8 cm", "12 mm"};
  zelko::db::Transaction tx(*db);
  zelko::db::Statement product(*db, "INSERT INTO products (name, category, brand, created_at) VALUES (?, ?, ?, 'now')");
  zelko::db::Statement variant(*db,
                               "INSERT INTO variants (product_id, name, sku, barcode, display_price)"
                               " VALUES (?, ?, ?, ?, 150000)");
  zelko::db::Statement packaging(*db,
                                 "INSERT INTO packagings (variant_id, position, name, unit_label, factor)"
                                 " VALUES (?, 0, ?, ?, ?)");
  for (int i = 0; i < kProducts; ++i) {
    const std::string kind = kinds[i % 16];
    // The three lists turn at different speeds and repeat after 1024 products, so the number keeps
    // names distinct: i = 130 gives "Peinture Sika 10 kg n130".
    const std::string name = kind + " " + brands[(i / 16) % 8] + " " + sizes[(i / 128) % 8] + " n" + std::to_string(i);
    product.bind_all(name, kind, std::string(brands[(i / 16) % 8]));
    product.run();
    product.reset();
    // Read before the variants go in, since each later insert changes the last id.
    const auto id = db->last_insert_id();
    for (int v = 0; v < kVariantsPerProduct; ++v) {
      const auto n = i * kVariantsPerProduct + v;
      // Barcodes apart from the test shop's 611… ones: a barcode belongs to one variant.
      variant.bind_all(id, std::string(v == 0 ? "Standard" : "Grand"), "SKU-" + std::to_string(n),
                       "619" + std::to_string(1000000000 + n));
      variant.run();
      variant.reset();
      if (n % 5 == 0) {
        // Here the last id is that of the variant just inserted, not the product's.
        packaging.bind_all(db->last_insert_id(), std::string("Carton"), std::string("carton"), std::int64_t{12000});
        packaging.run();
        packaging.reset();
      }
    }
  }
  tx.commit();
}

std::size_t wire_get(int port, const std::string& path, const std::string& token, const std::string& encoding) {
  static std::vector<char> buffer(1 << 20);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in addr = test::loopback_address(port);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("connexion au serveur impossible");
  // "Connection: close" makes the server end the stream after its reply, which is what stops the
  // recv loop below.
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAuthorization: Bearer " + token + "\r\nAccept-Encoding: " + encoding +
                              "\r\nConnection: close\r\n\r\n";
  std::string reply;
  // A partial send skips the reading; the reply stays empty and the status check below throws.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
    for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
      reply.append(buffer.data(), static_cast<std::size_t>(n));
  ::close(fd);
  const auto end = reply.find("\r\n\r\n");
  if (reply.compare(0, 12, "HTTP/1.1 200") != 0 || end == std::string::npos)
    throw std::runtime_error("réponse inattendue : " + reply.substr(0, 80));
  // Counts the body as it came over the wire, still encoded, without the headers and the 4 bytes
  // of the blank line.
  return reply.size() - end - 4;
}

double process_mb(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // The kernel gives these sizes in kB, and stod skips the padding and stops at the unit: "VmRSS:
  // 51200 kB" gives 50. A missing field or a process that is gone gives 0.
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return 0;
}

// The random prefix keeps this till's idempotency keys apart from those of other tills on the same
// database.
Till::Till(const test::ServerProcess& server, const std::string& token, std::string store_id)
    : c(server.client()),
      h{{"Authorization", "Bearer " + token}},
      store(std::move(store_id)),
      prefix("bench-" + zelko::crypto::random_hex(6) + "-") {
  c->set_keep_alive(true);
  // Without it the client sends the body behind the headers and waits for a delayed ACK (~40 ms).
  c->set_tcp_nodelay(true);
}

namespace {

// What a call that got no reply ended on, and after how long (a timeout shows as the client's 5 s).
std::string no_reply(const httplib::Result& r, std::chrono::steady_clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return "sans réponse (" + httplib::to_string(r.error()) + ", après " + std::to_string(ms.count()) + " ms)";
}

}  // namespace

nlohmann::json Till::post(const std::string& path, const nlohmann::json& body) {
  const auto start = std::chrono::steady_clock::now();
  auto r = c->Post(path.c_str(), h, body.dump(), "application/json");
  if (!r || r->status >= 300) throw std::runtime_error(path + " : " + (r ? r->body : no_reply(r, start)));
  return nlohmann::json::parse(r->body);
}

nlohmann::json Till::get(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  auto r = c->Get(path.c_str(), h);
  if (!r || r->status != 200) throw std::runtime_error(path + " : " + (r ? r->body : no_reply(r, start)));
  return nlohmann::json::parse(r->body);
}

std::string Till::sale() { return post("/api/v1/pos/sales", {{"store_id", store}, {"channel", "pos_cashier"}})["id"]; }

// With 50 000 variants the stride shares no factor with the count, so that many consecutive i
// touch each variant once, far apart: 0, 1 and 7 give 1, 7920 and 5434.
std::string Till::variant(std::int64_t i) { return std::to_string(1 + (i * 7919) % (kProducts * kVariantsPerProduct)); }

// Needs at least one line, as the amount paid comes from the last item's reply. Each sale takes
// the next block of variants: with 3 lines and key at 2, indices 6, 7 and 8.
void Till::whole_sale(int lines) {
  const auto id = sale();
  nlohmann::json last;
  for (int l = 0; l < lines; ++l)
    last = post("/api/v1/pos/sales/" + id + "/items", {{"variant_id", variant(key * lines + l)}, {"quantity", 1}});
  // The key moves on only here, after the items, so that it stays fixed while they are chosen.
  post("/api/v1/pos/sales/" + id + "/payments",
       {{"method", "cash"}, {"amount", last["total_amount"]}, {"idempotency_key", prefix + std::to_string(++key)}});
  post("/api/v1/pos/sales/" + id + "/checkout", {{"delivery", "now"}});
}

}  // namespace zelko::bench
