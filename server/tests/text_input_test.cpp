// Texts sent to the server: control characters, line breaks where a field is on one line, bytes that
// are not UTF-8, and lengths in characters, over every family that stores text; each refused with a
// French 400 naming the field, and nothing stored.
#include "db/database.hpp"
#include "http/body.hpp"
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::PosShop;

namespace {

// Ends with a slash: a sale's id or "offline" is appended directly.
const std::string kSales = "/api/v1/pos/sales/";

// In UTF-8 "é" takes two bytes, so accents(80) is 80 characters but 160 bytes. That gap shows
// whether a limit counts characters or bytes.
std::string accents(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "é";
  return s;
}

// "/pending_payments/0/idempotency_key" → "pending_payments.0.idempotency_key", as errors.json names it.
std::string field_of(const std::string& pointer) {
  // Drops the leading slash, so the pointer must not be empty.
  std::string out = pointer.substr(1);
  for (auto& c : out)
    if (c == '/') c = '.';
  return out;
}

// "/variants/0/sku" gives "sku" and "/name" gives "name": the message for the user names just the
// last part, while errors.json has the full path.
std::string leaf_of(const std::string& pointer) { return pointer.substr(pointer.rfind('/') + 1); }

// Shows a body whatever bytes it holds.
std::string shown(const json& j) { return j.dump(-1, ' ', true, json::error_handler_t::replace); }

// A route that stores the text at `pointer` of `body`, and a read of what it stored.
struct Route {
  // Used in failure messages only; it may stay empty.
  std::string name;
  std::string method, path;
  json body;
  // A JSON pointer, with array positions as numbers: "/variants/0/sku" is the sku of the first
  // variant.
  std::string pointer;
  // Left empty where a test reads the text back in another way. Calling it then would throw
  // std::bad_function_call.
  std::function<json()> stored;
};

// Sends as the admin. PUT goes to the API object directly because PosShop has no helper for it,
// and any method but PATCH and PUT is sent as a POST.
Answer call(PosShop& s, const Route& r, const json& body) {
  if (r.method == "PATCH") return s.patch(r.path, body);
  if (r.method == "PUT") return s.p.api().put(r.path, body, s.token);
  return s.post(r.path, body);
}

// Works on a copy, so a route's valid body can be used again for the next text. A key that is not
// there yet is added: "/address" on an empty object gives {"address": text}.
json with(json body, const std::string& pointer, const std::string& text) {
  body[json::json_pointer(pointer)] = text;
  return body;
}

// A shop with one sale holding a bottle of water, for the register's routes.
struct TextShop : PosShop {
  // Three drafts, because each offline route completes a draft of its own and must not touch the
  // one the register's routes keep using.
  std::string session, sale, offline_sale, offline_sale_2, brand_list = "/api/v1/catalogue/brands";
  TextShop() {
    // Opened here rather than left to new_sale, which would open a session without giving its id;
    // the closing test needs that id.
    auto opened = post("/api/v1/pos/cash-sessions", {{"store_id", store}, {"opening_float", "0"}});
    must(opened.status == 201, "session", opened);
    session = opened.body["id"];
    sale = new_sale();
    add(sale, water, "1");
    offline_sale = new_sale();
    add(offline_sale, water, "1");
    offline_sale_2 = new_sale();
    add(offline_sale_2, water, "1");
  }
  // Reads the terminals straight from the database, and only reads. Each row becomes an array, so
  // [1] is the name and [2] the platform. The order by id keeps two readings comparable.
  json terminals() {
    json out = json::array();
    p.write_beside([&](zelko::db::Connection& db) {
      zelko::db::Statement q(db, "SELECT device_key, name, platform FROM offline_terminals ORDER BY id");
      while (q.step()) out.push_back({q.get_text("device_key"), q.get_text("name"), q.get_text("platform")});
    });
    return out;
  }
  // Each body is valid as it stands, so a refusal can only come from the text put at the pointer.
  // The readers capture `this`, so the routes must not outlive the shop.
  std::vector<Route> routes() {
    const json variant = {{"display_price", "100"}, {"floor_price", "100"}};
    auto products = [this] { return get("/api/v1/catalogue/products").body; };
    auto the_sale = [this] { return get(kSales + sale).body; };
    // The amounts are chosen to pass the other rules: 2400 for soap lies between its floor of 2000
    // and its price of 2500, and the offline payments of 1000 cover exactly one bottle of water.
    // The rows run in this order on one shop, and three of them add to the same sale.
    return {
        {"nom de produit",
         "POST",
         "/api/v1/catalogue/products",
         {{"name", "Clou"}, {"variants", {variant}}},
         "/name",
         products},
        {"SKU d'une variante",
         "POST",
         "/api/v1/catalogue/products",
         {{"name", "Vis"}, {"variants", {{{"display_price", "100"}, {"floor_price", "100"}, {"sku", "VIS-01"}}}}},
         "/variants/0/sku",
         products},
        {"marque", "POST", brand_list, {{"name", "Lafarge"}}, "/name", [this] { return get(brand_list).body; }},
        {"véhicule",
         "POST",
         "/api/v1/catalogue/vehicles",
         {{"make", "Toyota"}, {"model", "Corolla"}},
         "/make",
         [this] { return get("/api/v1/catalogue/vehicles").body; }},
        {"promotion",
         "POST",
         "/api/v1/promotions",
         {{"name", "Soldes"}, {"discount_type", "percentage"}, {"value", "10"}, {"scope", "all"}},
         "/name",
         [this] { return get("/api/v1/promotions").body; }},
        {"code promo",
         "POST",
         "/api/v1/promotions/codes",
         {{"code", "BIENVENUE"}, {"discount_type", "percentage"}, {"value", "10"}, {"min_amount", "0"}},
         "/code",
         [this] { return get("/api/v1/promotions/codes").body; }},
        {"compte de trésorerie",
         "POST",
         "/api/v1/treasury/accounts",
         {{"name", "Coffre"}, {"kind", "other"}},
         "/name",
         [this] { return get("/api/v1/treasury/accounts").body; }},
        {"catégorie de dépense",
         "POST",
         "/api/v1/expenses/categories",
         {{"name", "Loyer"}},
         "/name",
         [this] { return get("/api/v1/expenses/categories").body; }},
        {"nom de magasin",
         "PATCH",
         "/api/v1/stores/" + store,
         {{"name", "Magasin Kaloum"}},
         "/name",
         [this] { return get("/api/v1/stores").body; }},
        {"raison sociale",
         "PATCH",
         "/api/v1/tenant/profile",
         {{"legal_name", "Quincaillerie SARL"}},
         "/legal_name",
         [this] { return get("/api/v1/tenant/profile").body; }},
        {"référence d'entrée en stock",
         "POST",
         "/api/v1/stock/restock",
         {{"store_id", store}, {"variant_id", soap}, {"quantity", 1}, {"reference", "BL-12"}},
         "/reference",
         [this] { return get("/api/v1/stock?store_id=" + store).body; }},
        {"libellé de ligne libre",
         "POST",
         kSales + sale + "/misc-items",
         {{"label", "Transport"}, {"quantity", "1"}, {"unit_price", "500"}},
         "/label",
         the_sale},
        {"clé d'idempotence",
         "POST",
         kSales + sale + "/payments",
         {{"method", "cash"}, {"amount", "100"}, {"idempotency_key", "cle-1"}},
         "/idempotency_key",
         the_sale},
        {"motif d'un prix négocié",
         "POST",
         kSales + sale + "/items",
         {{"variant_id", soap}, {"quantity", "1"}, {"negotiated_price", "2400"}, {"reason", "Client fidèle"}},
         "/reason",
         the_sale},
        {"nom de terminal",
         "POST",
         "/api/v1/offline/terminals/register",
         {{"device_key", std::string(32, 'a')}, {"store_id", store}, {"name", "Caisse 1"}},
         "/name",
         [this] { return terminals(); }},
        {"référence d'une vente hors ligne",
         "POST",
         kSales + "offline",
         {{"client_reference", "hors-ligne-1"},
          {"draft_sale_id", offline_sale},
          {"delivery", "now"},
          {"pending_payments", {{{"method", "cash"}, {"amount", "1000"}, {"idempotency_key", "hors-ligne-cle-1"}}}}},
         "/client_reference",
         [this] { return get(kSales + offline_sale).body; }},
        {"clé d'un paiement hors ligne",
         "POST",
         kSales + "offline",
         {{"client_reference", "hors-ligne-2"},
          {"draft_sale_id", offline_sale_2},
          {"delivery", "now"},
          {"pending_payments", {{{"method", "cash"}, {"amount", "1000"}, {"idempotency_key", "hors-ligne-cle-2"}}}}},
         "/pending_payments/0/idempotency_key",
         [this] { return get(kSales + offline_sale_2).body; }},
    };
  }
};

// A text to refuse, with the part of the message that tells which rule refused it; a bare 400
// could come from another check.
struct Bad {
  const char* name;
  // A std::string rather than a literal pointer, because one text holds a NUL: with its length
  // given as 7 it arrives whole, where a C string would stop after "Ca".
  std::string text;
  const char* says;  // what the message says of it
};

// Refused in every field; the line breaks and the tab only where a field is on one line.
const std::vector<Bad> kControls = {
    {"NUL", std::string("Ca\0isse", 7), "contient un caractère de contrôle"},
    {"C0 U+0001", "Ca\u0001isse", "contient un caractère de contrôle"},
    {"échappement ANSI", "\u001b[31mCaisse", "contient un caractère de contrôle"},
    {"DEL", "Caisse\x7f", "contient un caractère de contrôle"},
    {"C1 U+0085", "Ca\u0085isse", "contient un caractère de contrôle"},
    {"C1 U+009B", "Ca\u009bisse", "contient un caractère de contrôle"},
    {"retour chariot seul", "Ca\risse", "contient un caractère de contrôle"},
};
// Kept apart because fields of several lines accept these characters. A CR followed by LF counts
// as a line break, while a CR alone is among the control characters.
const std::vector<Bad> kLineBreaks = {
    {"saut de ligne", "Caisse\nBis", "doit tenir sur une ligne"},
    {"saut de ligne à la fin", "Caisse\n", "doit tenir sur une ligne"},
    {"CR LF", "Caisse\r\nBis", "doit tenir sur une ligne"},
    {"tabulation", "Caisse\tBis", "doit tenir sur une ligne"},
};

// Checks the refusal from both sides: errors.json must hold the full dotted path, for programs,
// and the message must name the last part between « » and give the reason, for people. For
// "/pending_payments/0/idempotency_key" these are "pending_payments.0.idempotency_key" and
// "idempotency_key".
void expect_refused(const Answer& a, const std::string& pointer, const std::string& says, const std::string& what) {
  EXPECT_EQ(a.status, 400) << what << " " << shown(a.body);
  EXPECT_TRUE(a.body["errors"]["json"].contains(field_of(pointer))) << what << " " << shown(a.body);
  EXPECT_NE(a.message().find("« " + leaf_of(pointer) + " »"), std::string::npos) << what << " " << a.message();
  EXPECT_NE(a.message().find(says), std::string::npos) << what << " " << a.message();
}

}  // namespace

