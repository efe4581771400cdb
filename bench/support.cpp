#include "support.hpp"

#include "app.hpp"
#include "core/crypto.hpp"
#include "db/database.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zelko::bench {

int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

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
    const std::string name = kind + " " + brands[(i / 16) % 8] + " " + sizes[(i / 128) % 8] + " n" + std::to_string(i);
    product.bind_all(name, kind, std::string(brands[(i / 16) % 8]));
    product.run();
    product.reset();
    const auto id = db->last_insert_id();
    for (int v = 0; v < kVariantsPerProduct; ++v) {
      const auto n = i * kVariantsPerProduct + v;
      // Barcodes apart from the test shop's 611… ones: a barcode belongs to one variant.
      variant.bind_all(id, std::string(v == 0 ? "Standard" : "Grand"), "SKU-" + std::to_string(n),
                       "619" + std::to_string(1000000000 + n));
      variant.run();
      variant.reset();
      if (n % 5 == 0) {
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
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAuthorization: Bearer " + token + "\r\nAccept-Encoding: " + encoding +
                              "\r\nConnection: close\r\n\r\n";
  std::string reply;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
    for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
      reply.append(buffer.data(), static_cast<std::size_t>(n));
  ::close(fd);
  const auto end = reply.find("\r\n\r\n");
  if (reply.compare(0, 12, "HTTP/1.1 200") != 0 || end == std::string::npos)
    throw std::runtime_error("réponse inattendue : " + reply.substr(0, 80));
  return reply.size() - end - 4;
}

void provision(const std::filesystem::path& home, const std::string& phone, const std::string& password) {
  const auto env = test::server_env(home);
  auto run = test::run_server_command({"provision", "--admin-phone", phone, "--tenant", "Banc d'essai", "--store",
                                       "Magasin Centre", "--password-stdin"},
                                      env, password + "\n");
  if (run.exit_code != 0) throw std::runtime_error(run.output);
}

std::unique_ptr<db::Connection> open_home(const std::filesystem::path& home) {
  return zelko::open_connection(settings_of(home));
}

Caller::Caller(const test::ServerProcess& server, const std::string& phone, const std::string& password)
    : c(server.client()) {
  c->set_read_timeout(120, 0);
  c->set_keep_alive(true);
  c->set_tcp_nodelay(true);
  auto login = c->Post("/api/v1/auth/login", nlohmann::json{{"phone", phone}, {"password", password}}.dump(),
                       "application/json");
  if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
  token = nlohmann::json::parse(login->body)["access_token"];
  h = {{"Authorization", "Bearer " + token}};
}

nlohmann::json Caller::call(const char* method, const std::string& path, const nlohmann::json& body, int expected) {
  const std::string m = method;
  httplib::Result r = m == "GET"     ? c->Get(path.c_str(), h)
                      : m == "PUT"   ? c->Put(path.c_str(), h, body.dump(), "application/json")
                      : m == "PATCH" ? c->Patch(path.c_str(), h, body.dump(), "application/json")
                                     : c->Post(path.c_str(), h, body.dump(), "application/json");
  if (!r || r->status != expected)
    throw std::runtime_error(m + " " + path + " : " +
                             (r ? std::to_string(r->status) + " " + r->body : "pas de réponse"));
  const auto type = r->get_header_value("Content-Type");
  if (type.find("json") == std::string::npos) return r->body;
  return r->body.empty() ? nlohmann::json() : nlohmann::json::parse(r->body);
}

double process_mb(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return 0;
}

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

std::string Till::variant(std::int64_t i) { return std::to_string(1 + (i * 7919) % (kProducts * kVariantsPerProduct)); }

void Till::whole_sale(int lines) {
  const auto id = sale();
  nlohmann::json last;
  for (int l = 0; l < lines; ++l)
    last = post("/api/v1/pos/sales/" + id + "/items", {{"variant_id", variant(key * lines + l)}, {"quantity", 1}});
  post("/api/v1/pos/sales/" + id + "/payments",
       {{"method", "cash"}, {"amount", last["total_amount"]}, {"idempotency_key", prefix + std::to_string(++key)}});
  post("/api/v1/pos/sales/" + id + "/checkout", {{"delivery", "now"}});
}

// ---- a year of sales ---------------------------------------------------------------------------------

std::string sign_in(const test::ServerProcess& server) {
  auto c = server.client();
  auto login = c->Post("/api/v1/auth/login", nlohmann::json{{"phone", kPhone}, {"password", kPassword}}.dump(),
                       "application/json");
  if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
  return nlohmann::json::parse(login->body)["access_token"];
}

YearOptions YearOptions::from_env() {
  const auto setting = [](const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
  };
  YearOptions o;
  o.days = setting("DAYS", o.days);
  o.per_day = setting("SALES_PER_DAY", o.per_day);
  o.tills = setting("TILLS", o.tills);
  o.lines = setting("LINES", o.lines);
  return o;
}

void date_back(const std::filesystem::path& home) {
  zelko::Settings settings;
  settings.data_dir = home / "data";
  settings.config_dir = home / "config" / "com.zelko.caisse";
  auto db = zelko::open_connection(settings);
  zelko::db::Transaction tx(*db);
  db->exec(R"sql(
    CREATE TEMP TABLE back (session_id INTEGER PRIMARY KEY, shift TEXT NOT NULL);
    INSERT INTO back SELECT s.id, '-' || (SELECT COUNT(*) FROM cash_sessions l WHERE l.id > s.id) || ' days'
      FROM cash_sessions s;
    CREATE TEMP TABLE sale_back (reference TEXT PRIMARY KEY, sale_id INTEGER NOT NULL, shift TEXT NOT NULL);
    INSERT INTO sale_back SELECT CAST(s.id AS TEXT), s.id, b.shift FROM sales s JOIN back b ON b.session_id = s.cash_session_id;
    UPDATE cash_sessions SET opened_at = strftime('%Y-%m-%dT%H:%M:%SZ', opened_at, b.shift),
      closed_at = strftime('%Y-%m-%dT%H:%M:%SZ', closed_at, b.shift) FROM back b WHERE b.session_id = cash_sessions.id;
    UPDATE sales SET created_at = strftime('%Y-%m-%dT%H:%M:%SZ', created_at, b.shift),
      paid_at = strftime('%Y-%m-%dT%H:%M:%SZ', paid_at, b.shift) FROM back b WHERE b.session_id = sales.cash_session_id;
    UPDATE sale_payments SET created_at = strftime('%Y-%m-%dT%H:%M:%SZ', sale_payments.created_at, b.shift)
      FROM sale_back b WHERE b.sale_id = sale_payments.sale_id;
    UPDATE stock_movements SET created_at = strftime('%Y-%m-%dT%H:%M:%SZ', stock_movements.created_at, b.shift)
      FROM sale_back b WHERE b.reference = stock_movements.reference AND stock_movements.kind = 'sale';
    UPDATE ledger_entries SET created_at = strftime('%Y-%m-%dT%H:%M:%SZ', ledger_entries.created_at, b.shift),
      entry_date = date(ledger_entries.entry_date, b.shift)
      FROM back b WHERE b.session_id = ledger_entries.cash_session_id;
  )sql");
  tx.commit();
}

std::filesystem::path copy_home(const std::filesystem::path& home, const test::TempDir& into) {
  const auto copy = into.path() / home.filename();
  std::filesystem::copy(home, copy, std::filesystem::copy_options::recursive);
  return copy;
}

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void make_sales(const YearOptions& o, YearHomes& homes, const AfterDay& after_day) {
  test::ServerProcess::Options options;
  options.home = homes.year;
  test::ServerProcess server(options);
  const auto token = sign_in(server);
  Till office(server, token, "");
  office.store = office.get("/api/v1/stores")[0]["id"].get<std::string>();
  if (after_day) after_day(server, token, office.store, 0);
  const auto start = std::chrono::steady_clock::now();
  for (int day = 0; day < o.days; ++day) {
    const std::string session =
        office.post("/api/v1/pos/cash-sessions", {{"store_id", office.store}, {"opening_float", "500000"}})["id"];
    std::atomic<int> next{0};
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < o.tills; ++t)
      threads.emplace_back([&] {
        Till till(server, token, office.store);
        while (next.fetch_add(1) < o.per_day) {
          try {
            till.whole_sale(o.lines);
          } catch (const std::exception& e) {
            if (++errors == 1) std::fprintf(stderr, "vente refusée : %s\n", e.what());
          }
        }
      });
    for (auto& th : threads) th.join();
    if (errors > 0)
      throw std::runtime_error(std::to_string(errors.load()) + " ventes refusées le jour " + std::to_string(day));
    const auto z = office.get("/api/v1/pos/cash-sessions/" + session + "/zreport");
    office.post("/api/v1/pos/cash-sessions/" + session + "/close", {{"counted_cash", z["expected_cash"]}});
    if (after_day) after_day(server, token, office.store, day + 1);
    if ((day + 1) % 30 == 0 || day + 1 == o.days)
      std::fprintf(stderr, "jour %d / %d : %.0f ventes/s, %.1f MB\n", day + 1, o.days,
                   (day + 1.0) * o.per_day / seconds_since(start), process_mb(server.pid()));
  }
  homes.seconds = seconds_since(start);
  homes.writing_peak_mb = process_mb(server.pid(), "VmHWM");
  server.stop();
}

}  // namespace

YearHomes year_of_sales(const YearOptions& o, const AfterDay& after_day) {
  // Without YEAR_HOME, the homes last as long as the program.
  static std::optional<test::TempDir> scratch;
  std::filesystem::path root;
  if (const char* kept = std::getenv("YEAR_HOME"); kept && *kept) {
    root = kept;
  } else {
    if (!scratch) scratch.emplace();
    root = scratch->path();
  }
  root /= std::to_string(o.days) + "x" + std::to_string(o.per_day) + "x" + std::to_string(o.lines);
  YearHomes homes{root / "catalogue", root / "year"};
  if (std::filesystem::exists(root / "made")) return homes;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(homes.catalogue);
  auto run = test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai", "--store",
                                       "Magasin Centre", "--password-stdin"},
                                      test::server_env(homes.catalogue), std::string(kPassword) + "\n");
  if (run.exit_code != 0) throw std::runtime_error(run.output);
  seed_catalogue(homes.catalogue);
  std::filesystem::copy(homes.catalogue, homes.year, std::filesystem::copy_options::recursive);
  make_sales(o, homes, after_day);
  date_back(homes.year);
  std::ofstream(root / "made") << "made\n";
  homes.made = true;
  return homes;
}

}  // namespace zelko::bench
