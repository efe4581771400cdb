// Invoicing documents at size: DOCS documents of 5 lines (5 000; proformas, invoices paid in cash and
// invoices on credit), written by the invoicing family's own create_document before the server
// starts, then RUNS rounds (30) of each, the first round not counted:
// - the PDF of an invoice of 40 lines with its QR code (and of one of 1 line), against a one-page PDF
//   of one text line drawn by the same helpers (all in this process, on the same connection);
// - GET /invoicing/documents against the floor: the same rows read straight from the database file by
//   a connection of this program and written as JSON records;
// - a counter hand-over of every line of a 100-line invoice against that of a 1-line invoice.
// Prints p50, p99 and the ratios. Run: build/bench/zelko_invoicing   (DOCS=500 RUNS=10 for a shorter run)
#include "app.hpp"
#include "core/crypto.hpp"
#include "core/pdf.hpp"
#include "db/database.hpp"
#include "invoicing/service.hpp"
#include "support.hpp"
#include "support/server_process.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using zelko::bench::figures;
using zelko::bench::ms_since;
using zelko::bench::settings_of;
using zelko::test::ServerProcess;
namespace invoicing = zelko::invoicing;

// The same phone and password provision the admin and sign in to both server runs.
const char* kPhone = "+224620000001";
const char* kPassword = "mot-de-passe-bench";

// A signed-in client of one server run. The token is held twice: inside auth for the requests made
// by call, and bare for wire_get, which takes it as an argument. Owning the client through
// unique_ptr makes a session movable but not copyable.
struct Session {
  std::unique_ptr<httplib::Client> c;
  httplib::Headers auth;
  std::string token;
  json call(const std::string& method, const std::string& path, const json& body = json::object()) {
    // Any method other than GET is sent as a POST, and body is ignored for a GET.
    auto r =
        method == "GET" ? c->Get(path.c_str(), auth) : c->Post(path.c_str(), auth, body.dump(), "application/json");
    // A missing response is tested before its status, and both cases throw, so callers can use the
    // returned JSON without checking.
    if (!r || r->status >= 300)
      throw std::runtime_error(method + " " + path + " : " + (r ? r->body : "pas de réponse"));
    // Parsing an empty string would throw, so an empty answer becomes a JSON null.
    return r->body.empty() ? json() : json::parse(r->body);
  }
};

// Called once for each server process; the session is only useful while that server runs.
Session sign_in(ServerProcess& server) {
  Session s;
  s.c = server.client();
  auto login =
      s.c->Post("/api/v1/auth/login", json{{"phone", kPhone}, {"password", kPassword}}.dump(), "application/json");
  if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
  s.token = json::parse(login->body)["access_token"];
  s.auth = {{"Authorization", "Bearer " + s.token}};
  return s;
}

// Builds the input without storing it and leaves the invoice and payment choices to the caller.
// Variants are reused in turn when there are more lines than variants: with 5 variants, a 40-line
// document names each one 8 times. The list must not be empty, as its size is the divisor.
invoicing::DocumentInput document(std::int64_t store, const std::vector<std::int64_t>& variants, int lines,
                                  std::optional<std::int64_t> customer) {
  invoicing::DocumentInput in;
  in.store_id = store;
  in.customer_id = customer;
  for (int l = 0; l < lines; ++l) {
    invoicing::LineInput line;
    line.variant_id = variants[static_cast<std::size_t>(l) % variants.size()];
    // 2 units at 1000 make 2000 a line, so 10 000 for the usual 5 lines. The cash payment in main
    // relies on that total.
    line.quantity = zelko::Quantity::from_units(2);
    line.unit_price = zelko::Money::from_units(1000);
    in.lines.push_back(line);
  }
  return in;
}