// Runs the 11 bad texts through each of the 17 routes, 187 refusals in all, on a single shop.
TEST(TextInputs, ControlCharactersAndLineBreaksAreRefusedOnEveryFamilyAndNothingIsStored) {
  TextShop s;
  std::vector<Bad> bad = kControls;
  bad.insert(bad.end(), kLineBreaks.begin(), kLineBreaks.end());
  for (const auto& r : s.routes()) {
    // Read again for each route, since the valid call that ends the previous route has changed the
    // shop.
    const auto before = r.stored();
    for (const auto& b : bad)
      expect_refused(call(s, r, with(r.body, r.pointer, b.text)), r.pointer, b.says, r.name + " : " + b.name);
    // Compared once after the eleven refusals; had any of them stored something, it would still be
    // there.
    EXPECT_EQ(r.stored(), before) << r.name;
    // The same call with a clean text goes through, and shows in what was read.
    auto a = call(s, r, r.body);
    EXPECT_LT(a.status, 300) << r.name << " " << a.body.dump();
    // Gives the equality above its worth: if this reader looked in the wrong place, it would see
    // no change here either.
    EXPECT_NE(r.stored(), before) << r.name;
  }
}

TEST(TextInputs, SeveralLineFieldsKeepLineBreaksAndTabsButNoOtherControl) {
  TextShop s;
  // Pairs a route with a reader that returns the text itself, so that it can be compared byte for
  // byte; the route's own `stored` stays empty.
  struct Field {
    std::string name;
    Route route;
    std::function<std::string()> stored;  // the text as read back
  };
  // The two made-up answers tell apart a row that does not exist, "(absent)", and one whose text
  // is null, "(vide)".
  auto account_note = [&s] {
    for (const auto& a : s.get("/api/v1/treasury/accounts").body)
      if (a["name"] == "Caisse annexe") return a["note"].is_string() ? a["note"].get<std::string>() : "(vide)";
    return std::string("(absent)");
  };
  auto store_address = [&s] {
    for (const auto& m : s.get("/api/v1/stores").body)
      if (m["id"] == s.store) return m["address"].is_string() ? m["address"].get<std::string>() : "(vide)";
    return std::string("(absent)");
  };
  // No "(absent)" here: the company profile exists from the start.
  auto company_footer = [&s] {
    const auto t = s.get("/api/v1/tenant/profile").body;
    return t["invoice_footer"].is_string() ? t["invoice_footer"].get<std::string>() : std::string("(vide)");
  };
  auto product_description = [&s] {
    for (const auto& p : s.get("/api/v1/catalogue/products").body)
      if (p["name"] == "Peinture") return p["description"].is_string() ? p["description"].get<std::string>() : "(vide)";
    return std::string("(absent)");
  };
  // Two routes create their row and two change an existing one, so after refusals the first kind
  // reads "(absent)" and the second "(vide)". For the latter the body starts empty, and the text
  // under test is all that is sent.
  Field fields[] = {
      {"note d'un compte",
       {"", "POST", "/api/v1/treasury/accounts", {{"name", "Caisse annexe"}, {"kind", "other"}}, "/note", {}},
       account_note},
      {"adresse d'un magasin",
       {"", "PATCH", "/api/v1/stores/" + s.store, json::object(), "/address", {}},
       store_address},
      {"pied de facture",
       {"", "PATCH", "/api/v1/tenant/profile", json::object(), "/invoice_footer", {}},
       company_footer},
      {"description d'un produit",
       {"",
        "POST",
        "/api/v1/catalogue/products",
        {{"name", "Peinture"}, {"variants", {{{"display_price", "100"}, {"floor_price", "100"}}}}},
        "/description",
        {}},
       product_description},
  };
  for (auto& f : fields) {
    // Only the control characters: the line breaks and the tab are allowed in these fields. The
    // lone CR is in this list and stays refused.
    for (const auto& b : kControls)
      expect_refused(call(s, f.route, with(f.route.body, f.route.pointer, b.text)), f.route.pointer, b.says,
                     f.name + " : " + b.name);
    // The shop's set-up gives none of these texts, so either marker means that nothing got
    // through.
    EXPECT_TRUE(f.stored() == "(absent)" || f.stored() == "(vide)") << f.name << " : " << f.stored();
    // Holds a CR LF, a lone LF and a tab. It must come back identical, so turning CR LF into LF
    // would fail the comparison.
    const std::string lines = "Rue 5, Kaloum\r\nConakry\n\tBP 123";
    auto a = call(s, f.route, with(f.route.body, f.route.pointer, lines));
    ASSERT_LT(a.status, 300) << f.name << " " << a.body.dump();
    EXPECT_EQ(f.stored(), lines) << f.name;
  }
  // The register's closing notes take several lines; the session stays open while they are refused.
  const std::string close = "/api/v1/pos/cash-sessions/" + s.session + "/close";
  // The float is 0 and no sale was paid, so 0 is the right count and the notes are the only thing
  // left to refuse.
  for (const auto& b : kControls)
    expect_refused(s.post(close, {{"counted_cash", "0"}, {"notes", b.text}}), "/notes", b.says,
                   std::string("clôture : ") + b.name);
  // The same session must still be the current one; value() gives an empty id instead of throwing
  // if the answer has none.
  EXPECT_EQ(s.get("/api/v1/pos/cash-sessions/current").body.value("id", ""), s.session);
  // The same call with two-line notes closes the session, which shows that the rest of the body
  // was valid all along.
  EXPECT_EQ(s.post(close, {{"counted_cash", "0"}, {"notes", "Fond compté\nRAS"}}).status, 200);
}

