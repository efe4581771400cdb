// The data import at size. PRODUCTS rows (10 000) of a products workbook imported through POST
// /import/products, against the floor: the same rows made by the catalogue's creation function in one
// transaction, no file, on another home. Then, on the bench catalogue of 50 000 variants, RUNS (5)
// exports of GET /import/catalogue/export against as many GET /catalogue/products. Prints the wall
// times and the ratios. Run: build/bench/zelko_data_import
#include "app.hpp"
#include "catalogue/products/service.hpp"
#include "catalogue/variants/body.hpp"
#include "core/crypto.hpp"
#include "import/workbook.hpp"
#include "support.hpp"
#include "support/server_process.hpp"

#include <httplib.h>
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

// Times two pairs of operations and prints the ratio of each. For the import, the same generated
// rows go once through the creation function in this process and once through an uploaded
// workbook, each on a home of its own so that neither finds the other's products. For the export,
// a seeded home is served and both endpoints are called in turns, then compared by their medians.
// Each home is provisioned first and, where a server is used, filled before that server starts.
const char* kPhone = "+224620000001";
const char* kPassword = "mot-de-passe-bench";

// An unset variable and an empty one both give the fallback.
int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// The steady clock does not jump when the system time is adjusted, so differences stay valid.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Where a connection of this process finds the database that provisioning created under the same
// home.
zelko::Settings settings_of(const std::filesystem::path& home) {
  zelko::Settings settings;
  settings.data_dir = home / "data";
  settings.config_dir = home / "config" / "com.zelko.caisse";
  return settings;
}

// Must run before a connection or a server uses the home; a failing command throws with its output
// as the message.
void provision(const zelko::test::TempDir& home) {
  auto run = zelko::test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai",
                                              "--store", "Magasin Centre", "--password-stdin"},
                                             zelko::test::server_env(home.path()), std::string(kPassword) + "\n");
  if (run.exit_code != 0) throw std::runtime_error(run.output);
}

// Both import paths take names and SKUs from these two functions, which keeps their rows
// identical, and the index keeps every SKU distinct.
std::string name_of(int i) { return "Article " + std::to_string(i); }
std::string sku_of(int i) { return "BANC-" + std::to_string(i); }

// A running server with a logged-in client. The members' order matters: they are built in the
// order declared, so the process exists before the client is made from it, and on destruction the
// client goes first.
struct Server {
  ServerProcess process;
  std::unique_ptr<httplib::Client> client;
  httplib::Headers auth;
  explicit Server(const zelko::test::TempDir& home)
      : process([&] {
          ServerProcess::Options o;
          o.home = home.path();
          return o;
        }()),
        client(process.client()) {
    // Ten minutes each way, because the import is one long request and the client's default limit
    // could cut it off.
    client->set_read_timeout(600, 0);
    client->set_write_timeout(600, 0);
    auto login =
        client->Post("/api/v1/auth/login", json{{"phone", kPhone}, {"password", kPassword}}.dump(), "application/json");
    if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
    auth = {{"Authorization", "Bearer " + json::parse(login->body)["access_token"].get<std::string>()}};
  }
  // Reads the whole body before it returns, so a timing around it covers the full transfer.
  std::size_t get(const std::string& path) {
    auto r = client->Get(path.c_str(), auth);
    if (!r || r->status != 200) throw std::runtime_error("GET " + path);
    return r->body.size();
  }
};

}  // namespace

