// The product list is kept between calls: whatever writes the rows it reads, the next list shows
// the change, compressed or plain, and a kept reply is byte for byte the one a fresh build gives.
#include "http/static_files.hpp"
#include "support/api.hpp"
#include "support/brotli.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using nlohmann::json;
using zelko::test::Provisioned;
using zelko::test::unbrotli;

namespace {

const std::string kProducts = "/api/v1/catalogue/products";
// The list narrowed to one product type; it is the default of Shop::list and the one the write
// cases check, so a product turned into a service has to drop out of it.
const std::string kRegister = kProducts + "?product_type=finished_good";

// The bytes as sent, with and without brotli.
struct Wire {
  std::string brotli;  // as sent to a client that takes brotli; empty for a list sent plain to all
  std::string plain;   // as sent to one that does not
};

// A provisioned server, one admin token, and the calls the cases use to read the list raw or to
// write through the API. Members are initialised in declaration order, so p has to stay above
// token, whose initialiser calls into it.
struct Shop {
  Provisioned p;
  std::string token = p.admin().access;

  // Decompression is turned off so that the body stays as it crossed the wire; otherwise neither
  // the brotli bytes nor their Content-Length could be compared. The result may hold no response
  // at all, so callers test it before reading it.
  httplib::Result raw_get(const std::string& path, const char* accept) {
    auto client = p.server().client();
    client->set_decompress(false);
    httplib::Headers h = {{"Authorization", "Bearer " + token}};
    if (accept) h.emplace("Accept-Encoding", accept);
    return client->Get(path, h);
  }

  // Reads one path twice, offering brotli and then not, and checks the headers of both replies.
  // They are two separate requests, so nothing may write to the listed rows between them, or the
  // bodies would differ for a reason that has nothing to do with keeping the list.
  Wire wire(const std::string& path) {
    auto packed = raw_get(path, "gzip, deflate, br");
    auto plain = raw_get(path, nullptr);
    if (!packed || !plain) throw std::runtime_error("pas de réponse : " + path);
    EXPECT_EQ(packed->status, 200);
    EXPECT_EQ(plain->status, 200);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    // The limit is on the plain size: 4095 bytes must go plain even to a client that takes brotli,
    // 4096 must go compressed. The empty brotli string returned for a short list tells list() that
    // there is nothing to decode.
    if (plain->body.size() < 4096) {
      // A short list goes plain to everyone.
      EXPECT_FALSE(packed->has_header("Content-Encoding"));
      EXPECT_EQ(packed->body, plain->body);
      return {"", plain->body};
    }
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "br");
    // Two clients get different bytes for one URL, so Vary has to name the header that decides, or
    // a shared cache could hand the brotli body to a client that cannot read it.
    EXPECT_EQ(packed->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(packed->get_header_value("Content-Length"), std::to_string(packed->body.size()));
    EXPECT_EQ(plain->get_header_value("Content-Length"), std::to_string(plain->body.size()));
    return {packed->body, plain->body};
  }

  // The list, checked to be the same decoded from brotli as plain.
  json list(const std::string& path = kRegister) {
    auto w = wire(path);
    if (!w.brotli.empty()) {
      EXPECT_EQ(unbrotli(w.brotli), w.plain) << path;
    }
    return json::parse(w.plain);
  }

  // A method other than POST, PATCH or PUT goes out as DELETE, and the body is then dropped. A
  // status of 300 or more throws, so a write that failed stops the test instead of looking like a
  // list that did not follow its rows.
  json call(const std::string& method, const std::string& path, const json& body = json::object()) {
    zelko::test::Answer a;
    if (method == "POST")
      a = p.api().post(path, body, token);
    else if (method == "PATCH")
      a = p.api().patch(path, body, token);
    else if (method == "PUT")
      a = p.api().put(path, body, token);
    else
      a = p.api().del(path, token);
    if (a.status >= 300) throw std::runtime_error(method + " " + path + " : " + a.body.dump());
    return a.body;
  }

  // Creates a product with a single variant and returns the product's id, not the variant's. The
  // SKU is built from the name, so each call needs a name of its own to get its own SKU. The
  // category goes as plain text, which the category case relies on.
  std::string product(const std::string& name, const std::string& price) {
    auto b = call(
        "POST", kProducts,
        {{"name", name},
         {"category", "Boissons"},
         {"brand", "Source"},
         {"base_unit", "bouteille"},
         {"variants", {{{"name", "1,5 L"}, {"sku", "SKU-" + name}, {"display_price", price}, {"floor_price", "0"}}}}});
    return b["id"];
  }
};

// The pointer leads into the list passed in and is good only while that list lives unchanged. Null
// means not found, which the deletion and move cases expect.
const json* find_id(const json& list, const std::string& id) {
  for (const auto& item : list)
    if (item["id"] == id) return &item;
  return nullptr;
}

const json* variant_of(const json& list, const std::string& product, const std::string& variant) {
  const json* p = find_id(list, product);
  return p ? find_id((*p)["variants"], variant) : nullptr;
}

}  // namespace