TEST(TextInputs, BytesThatAreNotUtf8AreRefusedNamingTheField) {
  TextShop s;
  // The JSON library refuses to write a string that is not UTF-8, so these bodies are put together
  // as text and posted with the bare client.
  auto client = s.p.server().client();
  const httplib::Headers auth = {{"Authorization", "Bearer " + s.token}};
  const std::string brands = "/api/v1/catalogue/brands";
  struct Case {
    const char* name;
    std::string name_json;  // the JSON text of the name, as sent
    int status;
  } cases[] = {
      {"octet 0xFF", "\"Caf\xff\"", 400},
      {"séquence coupée", "\"Caf\xc3\"", 400},
      {"forme trop longue", "\"Caf\xc0\xa9\"", 400},
      {"surrogate encodé", "\"Caf\xed\xa0\x80\"", 400},
      {"au-delà de U+10FFFF", "\"Caf\xf4\x90\x80\x80\"", 400},
      {"surrogate haut seul", "\"Caf\\ud83d\"", 400},
      {"surrogate haut suivi d'un autre caractère", "\"Caf\\ud83d\\u00e9\"", 400},
      {"surrogate bas seul", "\"Caf\\ude00\"", 400},
      {"paire de surrogates", "\"Caf\\ud83d\\ude00\"", 201},
      {"UTF-8 sur quatre octets", "\"Th\xc3\xa9 \xf0\x9f\x8d\xb5\"", 201},
  };
  // The refused bytes are each bad in their own way: c0 a9 spends two bytes on U+0029, ed a0 80 is
  // the surrogate U+D800, and f4 90 80 80 is U+110000, one past the end. The accepted pair d83d
  // de00 is the single character U+1F600.
  for (const auto& c : cases) {
    // Taken inside the loop because the accepted rows add a brand.
    const auto before = s.get(brands).body;
    // "tag" comes before "name" in the body, so an error that merely named the first field would
    // fail.
    auto res =
        client->Post(brands.c_str(), auth, "{\"tag\": \"x\", \"name\": " + c.name_json + "}", "application/json");
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name << " " << res->body;
    // The checks below are about the error's content, which a 201 does not have.
    if (c.status != 400) continue;
    const auto body = json::parse(res->body);
    // The whole sentence is compared, as it is what a user reads.
    EXPECT_EQ(body["message"], "Le champ « name » contient des caractères invalides.") << c.name;
    EXPECT_TRUE(body["errors"]["json"].contains("name")) << c.name << " " << res->body;
    EXPECT_EQ(s.get(brands).body, before) << c.name;
  }
}

