// The orders list and the delivery-note list on ORDERS (10 000) customer orders of 5 lines, each with a
// delivery note and a payment, and as many home deliveries, written in one transaction into the
// database of a provisioned home before its server starts (the rows the domain writes, for a volume the
// API would take hours to make). Then RUNS rounds (30), each in turn: the floor (the same rows read
// straight from the file by a connection of this program and written as JSON), GET /distribution/orders,
// the shipments' floor and GET /stock/shipments. Prints p50 and p99 and each p99's ratio to its floor's.
// Run: build/bench/zelko_distribution_lists        (ORDERS=2000 RUNS=10 for a shorter run)
#include "app.hpp"
#include "core/crypto.hpp"
#include "core/money.hpp"
#include "db/database.hpp"
#include "support/server_process.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using zelko::test::ServerProcess;

// Writes a large, regular set of orders, delivery notes, payments and home deliveries by plain
// SQL, then compares two list endpoints with direct reads of the same tables. The steps depend on
// their order: provisioning creates the schema and the first store, seed() fills the tables, and
// the server starts after that. The connection used for seeding stays open and serves the floor
// reads while the server runs. Requests go through a raw socket, so the client adds little to the
// time measured.
const char* kPhone = "+224620000001";
const char* kPassword = "mot-de-passe-bench";
constexpr int kLines = 5;
// With an order's lines taking consecutive variants modulo this number, 40 orders of 5 lines go
// once through all 200.
constexpr int kVariants = 200;
constexpr int kCustomers = 300;

// An empty variable counts as unset, so ORDERS= still gives the fallback.
int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double p50 = 0, p99 = 0;
};

// Takes its samples by value, so sorting leaves the caller's vector as it was. The rank is q times
// the count, rounded down and capped at the last index. With 30 samples p50 is index 15 and p99 is
// index 29 (29.7 rounded down), that is, the slowest round. It needs at least one sample.
Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  return {at(0.5), at(0.99)};
}

// Turns a number into a valid timestamp; days stop at 28 so that they exist in every month. For i
// = 100: month 1 + 4, day 1 + 16, hour 4, minute 40, second 1, hence 2026-05-17T04:40:01Z.
// Neighbouring numbers fall in different months, so rows are not inserted in date order and
// sorting by date is real work.
std::string stamp(int i) {
  char t[32];
  std::snprintf(t, sizeof t, "2026-%02d-%02dT%02d:%02d:%02dZ", 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i / 60) % 60);
  return t;
}