// The cases share one server and run in table order on the state the earlier ones left, so moving
// one can break those after it: the fitment removed is the one added just before, and the variant
// merged away is the one just made a bundle. Around each write the lists are read, read again,
// written to and read once more; at the end the kept replies are compared with those of a
// restarted server.
TEST(ProductListCache, EveryWriteToTheListedRowsShowsInTheNextList) {
  Shop s;
  // Enough products for the list to go out compressed.
  for (int i = 0; i < 12; ++i) s.product("Eau minérale " + std::to_string(i), "1000");
  const std::string water = s.product("Eau de source", "1500");
  // The loop's twelve products take places 0 to 11, which puts this one at 12. That counts on an
  // empty catalogue at the start and a list in creation order, as do the later checks on l[0],
  // l[1] and l[3].
  const std::string water_v = s.list()[12]["variants"][0]["id"];
  const std::string spare = s.call("POST", kProducts + "/" + water + "/variants",
                                   {{"name", "5 L"}, {"display_price", "4000"}, {"floor_price", "0"}})["id"];
  // A fitment to a new vehicle of that model, or to the one given.
  auto fit = [&](const std::string& vehicle, const std::string& model = "Hilux") {
    json body = {{"note", nullptr}};
    if (vehicle.empty())
      body.update({{"make", "Toyota"}, {"model", model}, {"year_from", 2015}, {"year_to", 2020}, {"trim", nullptr}});
    else
      body["vehicle_id"] = vehicle;
    return s.call("POST", "/api/v1/catalogue/variants/" + water_v + "/fitments", body);
  };
  // Filled by the writes while the table runs, then read by checks and by later writes. The
  // lambdas capture by reference, so these have to be declared before the table and outlive the
  // loop.
  std::string fitment_id, vehicle_id, other_vehicle, juice, moved;
  const std::string unused = s.product("Eau gazeuse", "1200");
  // The name has to equal the category text sent by Shop::product: the rename case expects the new
  // name on a product that was given only that text.
  std::string category_id =
      s.call("POST", "/api/v1/catalogue/categories", {{"name", "Boissons"}, {"description", nullptr}})["id"];

  const struct Case {
    const char* name;
    std::function<void()> write;
    std::function<void(const json&)> check;
  } cases[] = {
      {"un produit créé", [&] { juice = s.product("Jus de bissap", "2000"); },
       [&](const json& l) { EXPECT_EQ(l.back()["name"], "Jus de bissap"); }},
      {"un produit modifié",
       [&] {
         s.call("PATCH", kProducts + "/" + water, {{"name", "Eau de source Kindia"}});
       },
       [&](const json& l) { EXPECT_EQ((*find_id(l, water))["name"], "Eau de source Kindia"); }},
      {"une variante créée",
       [&] {
         s.call("POST", kProducts + "/" + water + "/variants",
                {{"name", "33 cl"}, {"display_price", "500"}, {"floor_price", "0"}});
       },
       [&](const json& l) { EXPECT_EQ((*find_id(l, water))["variants"].back()["name"], "33 cl"); }},
      {"une variante modifiée",
       [&] {
         s.call("PATCH", "/api/v1/catalogue/variants/" + water_v, {{"display_price", "1750"}});
       },
       [&](const json& l) { EXPECT_EQ((*variant_of(l, water, water_v))["display_price"], "1750.00"); }},
      {"des conditionnements",
       [&] {
         s.call("PUT", "/api/v1/catalogue/variants/" + water_v + "/packagings",
                {{"packagings", {{{"name", "Pack"}, {"unit_label", "pack"}, {"factor", "6"}, {"is_base", false}}}}});
       },
       [&](const json& l) {
         const auto& k = (*variant_of(l, water, water_v))["packagings"];
         // ASSERT leaves the lambda before k[0] is read; k is a const array, on which reading a
         // missing element is undefined behaviour.
         ASSERT_EQ(k.size(), 1u);
         EXPECT_EQ(k[0]["factor"], "6");
       }},
      {"deux compatibilités ajoutées",
       [&] {
         // The vehicles are listed after each fitment and picked by place: the first one alone is
         // at 0, the second is expected at 1. Two different models are used so that the second
         // fitment brings a second vehicle.
         fitment_id = fit("")["id"];
         vehicle_id = s.p.api().get("/api/v1/catalogue/vehicles", s.token).body[0]["id"];
         fit("", "Land Cruiser");
         other_vehicle = s.p.api().get("/api/v1/catalogue/vehicles", s.token).body[1]["id"];
       },
       [&](const json& l) {
         EXPECT_EQ((*find_id(l, water))["fitted_vehicle_ids"], json::array({vehicle_id, other_vehicle}));
       }},
      {"une compatibilité retirée",
       [&] { s.call("DELETE", "/api/v1/catalogue/variants/" + water_v + "/fitments/" + fitment_id); },
       [&](const json& l) { EXPECT_EQ((*find_id(l, water))["fitted_vehicle_ids"], json::array({other_vehicle})); }},
      {"un véhicule supprimé avec ses compatibilités",
       [&] { s.call("DELETE", "/api/v1/catalogue/vehicles/" + other_vehicle); },
       [&](const json& l) { EXPECT_EQ((*find_id(l, water))["fitted_vehicle_ids"], json::array()); }},
      {"une variante devenue pack",
       [&] {
         s.call("POST", "/api/v1/catalogue/variants/" + spare + "/bundle-items",
                {{"component_variant_id", water_v}, {"quantity", 4}});
       },
       [&](const json& l) { EXPECT_TRUE((*variant_of(l, water, spare))["is_bundle"]); }},
      {"une catégorie renommée",
       [&] {
         s.call("PATCH", "/api/v1/catalogue/categories/" + category_id, {{"name", "Eaux"}});
       },
       [&](const json& l) { EXPECT_EQ((*find_id(l, water))["category"], "Eaux"); }},
      {"une variante fusionnée dans une autre",
       [&] {
         s.call("POST", "/api/v1/stock/merge",
                {{"source_variant_id", spare}, {"target_variant_id", water_v}, {"factor", "1"}, {"note", nullptr}});
       },
       [&](const json& l) { EXPECT_EQ(variant_of(l, water, spare), nullptr); }},
      {"une variante déplacée dans un autre produit",
       [&] {
         moved = s.call("POST", kProducts + "/" + water + "/variants",
                        {{"name", "Gourde"}, {"display_price", "3000"}, {"floor_price", "0"}})["id"];
         // Reading the list here, after the variant was created, means the server has answered
         // with it still under its old product, so the move alone is what the next list has to
         // show. The check finds the target at place 3 again because a move leaves the order of
         // products as it was.
         const std::string target = s.list()[3]["id"];
         s.call("POST", "/api/v1/catalogue/variants/" + moved + "/move", {{"target_product_id", target}});
       },
       [&](const json& l) {
         EXPECT_EQ(variant_of(l, water, moved), nullptr);
         EXPECT_NE(variant_of(l, l[3]["id"], moved), nullptr);
       }},
      {"un produit supprimé", [&] { s.call("DELETE", kProducts + "/" + unused); },
       [&](const json& l) { EXPECT_EQ(find_id(l, unused), nullptr); }},
      // The changes of a list kept this long ago are no longer all noted: it is built whole.
      {"un prix, puis plus d'écritures que les changements notés n'en gardent",
       [&] {
         s.p.write_beside([&](zelko::db::Connection& db) {
           // The price goes first and the 6000 other updates follow, so it is the oldest change of
           // the batch and the first to fall out of a bounded record. The column holds hundredths:
           // 77700 is listed as 777.00.
           zelko::db::Statement(db, "UPDATE variants SET display_price = 77700 WHERE product_id = 2").run();
           zelko::db::Statement more(db, "UPDATE variants SET cost_price = cost_price + 1 WHERE product_id = 3");
           for (int i = 0; i < 6000; ++i) {
             more.run();
             more.reset();
           }
         });
       },
       [&](const json& l) { EXPECT_EQ(l[1]["variants"][0]["display_price"], "777.00"); }},
      {"un produit passé en service",
       [&] {
         s.call("PATCH", kProducts + "/" + juice, {{"product_type", "service"}});
       },
       [&](const json& l) { EXPECT_EQ(find_id(l, juice), nullptr); }},
      {"un produit désactivé",
       [&] {
         s.call("PATCH", kProducts + "/" + water, {{"is_active", false}});
       },
       [&](const json& l) {
         EXPECT_EQ(find_id(l, water), nullptr);
         // Leaving the default list is not enough: the product must turn up under the other
         // filter. The list is a temporary, which is fine because the pointer is only compared
         // inside this expression.
         EXPECT_NE(find_id(s.list(kProducts + "?is_active=false"), water), nullptr);
       }},
      // Whoever writes, even outside the catalogue's own calls and from another connection.
      {"un prix écrit par une autre connexion",
       [&] {
         s.p.write_beside([&](zelko::db::Connection& db) {
           zelko::db::Statement(db, "UPDATE variants SET display_price = 99900 WHERE product_id = 1").run();
         });
       },
       [&](const json& l) { EXPECT_EQ(l[0]["variants"][0]["display_price"], "999.00"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept first, as the register finds it, and the unfiltered list too.
    const auto before = s.wire(kRegister);
    const auto all_before = s.wire(kProducts);
    // With no write in between, the second reply must repeat the first to the byte, not merely
    // decode to the same list.
    EXPECT_EQ(s.wire(kRegister).brotli, before.brotli);
    c.write();
    // An ASSERT that fails in a lambda ends only that lambda, so the test has to look for it and
    // stop by itself; later cases build on this state.
    if (::testing::Test::HasFatalFailure()) return;
    const auto after = s.list();
    // A check that already held before the write would prove nothing, so the list must also differ
    // from the one read before it.
    EXPECT_NE(after.dump(), json::parse(before.plain).dump());
    c.check(after);
    EXPECT_NE(s.wire(kProducts).plain, all_before.plain);
  }

  // What was kept is what a server that kept nothing builds.
  const auto kept = s.wire(kRegister);
  const auto kept_all = s.wire(kProducts);
  // The restart drops what the process held in memory while the rows stay, so the next replies are
  // built anew. The token obtained before it is sent again afterwards and has to be accepted
  // still.
  s.p.crash_and_restart();
  const auto fresh = s.wire(kRegister);
  EXPECT_EQ(fresh.brotli, kept.brotli);
  EXPECT_EQ(fresh.plain, kept.plain);
  EXPECT_EQ(s.wire(kProducts).brotli, kept_all.brotli);
}

TEST(ProductListCache, ALargeListIsKeptAtTheFastQualityAndSentAsBuilt) {
  Provisioned p;
  // About 3 MB of JSON: past the 1 MiB from which replies are compressed at the fastest quality.
  p.seed([](zelko::db::Connection& db) {
    // The rows go straight into the tables and name neither a product type nor an active flag, so
    // the count of 6000 below rests on the column defaults putting each product in the register's
    // list.
    zelko::db::Statement product(db,
                                 "INSERT INTO products (name, category, brand, base_unit, created_at)"
                                 " VALUES (?, 'Quincaillerie', 'Kaloum', 'piece', '2026-01-01T00:00:00Z')");
    zelko::db::Statement variant(db,
                                 "INSERT INTO variants (product_id, name, sku, barcode, display_price)"
                                 " VALUES (?, 'Standard', ?, ?, 150000)");
    for (int i = 1; i <= 6000; ++i) {
      product.bind(1, "Vis à bois n° " + std::to_string(i));
      product.run();
      product.reset();
      // Adding to 1000000 keeps the last part at seven digits, so barcodes run from 6111000001 to
      // 6111006000 with equal length and no duplicate.
      variant.bind_all(db.last_insert_id(), "VIS-" + std::to_string(i), "611" + std::to_string(1000000 + i));
      variant.run();
      variant.reset();
    }
  });
  auto get = [&](const char* accept) {
    auto client = p.server().client();
    client->set_decompress(false);
    httplib::Headers h = {{"Authorization", "Bearer " + p.admin().access}};
    if (accept) h.emplace("Accept-Encoding", accept);
    auto res = client->Get(kRegister, h);
    if (!res) throw std::runtime_error("pas de réponse");
    return std::move(res.value());
  };
  const auto first = get("br");
  const auto plain = get(nullptr);
  const auto again = get("br");
  ASSERT_EQ(plain.status, 200);
  // Guards the comparison below: under 1 MiB the reply would not be on the fastest quality's path,
  // and the test would say nothing about it.
  ASSERT_GT(plain.body.size(), std::size_t{1} << 20);
  EXPECT_EQ(json::parse(plain.body).size(), 6000u);
  EXPECT_EQ(first.get_header_value("Content-Encoding"), "br");
  // Decoding would succeed whatever the quality; only comparing bytes with a quality 1 compression
  // of the plain body tells which one was used. The later request then shows that the kept copy
  // was not swapped for another.
  EXPECT_EQ(first.body, zelko::http::brotli_compress(plain.body, 1));
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(again.get_header_value("Content-Length"), std::to_string(first.body.size()));
}