// Tries both sides of each limit with two-byte letters: for a limit of 200, 201 letters (402
// bytes) are refused and 200 letters (400 bytes) pass. A limit counted in bytes would refuse both.
TEST(TextInputs, LengthsAreCountedInCharactersNotBytes) {
  TextShop s;
  struct Case {
    Route route;
    std::size_t max;
  } cases[] = {
      {{"nom de produit",
        "POST",
        "/api/v1/catalogue/products",
        {{"variants", {{{"display_price", "1"}, {"floor_price", "1"}}}}},
        "/name",
        {}},
       200},
      {{"marque", "POST", "/api/v1/catalogue/brands", json::object(), "/name", {}}, 80},
      {{"finition d'un véhicule",
        "POST",
        "/api/v1/catalogue/vehicles",
        {{"make", "Peugeot"}, {"model", "405"}},
        "/trim",
        {}},
       80},
      {{"catégorie de dépense", "POST", "/api/v1/expenses/categories", json::object(), "/name", {}}, 120},
      {{"libellé de ligne libre",
        "POST",
        kSales + s.sale + "/misc-items",
        {{"quantity", "1"}, {"unit_price", "500"}},
        "/label",
        {}},
       200},
      {{"nom commercial", "PATCH", "/api/v1/tenant/profile", json::object(), "/name", {}}, 120},
  };
  // The body lacks just the text under test or an optional field, so the length alone separates
  // the two calls.
  for (const auto& c : cases) {
    auto over = call(s, c.route, with(c.route.body, c.route.pointer, accents(c.max + 1)));
    EXPECT_EQ(over.status, 400) << c.route.name << " " << over.body.dump();
    // The message must state the limit itself, for example "80 caractères", so a changed limit
    // fails here even if the status stays 400.
    EXPECT_NE(over.message().find(std::to_string(c.max) + " caractères"), std::string::npos)
        << c.route.name << " " << over.message();
    // The last part is enough as a key, since these pointers are one level deep.
    EXPECT_TRUE(over.body["errors"]["json"].contains(leaf_of(c.route.pointer)))
        << c.route.name << " " << over.body.dump();
    // As many accented letters as allowed: twice as many bytes, and accepted.
    auto at_max = call(s, c.route, with(c.route.body, c.route.pointer, accents(c.max)));
    EXPECT_LT(at_max.status, 300) << c.route.name << " " << at_max.body.dump();
  }
}