int main() {
  const int products = setting("PRODUCTS", 10'000);
  const int runs = setting("RUNS", 5);
  try {
    zelko::crypto::init();

    // The floor: the catalogue's creation function, one transaction.
    double floor_s = 0;
    {
      zelko::test::TempDir home;
      provision(home);
      auto db = zelko::open_connection(settings_of(home.path()));
      const auto start = std::chrono::steady_clock::now();
      // Takes SQLite's write lock at once. A single transaction also means one commit for all the
      // rows instead of one per product, which keeps the floor low.
      db->exec("BEGIN IMMEDIATE");
      for (int i = 0; i < products; ++i) {
        zelko::catalogue::products::NewProduct p;
        p.name = name_of(i);
        p.texts["category"] = "Banc";
        // Prices go in as text through the catalogue's own reader, so the floor includes checking
        // the variant as well as writing it.
        auto v = zelko::catalogue::variants::read_new_variant(
            {{"sku", sku_of(i)}, {"display_price", "1500"}, {"floor_price", "1200"}, {"cost_price", "1000"}},
            "finished_good");
        // The reader's result is tested first, since v.value() may be used only when it succeeded.
        if (!v || !zelko::catalogue::products::create_product(*db, p, v.value())) throw std::runtime_error("produit");
      }
      // The commit is inside the timed span: the floor includes making the rows durable.
      db->exec("COMMIT");
      floor_s = seconds_since(start);
    }

    // The same rows as a workbook, through the server.
    double import_s = 0;
    {
      // Cells are matched to these headers by position, so each row below must keep the same
      // order: name, category, sale price, floor price, cost, SKU. The prices are the 1500, 1200
      // and 1000 of the floor.
      zelko::imports::OutSheet sheet{
          "Produits", {"Nom*", "Catégorie", "Prix de vente*", "Prix plancher", "Prix d'achat", "SKU"}, {}, {}};
      for (int i = 0; i < products; ++i)
        sheet.rows.push_back({zelko::imports::OutCell::of(name_of(i)), zelko::imports::OutCell::of("Banc"),
                              zelko::imports::OutCell::of_number(1500), zelko::imports::OutCell::of_number(1200),
                              zelko::imports::OutCell::of_number(1000), zelko::imports::OutCell::of(sku_of(i))});
      // Built before the clock starts: writing the workbook is not counted, while uploading,
      // reading and storing it are.
      auto book = zelko::imports::write_workbook({sheet});
      if (!book) throw std::runtime_error("classeur");
      zelko::test::TempDir home;
      provision(home);
      Server s(home);
      httplib::MultipartFormDataItems form = {
          {"file", book.value(), "produits.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}};
      const auto start = std::chrono::steady_clock::now();
      auto r = s.client->Post("/api/v1/import/products", s.auth, form);
      import_s = seconds_since(start);
      if (!r || r->status != 200) throw std::runtime_error("import : " + (r ? r->body : std::string("sans réponse")));
      const auto reply = json::parse(r->body);
      // A 200 alone does not prove that every row was taken, so the created count must equal the
      // number sent; otherwise the ratio would compare unequal work.
      if (reply["created"] != products) throw std::runtime_error("import incomplet : " + r->body);
      std::printf("workbook: %zu bytes\n", book->size());
    }
    // The bound of 3 is printed for the reader; the exit code does not depend on it.
    std::printf(
        "%d products, creation function alone: %.2f s; import of the workbook: %.2f s; ratio %.2f (at most 3)\n",
        products, floor_s, import_s, import_s / floor_s);

    // The export of the bench catalogue against the product list, on the same data.
    {
      zelko::test::TempDir home;
      provision(home);
      // Seeded before the server is started on this home, so the server opens a finished
      // catalogue.
      zelko::bench::seed_catalogue(home.path());
      Server s(home);
      s.get("/api/v1/catalogue/products");  // warms the list's cache, as a shop's first visit does
      std::vector<double> list, exported;
      std::size_t list_bytes = 0, export_bytes = 0;
      // The two requests alternate so that a change in machine load falls on both.
      for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        list_bytes = s.get("/api/v1/catalogue/products");
        list.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        export_bytes = s.get("/api/v1/import/catalogue/export");
        exported.push_back(seconds_since(start));
      }
      std::sort(list.begin(), list.end());
      std::sort(exported.begin(), exported.end());
      // The middle element after sorting: with 5 runs, index 2, the third fastest. With an even
      // count it is the upper of the two middle values.
      const double l = list[list.size() / 2], e = exported[exported.size() / 2];
      std::printf(
          "50 000 variants: GET /catalogue/products %.3f s (%zu bytes); export %.3f s (%zu bytes); ratio %.2f "
          "(at most 3), medians of %d\n",
          l, list_bytes, e, export_bytes, e / l, runs);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelko_data_import : %s\n", e.what());
    return 1;
  }
  return 0;
}