// Fills the tables parents first, because each child row needs the id its parent has just been
// given. Fixed ids such as store 1, customers from 1 and variants from 1 hold only on a freshly
// provisioned home. Quantities are stored in thousandths: 5000 at a unit price of 100000 makes the
// line total 500000.
void seed(zelko::db::Connection& db, int orders) {
  using zelko::db::Statement;
  // A single transaction spares a commit per row; an exception before the COMMIT leaves none of
  // these rows behind.
  db.exec("BEGIN");
  const auto now = stamp(0);
  for (int v = 0; v < kVariants; ++v) {
    Statement(db, "INSERT INTO products (name, created_at) VALUES (?, ?)")
        .bind_all("Article " + std::to_string(v), now)
        .run();
    const auto product = db.last_insert_id();
    Statement(db,
              "INSERT INTO variants (product_id, name, display_price, wholesale_price) VALUES (?, 'Standard', ?, ?)")
        .bind_all(product, std::int64_t{100000 + v * 100}, std::int64_t{90000 + v * 100})
        .run();
    // The last insert is the variant, so its id is the one linked here. Stock runs from 0 to 60000
    // over seven steps, which leaves every seventh variant with none.
    Statement(db, "INSERT INTO stock_levels (store_id, variant_id, quantity) VALUES (1, ?, ?)")
        .bind_all(db.last_insert_id(), std::int64_t{(v % 7) * 10000})
        .run();
  }
  for (int c = 0; c < kCustomers; ++c)
    Statement(db, "INSERT INTO customers (full_name, phone, customer_type, created_at) VALUES (?, ?, 'b2b', ?)")
        .bind_all("Boutique " + std::to_string(c), "62" + std::to_string(1000000 + c), now)
        .run();
  // These statements are prepared once and reused for every order: bind, run, then reset before
  // the next values. Preparing them inside the loop would parse the same SQL thousands of times.
  Statement order(
      db,
      "INSERT INTO sales_orders (reference, customer_id, store_id, status, on_credit, subtotal, total_amount,"
      " created_at) VALUES (?, ?, 1, ?, 0, ?, ?, ?)");
  Statement item(db,
                 "INSERT INTO sales_order_items (order_id, position, variant_id, label, quantity, delivered_qty,"
                 " list_price, unit_price, line_total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Statement note(db,
                 "INSERT INTO delivery_notes (number, sales_order_id, store_id, created_at, total_amount)"
                 " VALUES (?, ?, 1, ?, ?)");
  Statement note_line(db,
                      "INSERT INTO sales_order_delivery_lines (delivery_note_id, item_id, quantity, amount)"
                      " VALUES (?, ?, ?, ?)");
  Statement payment(db,
                    "INSERT INTO sales_order_payments (order_id, amount, payment_date, idempotency_key, request,"
                    " created_at) VALUES (?, ?, ?, ?, '{}', ?)");
  for (int o = 0; o < orders; ++o) {
    const auto at = stamp(o);
    // 5 lines of 5 units at 100000 make 2500000, the sum of the line totals written below.
    const std::int64_t total = kLines * 5 * 100000;
    // Customers are taken in turn, 1 to 300 and round again. Every third order is confirmed and
    // the other two partially delivered.
    order.bind_all("CMD-2026-" + std::to_string(o + 1), std::int64_t{1 + o % kCustomers},
                   std::string(o % 3 ? "partially_delivered" : "confirmed"), total, total, at);
    order.run();
    order.reset();
    // Read before any line is inserted, since the next insert on this connection replaces the
    // value.
    const auto order_id = db.last_insert_id();
    std::vector<std::int64_t> items;
    for (int l = 0; l < kLines; ++l) {
      // 2 units of the 5 ordered, which is what makes the order partially delivered.
      const std::int64_t delivered = o % 3 ? 2000 : 0;
      // Order 0 takes variants 1 to 5, order 1 takes 6 to 10, and order 40 starts again at 1. The
      // five variants of one order are thus distinct.
      item.bind_all(order_id, l, std::int64_t{1 + (o * kLines + l) % kVariants}, "Article " + std::to_string(l),
                    std::int64_t{5000}, delivered, std::int64_t{100000}, std::int64_t{100000}, std::int64_t{500000});
      item.run();
      item.reset();
      items.push_back(db.last_insert_id());
    }
    // The note's total is the sum of its five lines below, each 2 units at 100000, so 200000.
    note.bind_all("BL-2026-" + std::to_string(o + 1), order_id, at, std::int64_t{kLines * 200000});
    note.run();
    note.reset();
    const auto note_id = db.last_insert_id();
    for (const auto i : items) {
      note_line.bind_all(note_id, i, std::int64_t{2000}, std::int64_t{200000});
      note_line.run();
      note_line.reset();
    }
    // A part payment of 300000 out of 2500000. The payment date is the first ten characters of the
    // timestamp, and the order's number keeps the idempotency keys apart.
    payment.bind_all(order_id, std::int64_t{300000}, at.substr(0, 10), "bench-" + std::to_string(o), at);
    payment.run();
    payment.reset();
  }
  // One paid sale of 5 lines delivered at home, again and again.
  Statement(db,
            "INSERT INTO sales (store_id, channel, status, total_amount, paid_amount, stock_mode, created_at,"
            " receipt_number) VALUES (1, 'pos_cashier', 'paid', 500000, 500000, 'on_delivery', ?, '1-000001')")
      .bind(1, now)
      .run();
  const auto sale = db.last_insert_id();
  std::vector<std::int64_t> sale_items;
  for (int l = 0; l < kLines; ++l) {
    Statement(
        db,
        "INSERT INTO sale_items (sale_id, variant_id, label, quantity, unit_price, unit_display_price, line_total)"
        " VALUES (?, ?, ?, 1000000, 100000, 100000, 1000000000)")
        .bind_all(sale, std::int64_t{1 + l}, "Article " + std::to_string(l))
        .run();
    sale_items.push_back(db.last_insert_id());
  }
  // Every delivery hangs on the same sale: the list's size depends on the delivery rows, so
  // separate sales are not needed.
  Statement home(db,
                 "INSERT INTO home_deliveries (sale_id, status, recipient_name, recipient_phone, address, created_at)"
                 " VALUES (?, ?, ?, '620000000', 'Kipé', ?)");
  Statement home_line(db, "INSERT INTO home_delivery_lines (delivery_id, sale_item_id, quantity) VALUES (?, ?, 1000)");
  for (int h = 0; h < orders; ++h) {
    // Statuses alternate between pending and delivered. Multiplying by 7 gives the deliveries a
    // different spread of dates from the orders.
    home.bind_all(sale, std::string(h % 2 ? "delivered" : "pending"), "Client " + std::to_string(h), stamp(h * 7));
    home.run();
    home.reset();
    const auto id = db.last_insert_id();
    for (const auto i : sale_items) {
      home_line.bind_all(id, i);
      home_line.run();
      home_line.reset();
    }
  }
  // From here the rows are visible to other connections, among them the server started later.
  db.exec("COMMIT");
}