TEST(TextInputs, TextsCutToTheirLengthAreCutBetweenCharacters) {
  TextShop s;
  // "é" is two bytes: a cut by bytes would keep 60 letters, or split the last one.
  auto a = s.post("/api/v1/offline/terminals/register", {{"device_key", std::string(32, 'b')},
                                                         {"store_id", s.store},
                                                         {"name", accents(130)},
                                                         {"platform", "x" + accents(50)}});
  // Too long a text is shortened here, not refused: 130 letters for the name and 51 characters for
  // the platform still give 200.
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["name"], accents(120));
  // Read from the database, so the check covers what was kept and not just what the answer said.
  const auto stored = s.terminals();
  // Nothing else registers a terminal in this shop. It is an ASSERT because the next checks index
  // the first row.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][1], accents(120));
  // 40 characters are kept, the "x" and 39 letters, which makes 79 bytes. The one-byte "x" shifts
  // the letters: a cut at 40 bytes would fall in the middle of one, where in a text of "é" alone
  // it would fall between two.
  EXPECT_EQ(stored[0][2], "x" + accents(39));
}

// Calls the rule directly, without a server, to reach the edges of each range: U+0080 and U+009F
// are the ends of C1, U+001F is the last C0, and U+00A0, one past C1, must pass.
TEST(TextRule, TheBoundariesOfControlsLinesAndLengths) {
  using zelko::http::Lines;
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
    // Counted in characters. It is 10 where length is not the point, so that a short text cannot
    // be refused for its length.
    std::size_t max;
    const char* says;  // nullptr when accepted
  } cases[] = {
      {"espace insécable, juste après les C1", "a\u00a0b", Lines::one, 10, nullptr},
      {"premier C1", "a\u0080b", Lines::one, 10, "contient un caractère de contrôle"},
      {"dernier C1", "a\u009fb", Lines::one, 10, "contient un caractère de contrôle"},
      {"dernier C0", "a\u001fb", Lines::several, 10, "contient un caractère de contrôle"},
      {"DEL", "a\u007fb", Lines::several, 10, "contient un caractère de contrôle"},
      {"saut de ligne sur une ligne", "a\nb", Lines::one, 10, "doit tenir sur une ligne"},
      {"saut de ligne, tabulation et CR LF sur plusieurs lignes", "a\n\tb\r\nc", Lines::several, 10, nullptr},
      {"CR seul sur plusieurs lignes", "a\rb", Lines::several, 10, "contient un caractère de contrôle"},
      {"CR final sur plusieurs lignes", "a\r", Lines::several, 10, "contient un caractère de contrôle"},
      {"octet qui n'est pas de l'UTF-8", "a\xff", Lines::one, 10, "contient des caractères invalides"},
      {"deux caractères de quatre octets", "\xf0\x9f\x8d\xb5\xf0\x9f\x8d\xb5", Lines::one, 2, nullptr},
      {"un de trop", "\xf0\x9f\x8d\xb5\xf0\x9f\x8d\xb5", Lines::one, 1, "dépasse 1 caractères"},
      {"lettres accentuées à la limite", "ééé", Lines::one, 3, nullptr},
  };
  for (const auto& c : cases) {
    // The result is empty when the text is accepted and otherwise holds the message.
    const auto problem = zelko::http::text_problem(c.text, c.max, "Le champ", c.lines);
    if (!c.says) {
      // gtest evaluates what follows << only when the check fails, so *problem is not read while
      // it is empty.
      EXPECT_FALSE(problem) << c.name << " : " << *problem;
    } else {
      // ASSERT, because the next check reads *problem.
      ASSERT_TRUE(problem) << c.name;
      EXPECT_NE(problem->find(c.says), std::string::npos) << c.name << " : " << *problem;
    }
  }
  // A cut keeps whole characters, whatever their size.
  const std::string tea = "\xf0\x9f\x8d\xb5";
  // Keeps 2 characters out of 3, that is 2 + 4 = 6 bytes out of 7.
  EXPECT_EQ(zelko::http::cut("é" + tea + "a", 2), "é" + tea);
  // A limit beyond the end returns the text whole, and a limit of 0, next, returns an empty one.
  EXPECT_EQ(zelko::http::cut("abc", 5), "abc");
  EXPECT_EQ(zelko::http::cut("éé", 0), "");
}