// The floor: the documents' sales rows, their lines and payments as stored, written as JSON records
// with the list's names for the same columns.
std::string floor_json(zelko::db::Connection& db) {
  // Lines and payments are read first and grouped by sale id, so the whole list takes three
  // queries however many documents there are. A new map entry starts as JSON null and turns into
  // an array at the first push_back.
  std::map<std::int64_t, json> items, payments;
  {
    zelko::db::Statement q(db,
                           "SELECT sale_id, id, variant_id, label, quantity, packaging_id, unit_price,"
                           " unit_display_price, line_total, is_misc, delivered_qty, returned_qty FROM sale_items"
                           " WHERE sale_id IN (SELECT id FROM sales WHERE invoicing = 1) ORDER BY id");
    // Rows arrive in id order, so each document's lines keep that order. Quantities are stored in
    // thousandths: 2000 with 0 delivered gives a remaining_qty of 2.
    while (q.step())
      items[q.get_int("sale_id")].push_back(
          {{"id", std::to_string(q.get_int("id"))},
           {"variant_id", q.is_null("variant_id") ? json(nullptr) : json(std::to_string(q.get_int("variant_id")))},
           {"label", q.get_text("label")},
           {"quantity", q.get_quantity("quantity").milli() / 1000},
           {"packaging_id", nullptr},
           {"unit_price", q.get_money("unit_price").to_string()},
           {"unit_display_price", q.get_money("unit_display_price").to_string()},
           {"line_total", q.get_money("line_total").to_string()},
           {"is_misc", q.get_bool("is_misc")},
           {"delivered_qty", q.get_quantity("delivered_qty").milli() / 1000},
           {"remaining_qty", (q.get_quantity("quantity").milli() - q.get_quantity("delivered_qty").milli()) / 1000},
           {"returned_qty", q.get_quantity("returned_qty").milli() / 1000}});
  }
  {
    zelko::db::Statement q(db,
                           "SELECT sale_id, id, method, amount, status, external_reference FROM sale_payments"
                           " WHERE sale_id IN (SELECT id FROM sales WHERE invoicing = 1) ORDER BY id");
    while (q.step())
      payments[q.get_int("sale_id")].push_back({{"id", std::to_string(q.get_int("id"))},
                                                {"method", q.get_text("method")},
                                                {"amount", q.get_money("amount").to_string()},
                                                {"status", q.get_text("status")},
                                                {"external_reference", nullptr}});
  }
  // The LEFT JOIN keeps documents that have no customer. The id settles the order of documents
  // with the same created_at, which is likely when thousands are written in one go.
  zelko::db::Statement q(db,
                         "SELECT s.id, s.store_id, s.status, s.channel, s.receipt_number, s.invoice_number,"
                         " s.created_at, s.paid_at, s.customer_id, c.full_name, s.pricing_mode, s.subtotal,"
                         " s.discount_amount, s.total_amount, s.paid_amount, s.stock_mode, s.proforma_number,"
                         " s.vat_applicable, s.vat_amount, s.settlement, s.invoice_token, s.proforma_token"
                         " FROM sales s LEFT JOIN customers c ON c.id = s.customer_id WHERE s.invoicing = 1"
                         " ORDER BY s.created_at DESC, s.id DESC");
  json out = json::array();
  // Turns a NULL column into a JSON null, for example the invoice number of a proforma. It holds q
  // by reference, so it reads whichever row the loop has reached.
  auto text = [&](const char* c) { return q.is_null(c) ? json(nullptr) : json(q.get_text(c)); };
  while (q.step()) {
    const auto id = q.get_int("id");
    // Documents without a payment row, such as proformas, get an empty array; the contains test
    // avoids adding a null entry to the map for them.
    out.push_back(
        {{"id", std::to_string(id)},
         {"store_id", std::to_string(q.get_int("store_id"))},
         {"status", q.get_text("status")},
         {"channel", q.get_text("channel")},
         {"receipt_number", text("receipt_number")},
         {"invoice_number", text("invoice_number")},
         {"created_at", q.get_text("created_at")},
         {"paid_at", text("paid_at")},
         {"customer_id", q.is_null("customer_id") ? json(nullptr) : json(std::to_string(q.get_int("customer_id")))},
         {"customer_name", text("full_name")},
         {"pricing_mode", q.get_text("pricing_mode")},
         {"subtotal", q.get_money("subtotal").to_string()},
         {"discount_amount", q.get_money("discount_amount").to_string()},
         {"total_amount", q.get_money("total_amount").to_string()},
         {"paid_amount", q.get_money("paid_amount").to_string()},
         {"stock_mode", q.get_text("stock_mode")},
         {"proforma_number", text("proforma_number")},
         {"vat_applicable", q.get_bool("vat_applicable")},
         {"vat_amount", q.get_money("vat_amount").to_string()},
         {"settlement", text("settlement")},
         {"verification_url", text("invoice_token")},
         {"items", items[id]},
         {"payments", payments.contains(id) ? payments[id] : json::array()}});
  }
  return out.dump();
}

}  // namespace