// The floors: the same rows as they are stored, read from the file and written as JSON records.
std::size_t orders_floor(zelko::db::Connection& db) {
  // Lines and payments are counted in separate subqueries. Joining both tables would repeat each
  // payment once per line, and 300000 would add up to 1500000 over five lines.
  zelko::db::Statement q(
      db,
      "SELECT o.id, o.reference, o.status, o.customer_id, c.full_name, o.total_amount, o.created_at,"
      " (SELECT COUNT(*) FROM sales_order_items i WHERE i.order_id = o.id) AS lines,"
      " (SELECT SUM(amount) FROM sales_order_payments p WHERE p.order_id = o.id) AS paid"
      " FROM sales_orders o JOIN customers c ON c.id = o.customer_id ORDER BY o.created_at DESC, o.id DESC");
  json out = json::array();
  while (q.step())
    out.push_back({{"id", std::to_string(q.get_int("id"))},
                   {"reference", q.get_text("reference")},
                   {"status", q.get_text("status")},
                   {"customer_id", std::to_string(q.get_int("customer_id"))},
                   {"customer_name", q.get_text("full_name")},
                   {"total_amount", q.get_money("total_amount").to_string()},
                   {"created_at", q.get_text("created_at")},
                   {"lines", q.get_int("lines")},
                   {"paid", q.get_money("paid").to_string()}});
  // The size is returned for the bytes column, and building the text keeps the cost of serialising
  // inside the floor.
  return out.dump().size();
}

// Two reads appended to one array, order notes first and home deliveries after, with no sorting or
// merging by date. With 10 000 orders that makes 20 000 records.
std::size_t shipments_floor(zelko::db::Connection& db) {
  json out = json::array();
  {
    zelko::db::Statement q(
        db,
        "SELECT n.id, n.number, n.created_at, n.total_amount, o.reference, c.full_name FROM delivery_notes n"
        " JOIN sales_orders o ON o.id = n.sales_order_id JOIN customers c ON c.id = o.customer_id");
    while (q.step())
      out.push_back({{"id", std::to_string(q.get_int("id"))},
                     {"kind", "order"},
                     {"reference", q.get_text("number")},
                     {"created_at", q.get_text("created_at")},
                     {"customer_name", q.get_text("full_name")},
                     {"source_reference", q.get_text("reference")},
                     {"total_amount", q.get_money("total_amount").to_string()}});
  }
  {
    zelko::db::Statement q(db, "SELECT id, status, recipient_name, created_at FROM home_deliveries");
    while (q.step())
      out.push_back({{"id", std::to_string(q.get_int("id"))},
                     {"kind", "home"},
                     {"status", q.get_text("status")},
                     {"created_at", q.get_text("created_at")},
                     {"customer_name", q.get_text("recipient_name")}});
  }
  return out.dump().size();
}

// One GET on a connection of its own, read to its end with a large buffer; answers the body's length.
std::size_t wire_get(int port, const std::string& path, const std::string& token) {
  // One mebibyte, allocated on the first call and kept for the later ones, so allocation falls in
  // the round that is dropped. Being shared, it suits calls from one thread at a time.
  static std::vector<char> buffer(1 << 20);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in addr = zelko::test::loopback_address(port);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("connexion au serveur impossible");
  // "Connection: close" makes the server end the stream after its reply, so reading until recv
  // gives 0 finds the end without parsing a length. The identity encoding asks for a body as
  // uncompressed as the floor's text.
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAuthorization: Bearer " + token +
                              "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
  std::string reply;
  // MSG_NOSIGNAL turns a connection closed by the server into an error instead of a signal that
  // would end the program. After a short send nothing is read, and the empty reply fails the
  // status check below.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
    for (ssize_t n; (n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
      reply.append(buffer.data(), static_cast<std::size_t>(n));
  ::close(fd);
  // The headers end at the first blank line, whose four characters are not body: a reply of 1154
  // bytes with the blank line at 150 has a body of 1000.
  const auto end = reply.find("\r\n\r\n");
  if (reply.compare(0, 12, "HTTP/1.1 200") != 0 || end == std::string::npos)
    throw std::runtime_error("réponse inattendue : " + reply.substr(0, 200));
  return reply.size() - end - 4;
}

}  // namespace

int main() {
  const int orders = setting("ORDERS", 10'000);
  const int runs = setting("RUNS", 30);
  try {
    zelko::crypto::init();
    zelko::test::TempDir home;
    const auto env = zelko::test::server_env(home.path());
    auto run = zelko::test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai",
                                                "--store", "Magasin Centre", "--password-stdin"},
                                               env, std::string(kPassword) + "\n");
    if (run.exit_code != 0) throw std::runtime_error(run.output);
    zelko::Settings settings;
    settings.data_dir = home.path() / "data";
    settings.config_dir = home.path() / "config" / "com.zelko.caisse";
    auto db = zelko::open_connection(settings);
    const auto made = std::chrono::steady_clock::now();
    // Runs while no server is up, so nothing competes for the database's write lock.
    seed(*db, orders);
    std::printf("%d orders of %d lines with a delivery note and a payment, %d home deliveries: %.1f s\n", orders,
                kLines, orders, ms_since(made) / 1000);

    ServerProcess::Options options;
    options.home = home.path();
    // Started once the data is complete, and declared after the home so that it is destroyed
    // before it.
    ServerProcess server(options);
    std::string token;
    {
      auto c = server.client();
      auto login =
          c->Post("/api/v1/auth/login", json{{"phone", kPhone}, {"password", kPassword}}.dump(), "application/json");
      if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
      token = json::parse(login->body)["access_token"];
    }
    std::vector<double> floor_ms, list_ms, ship_floor_ms, ship_ms;
    std::size_t floor_bytes = 0, list_bytes = 0, ship_floor_bytes = 0, ship_bytes = 0;
    // Each floor runs just before its endpoint, so both meet about the same machine load.
    for (int i = 0; i < runs + 1; ++i) {
      auto start = std::chrono::steady_clock::now();
      floor_bytes = orders_floor(*db);
      const double a = ms_since(start);
      start = std::chrono::steady_clock::now();
      // The time covers opening the connection as well as the request and the full reply.
      list_bytes = wire_get(server.port(), "/api/v1/distribution/orders", token);
      const double b = ms_since(start);
      start = std::chrono::steady_clock::now();
      ship_floor_bytes = shipments_floor(*db);
      const double c = ms_since(start);
      start = std::chrono::steady_clock::now();
      ship_bytes = wire_get(server.port(), "/api/v1/stock/shipments", token);
      const double d = ms_since(start);
      if (i == 0) continue;  // the first round warms the page caches
      floor_ms.push_back(a);
      list_ms.push_back(b);
      ship_floor_ms.push_back(c);
      ship_ms.push_back(d);
    }
    // Each ratio printed below divides an endpoint's p99 by its own floor's p99, so 2.00 means
    // twice the cost of reading the rows directly.
    const auto f = figures(floor_ms), l = figures(list_ms), sf = figures(ship_floor_ms), s = figures(ship_ms);
    std::printf("%-44s %8s %8s %10s %10s\n", "", "p50 ms", "p99 ms", "p99/floor", "bytes");
    std::printf("%-44s %8.1f %8.1f %10s %10zu\n", "floor: orders from the file as JSON", f.p50, f.p99, "1",
                floor_bytes);
    std::printf("%-44s %8.1f %8.1f %10.2f %10zu\n", "GET /distribution/orders", l.p50, l.p99, l.p99 / f.p99,
                list_bytes);
    std::printf("%-44s %8.1f %8.1f %10s %10zu\n", "floor: notes from the file as JSON", sf.p50, sf.p99, "1",
                ship_floor_bytes);
    std::printf("%-44s %8.1f %8.1f %10.2f %10zu\n", "GET /stock/shipments", s.p50, s.p99, s.p99 / sf.p99, ship_bytes);
    return 0;
  } catch (const std::exception& e) {
    // Every failure thrown above ends here, with its message on the error stream and exit code 1.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