int main() {
  const int docs = zelko::bench::setting("DOCS", 5000);
  const int runs = zelko::bench::setting("RUNS", 30);
  try {
    zelko::crypto::init();
    zelko::test::TempDir home;
    const auto env = zelko::test::server_env(home.path());
    auto run = zelko::test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai",
                                                "--store", "Magasin Centre", "--password-stdin"},
                                               env, std::string(kPassword) + "\n");
    if (run.exit_code != 0) throw std::runtime_error(run.output);

    // The catalogue and the customers through the API, as a shop makes them.
    std::vector<std::int64_t> variants, customers;
    std::int64_t store = 0, admin = 0;
    {
      // This first server lives only in this block: it is gone before the program opens the
      // database itself to write the documents.
      ServerProcess::Options options;
      options.home = home.path();
      ServerProcess server(options);
      auto s = sign_in(server);
      // Ids come back as JSON strings, hence the conversion. Provisioning made a single store, so
      // the first one is taken.
      store = std::stoll(s.call("GET", "/api/v1/stores/")[0]["id"].get<std::string>());
      admin = std::stoll(s.call("GET", "/api/v1/auth/me")["id"].get<std::string>());
      // Five products of one variant each, so a 5-line document names every product once. The
      // display price of 1000 is the unit price that document() charges.
      for (int p = 0; p < 5; ++p) {
        auto made = s.call("POST", "/api/v1/catalogue/products",
                           {{"name", "Article " + std::to_string(p + 1)},
                            {"category", "Banc"},
                            {"variants", {{{"display_price", "1000"}, {"floor_price", "500"}}}}});
        variants.push_back(std::stoll(made["variants"][0]["id"].get<std::string>()));
      }
      // Adding 1000 keeps the number's length fixed and its value distinct: 620701000 to
      // 620701019.
      for (int c = 0; c < 20; ++c)
        customers.push_back(std::stoll(s.call("POST", "/api/v1/customers",
                                              {{"full_name", "Client " + std::to_string(c + 1)},
                                               {"phone", "62070" + std::to_string(1000 + c)}})["id"]
                                           .get<std::string>()));
    }

    // The documents, written by the family's own function in one transaction.
    const auto made_start = std::chrono::steady_clock::now();
    // This connection stays open to the end: it writes the documents, then serves the PDFs and the
    // floor reading while the second server runs on the same file.
    auto db = zelko::open_connection(settings_of(home.path()));
    std::int64_t forty = 0, single = 0;
    std::vector<std::int64_t> hundreds, ones;
    {
      // One transaction for all documents avoids a commit for each of them.
      zelko::db::Transaction tx(*db);
      // Stores one document in the admin's name and returns its id; a refusal stops the run with
      // the service's message.
      auto make = [&](invoicing::DocumentInput in) {
        auto id = invoicing::create_document(*db, in, admin);
        if (!id) throw std::runtime_error("document refusé : " + id.error().message);
        return id.value();
      };
      for (int i = 0; i < docs; ++i) {
        auto in = document(store, variants, 5, customers[static_cast<std::size_t>(i) % customers.size()]);
        // i % 3 chooses the kind: 0 stays a proforma, 1 is an invoice on credit, 2 an invoice paid
        // in cash. The 10 000 paid is exactly 5 lines × 2 × 1000, so it must follow any change in
        // document(). The default 5,000 documents split into 1,667, 1,667 and 1,666.
        if (i % 3 != 0) {
          in.invoice = true;
          in.issue.delivered = false;
          if (i % 3 == 1)
            in.issue.on_credit = true;
          else
            in.issue.payments.push_back({zelko::pos::PaymentMethod::Cash, zelko::Money::from_units(10'000)});
        }
        make(in);
      }
      // Invoices for the measurements, on credit and not delivered, so that every line still has
      // its full quantity to hand over.
      auto issued = [&](int lines) {
        auto in = document(store, variants, lines, customers.front());
        in.invoice = true;
        in.issue.delivered = false;
        in.issue.on_credit = true;
        return make(in);
      };
      forty = issued(40);
      single = issued(1);
      // A hand-over uses up its invoice, so each round needs a fresh pair, the uncounted round
      // included. With 30 runs, these and the two PDF invoices add 64 documents and 3,172 lines to
      // the list being timed.
      for (int r = 0; r < runs + 1; ++r) {
        hundreds.push_back(issued(100));
        ones.push_back(issued(1));
      }
      // Must come before the second server starts, as another process sees only committed rows.
      tx.commit();
    }
    std::printf("%d documents of 5 lines written in %.1f s\n", docs, ms_since(made_start) / 1000);

    // The PDFs, in this process.
    std::vector<double> invoice_ms, single_ms, page_ms;
    std::size_t invoice_bytes = 0, page_bytes = 0;
    // The three PDFs are made in turn within each round, so a slow spell of the machine weighs on
    // all of them and not on one alone.
    for (int i = 0; i < runs + 1; ++i) {
      auto start = std::chrono::steady_clock::now();
      // The time includes reading the document through the connection, not just the drawing; the
      // plain page below reads nothing from the database.
      auto pdf = invoicing::document_pdf(*db, forty, true, "http://127.0.0.1:8765");
      if (!pdf) throw std::runtime_error("PDF refusé");
      const double invoice_took = ms_since(start);
      invoice_bytes = pdf->size();
      start = std::chrono::steady_clock::now();
      if (!invoicing::document_pdf(*db, single, true, "http://127.0.0.1:8765")) throw std::runtime_error("PDF refusé");
      const double single_took = ms_since(start);
      start = std::chrono::steady_clock::now();
      // The yardstick: the cost of producing an A4 file at all, with next to nothing on it.
      page_bytes = zelko::pdf::a4("Une ligne", [](cairo_t*, zelko::pdf::Page& page) {
                     page.text(zelko::pdf::kMargin, zelko::pdf::kMargin, 400, "Une ligne de texte", 10);
                   }).size();
      const double page_took = ms_since(start);
      // The first round also pays for one-time work such as loading fonts, so its times are
      // dropped.
      if (i == 0) continue;
      invoice_ms.push_back(invoice_took);
      single_ms.push_back(single_took);
      page_ms.push_back(page_took);
    }

    ServerProcess::Options options;
    options.home = home.path();
    // Started after the commit, so it finds every document. It is a new process, hence the second
    // sign-in.
    ServerProcess server(options);
    auto s = sign_in(server);
    std::vector<double> list_ms, floor_ms, hundred_ms, one_ms;
    std::size_t list_bytes = 0, floor_bytes = 0;
    // Hands over all that remains of one invoice and returns the time of the POST alone. The sale
    // is fetched before the clock starts, because the request needs the line ids and the remaining
    // quantities; a 100-line invoice sends 100 lines of 2 each.
    auto hand_over_all = [&](std::int64_t id) {
      const auto path = "/api/v1/invoicing/documents/" + std::to_string(id);
      json lines = json::array();
      const auto sale = s.call("GET", "/api/v1/pos/sales/" + std::to_string(id));
      for (const auto& item : sale["items"])
        lines.push_back({{"sale_item_id", item["id"]}, {"quantity", item["remaining_qty"]}});
      const auto start = std::chrono::steady_clock::now();
      s.call("POST", path + "/delivered", {{"lines", lines}});
      return ms_since(start);
    };
    // The floor and the list are both read before this round's hand-overs change delivered
    // quantities, so the two work on the same rows. Moving a hand-over between them would break
    // the comparison.
    for (int i = 0; i < runs + 1; ++i) {
      auto start = std::chrono::steady_clock::now();
      floor_bytes = floor_json(*db).size();
      const double floor_took = ms_since(start);
      start = std::chrono::steady_clock::now();
      // "identity" asks for an uncompressed answer, so the byte count can be set beside that of
      // the floor's JSON.
      list_bytes = zelko::bench::wire_get(server.port(), "/api/v1/invoicing/documents", s.token, "identity");
      const double list_took = ms_since(start);
      // Index i runs from 0 to runs, which matches the runs + 1 invoices prepared in each vector.
      const double hundred = hand_over_all(hundreds[static_cast<std::size_t>(i)]);
      const double one = hand_over_all(ones[static_cast<std::size_t>(i)]);
      if (i == 0) continue;
      floor_ms.push_back(floor_took);
      list_ms.push_back(list_took);
      hundred_ms.push_back(hundred);
      one_ms.push_back(one);
    }
    // With only 30 samples p99 lies close to the slowest round, so one hiccup can move a ratio;
    // raise RUNS for steadier figures.
    const auto inv = figures(invoice_ms), one_line = figures(single_ms), page = figures(page_ms),
               listed = figures(list_ms), floor = figures(floor_ms), hundred = figures(hundred_ms),
               one = figures(one_ms);
    // Three yardsticks show a ratio of 1: the one-line page for the PDFs, the floor for the list,
    // and the 1-line hand-over for the 100-line one. Every ratio divides p99 by p99.
    std::printf("%-56s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "ratio");
    std::printf("%-56s %8.2f %8.2f %8s  %zu bytes\n", "one-page PDF of one text line", page.p50, page.p99, "1",
                page_bytes);
    std::printf("%-56s %8.2f %8.2f %8.2f\n", "invoice of 1 line with its QR code (p99 / one line)", one_line.p50,
                one_line.p99, one_line.p99 / page.p99);
    std::printf("%-56s %8.2f %8.2f %8.2f  %zu bytes\n", "invoice of 40 lines with its QR code (p99 / one line)",
                inv.p50, inv.p99, inv.p99 / page.p99, invoice_bytes);
    std::printf("%-56s %8.2f %8.2f %8s  %zu bytes\n", "floor: the documents' rows from the file as JSON", floor.p50,
                floor.p99, "1", floor_bytes);
    std::printf("%-56s %8.2f %8.2f %8.2f  %zu bytes\n", "GET /invoicing/documents (p99 / floor)", listed.p50,
                listed.p99, listed.p99 / floor.p99, list_bytes);
    std::printf("%-56s %8.2f %8.2f %8s\n", "hand-over of a 1-line invoice", one.p50, one.p99, "1");
    std::printf("%-56s %8.2f %8.2f %8.2f\n", "hand-over of a 100-line invoice (p99 / 1 line)", hundred.p50, hundred.p99,
                hundred.p99 / one.p99);
    return 0;
  } catch (const std::exception& e) {
    // Any refusal or failed request above ends here with exit code 1, before the table is printed,
    // so partial figures are not shown.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
