// The actions on a saved document, on the real server: hand-overs at the counter within what is left,
// cancellation (never a deletion), the introducer kept off everything the customer sees, the exchange
// of an invoiced article and the WhatsApp sending.

#include "support/invoicing_shop.hpp"

#include <algorithm>
#include <map>

namespace zelko::test {
namespace {

using json = nlohmann::json;

// The API hands ids out as strings while the SQL below binds integers. `std::stoll` throws on text
// without a leading number, so the "absent" of `line_of` could not slip through here as an id.
std::int64_t number_of(const std::string& id) { return static_cast<std::int64_t>(std::stoll(id)); }

// Each test builds its own, so document and note numbers can be expected to start at 0001.
// `customer_id` is filled by a member initializer, which runs after the base is constructed: the
// shop is ready by the time the customer is created.
struct Shop : InvoicingShop {
  std::string customer_id = customer("Aissatou Barry", "620500001");

  // An issued invoice paid in cash, its stock left at issue or not.
  std::string invoice(json lines, const std::string& amount, bool delivered, bool with_customer = true) {
    // With `delivered` false the stock stays in the shop until `deliver` is called, and true takes
    // it out at issue. The amount is not worked out here: the caller passes the total of its lines
    // when it wants the invoice fully paid.
    json extra = {
        {"mode", "invoice"}, {"payments", {{{"method", "cash"}, {"amount", amount}}}}, {"delivered", delivered}};
    // For a walk-in sale the key is left out altogether, not sent as null.
    if (with_customer) extra["customer_id"] = customer_id;
    return make(std::move(lines), extra);
  }
  // Returns the first line carrying the variant, so it cannot tell apart two lines of the same
  // article; tests with repeated articles take the ids from `items` by position instead.
  std::string line_of(const std::string& doc, const std::string& variant) {
    const auto d = document(doc);
    for (const auto& i : d["items"])
      if (i["variant_id"] == variant) return i["id"];
    // A variant that is not on the document gives a word that is no id, so the mistake shows up in
    // the request that uses it.
    return "absent";
  }
  // `who` is an access token: left empty, the call is made as the shop's usual user, who may hand
  // over, while a cashier's token is refused with 403.
  Answer deliver(const std::string& doc, const json& body, const std::string& who = {}) {
    return post(kDocs + "/" + doc + "/delivered", body, who);
  }
  // Reads the table directly, in the order of the ids, so `front()` is the oldest note and the
  // size tells how many hand-overs were recorded.
  std::vector<std::string> notes_of(const std::string& doc) {
    std::vector<std::string> numbers;
    p.write_beside([&](db::Connection& db) {
      db::Statement q(db, "SELECT number FROM delivery_notes WHERE sale_id = ? ORDER BY id");
      q.bind(1, number_of(doc));
      while (q.step()) numbers.push_back(q.get_text("number"));
    });
    return numbers;
  }
  // Writes a note as "id×quantity " for each line, in the order the lines were stored. The space
  // also follows the last entry, so an expected string must end with one.
  std::string note_lines(const std::string& number) {
    std::string out;
    p.write_beside([&](db::Connection& db) {
      db::Statement q(db,
                      "SELECT l.sale_item_id, l.quantity FROM delivery_note_lines l"
                      " JOIN delivery_notes n ON n.id = l.delivery_note_id WHERE n.number = ? ORDER BY l.id");
      q.bind(1, number);
      while (q.step())
        out += std::to_string(q.get_int("sale_item_id")) + "×" + q.get_quantity("quantity").to_string() + " ";
    });
    return out;
  }
  // Follows the link as a customer would: takes what comes after the last slash of the document's
  // URL and asks the public endpoint for it. The answer is what an outsider sees of the document.
  json verification(const json& doc) {
    const std::string url = doc["verification_url"];
    return get("/api/v1/public/verify/" + url.substr(url.rfind('/') + 1)).body;
  }
};

// The quantity travels as text, so that "0.125" reaches the server exactly as written.
json line(const std::string& item, const char* quantity) { return {{"sale_item_id", item}, {"quantity", quantity}}; }

// The refusals share the same documents and run one after the other, so a single comparison at the
// end shows whether one of them left a trace.
TEST(InvoicingActionsHttp, HandOverRefusalsChangeNothing) {
  Shop s;
  // 5 bottles at 1000 and 2 soaps at 2500 make the 10000 paid. Nothing has left yet, so 5 and 2
  // are what is left to hand over.
  const auto later = s.invoice(
      {{{"variant_id", s.water}, {"quantity", "5"}}, {{"variant_id", s.soap}, {"quantity", "2"}}}, "10000", false);
  // Holds the same article as the first invoice, so a line borrowed from it can be refused only
  // for belonging elsewhere, not for its product.
  const auto other = s.invoice({{{"variant_id", s.water}, {"quantity", "1"}}}, "1000", false);
  const auto proforma = s.make({{{"variant_id", s.water}, {"quantity", "1"}}});
  const auto water = s.line_of(later, s.water), soap = s.line_of(later, s.soap);

  struct Case {
    const char* name;
    std::string doc;
    json body;
    int status;
    const char* message;
  };
  // In the second case the water line is valid alone (1 of 5) and the soap line is not (3 of 2):
  // the whole call must fail, and the stock check below would reveal a bottle taken out before the
  // soap was looked at.
  const Case cases[] = {
      {"above what is left",
       later,
       {{"lines", json::array({line(water, "6")})}},
       422,
       "Quantité supérieure au reste à livrer."},
      {"a good line then one above what is left",
       later,
       {{"lines", json::array({line(water, "1"), line(soap, "3")})}},
       422,
       "Quantité supérieure au reste à livrer."},
      {"quantity 0",
       later,
       {{"lines", json::array({line(water, "0")})}},
       422,
       "La quantité remise doit être supérieure à 0."},
      {"a line of another invoice",
       later,
       {{"lines", json::array({line(s.line_of(other, s.water), "1")})}},
       422,
       "Cette ligne n'appartient pas à cette facture."},
      {"the same line twice",
       later,
       {{"lines", json::array({line(water, "1"), line(water, "1")})}},
       422,
       "Une ligne ne peut figurer qu'une fois dans la remise."},
      {"no line", later, {{"lines", json::array()}}, 422, "Indiquez les articles remis."},
      {"{} while the stock waits for the hand-over", later, json::object(), 422, "Indiquez les articles remis."},
      {"a proforma", proforma, json::object(), 422, "Seule une facture émise peut être remise au client."},
      {"an unknown document", "999999", json::object(), 404, "Document introuvable."},
  };
  // Taken once the three documents exist, so that the differences below can come from the refused
  // calls alone.
  const auto water_before = s.stock_of(s.water), soap_before = s.stock_of(s.soap);
  const auto listed_before = s.get(kDocs).body;
  for (const auto& c : cases) {
    auto a = s.deliver(c.doc, c.body);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    EXPECT_EQ(a.message(), c.message) << c.name;
  }
  EXPECT_EQ(s.stock_of(s.water), water_before);
  EXPECT_EQ(s.stock_of(s.soap), soap_before);
  EXPECT_EQ(s.get(kDocs).body, listed_before);  // delivered and remaining quantities as they were
  EXPECT_TRUE(s.notes_of(later).empty());
  EXPECT_TRUE(s.notes_of(other).empty());
  // The same request would be accepted from the usual user, 1 bottle out of 5, so the 403 comes
  // from the role and not from the content.
  EXPECT_EQ(
      s.deliver(later, {{"lines", json::array({line(water, "1")})}}, s.p.user("cashier", "620500090").access).status,
      403);
}

// Hands over 7 articles in three calls and, after each, compares the document, the stock and the
// number of notes.
TEST(InvoicingActionsHttp, TwoPartialHandOversThenTheRest) {
  Shop s;
  const auto id = s.invoice({{{"variant_id", s.water}, {"quantity", "5"}}, {{"variant_id", s.soap}, {"quantity", "2"}}},
                            "10000", false);
  const auto water = s.line_of(id, s.water), soap = s.line_of(id, s.soap);
  const auto water_before = std::stod(s.stock_of(s.water)), soap_before = std::stod(s.stock_of(s.soap));
  auto doc = s.document(id);
  EXPECT_EQ(doc["stock_mode"], "on_delivery");
  EXPECT_EQ(doc["state_label"], "Payée · À livrer");

  // `water_out` and `soap_out` are totals since the start, not what the step itself moves: the
  // second step hands over 3 bottles but expects 5 out.
  struct Step {
    json lines;
    double water_out, soap_out;
    const char* state;
    // Counted on quantities, not on money, and rounded down: 2 of 7 is 28.57 and gives 28, then 6
    // of 7 is 85.71 and gives 85.
    std::int64_t pct;
    const char* label;
    const char* water_left;
  };
  // The second step names the soap before the water, the reverse of the invoice, so that the order
  // of the lines on its note can be told from that of the invoice.
  const Step steps[] = {
      {json::array({line(water, "2")}), 2, 0, "partial", 28, "Payée · Livraison partielle", "3"},
      {json::array({line(soap, "1"), line(water, "3")}), 5, 1, "partial", 85, "Payée · Livraison partielle", "0"},
      {json::array({line(soap, "1")}), 5, 2, "delivered", 100, "Payée · Livrée", "0"},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    auto a = s.deliver(id, {{"lines", step.lines}});
    ASSERT_EQ(a.status, 204) << i << " " << a.body.dump();
    doc = s.document(id);
    EXPECT_EQ(doc["delivery_state"], step.state) << i;
    EXPECT_EQ(doc["delivery_pct"], step.pct) << i;
    EXPECT_EQ(doc["state_label"], step.label) << i;
    // Water was the first line of the invoice, hence index 0. `dump()` gives a JSON number without
    // quotes, so "3" here also requires the field to be a number and not a string.
    EXPECT_EQ(doc["items"][0]["remaining_qty"].dump(), step.water_left) << i;
    EXPECT_EQ(water_before - std::stod(s.stock_of(s.water)), step.water_out) << i;
    EXPECT_EQ(soap_before - std::stod(s.stock_of(s.soap)), step.soap_out) << i;
    EXPECT_EQ(s.notes_of(id).size(), i + 1) << i;
  }
  EXPECT_TRUE(doc["fully_delivered"].get<bool>());
  const auto notes = s.notes_of(id);
  EXPECT_EQ(notes.front(), "BL-" + year_now() + "-0001");
  // The second note lists its lines in the order of the request, soap first, with the quantities
  // of that call and not the running totals.
  EXPECT_EQ(s.note_lines(notes[1]), soap + "×1 " + water + "×3 ");
  // Nothing is left: another hand-over is refused and changes nothing.
  EXPECT_EQ(s.deliver(id, {{"lines", json::array({line(soap, "1")})}}).message(),
            "Quantité supérieure au reste à livrer.");
  // The refused fourth call must not have used up a note.
  EXPECT_EQ(s.notes_of(id).size(), 3u);
}

// A long invoice handed over in one call: every line is checked before anything is written, and the
// lines of one call move the stock together, each movement with the level it leaves.
TEST(InvoicingActionsHttp, ALongInvoiceIsHandedOverInPartsAndARefusalLateInTheCallChangesNothing) {
  Shop s;
  const std::string variants[] = {s.water, s.soap, s.rice};
  const char* per_line[] = {"2", "1", "0.25"};  // 20 lines of each: 40 bottles, 20 soaps, 5 kg of rice
  json lines = json::array();
  // The articles alternate water, soap, rice, so the article of a line follows from its index: 0
  // is water, 49 is soap (49 % 3 = 1), 59 is rice.
  for (int i = 0; i < 60; ++i) lines.push_back({{"variant_id", variants[i % 3]}, {"quantity", per_line[i % 3]}});
  // The exact total: 40 × 1000 + 20 × 2500 + 5 × 12500 = 152500.
  const auto id = s.invoice(lines, "152500", false);
  const auto other = s.invoice({{{"variant_id", s.water}, {"quantity", "1"}}}, "1000", false);
  const auto items = s.document(id)["items"];
  ASSERT_EQ(items.size(), 60u);
  ASSERT_EQ(items[49]["variant_id"], s.soap);  // one soap on that line
  std::map<std::string, double> before;
  for (const auto& v : variants) before[v] = std::stod(s.stock_of(v));
  // What has left the shop since `before`. The quantities used are multiples of 0.125, which a
  // double holds exactly, so the sums below can be compared with plain equality.
  const auto out_of = [&](const std::string& v) { return before[v] - std::stod(s.stock_of(v)); };
  // Adds up the counters of the whole table. SUM over no rows is null in SQL, and COALESCE turns
  // that into 0.
  const auto popularity = [&] {
    std::int64_t rows = 0;
    s.p.write_beside([&](db::Connection& db) {
      db::Statement q(db, "SELECT COALESCE(SUM(sales_count), 0) AS n FROM product_popularity");
      if (q.step()) rows = q.get_int("n");
    });
    return rows;
  };
  const auto popular_before = popularity();
  // Reads the document afresh at each call and returns a ready request body for what remains, in
  // the order of the items. While nothing has been handed over, index 49 of the result is
  // therefore index 49 of the invoice.
  const auto all_left = [&] {
    json out = json::array();
    const auto now = s.document(id);
    for (const auto& item : now["items"])
      if (item["remaining_qty"].dump() != "0")
        out.push_back(json{{"sale_item_id", item["id"]}, {"quantity", item["remaining_qty"]}});
    return out;
  };

  struct Refusal {
    const char* name;
    json fiftieth;
    // The key the error is filed under. It counts lines from zero, so the fiftieth is "lines.49",
    // and it also tells whether the quantity or the line itself is at fault.
    const char* field;
    const char* message;
  };
  const Refusal refusals[] = {
      {"above what is left", line(items[49]["id"].get<std::string>(), "2"), "lines.49.quantity",
       "Quantité supérieure au reste à livrer."},
      {"a line of another invoice", line(s.line_of(other, s.water), "1"), "lines.49.sale_item_id",
       "Cette ligne n'appartient pas à cette facture."},
      {"the first line again", line(items[0]["id"].get<std::string>(), "1"), "lines.49.sale_item_id",
       "Une ligne ne peut figurer qu'une fois dans la remise."},
  };
  const auto listed_before = s.get(kDocs).body;
  for (const auto& r : refusals) {
    auto body = all_left();
    // The 49 lines before it stay valid, so a server writing as it goes would have moved stock
    // before reaching the bad one.
    body[49] = r.fiftieth;
    auto a = s.deliver(id, {{"lines", body}});
    EXPECT_EQ(a.status, 422) << r.name << " " << a.body.dump();
    EXPECT_EQ(a.message(), r.message) << r.name;
    EXPECT_TRUE(a.body["errors"]["json"].contains(r.field)) << r.name << " " << a.body.dump();
  }
  for (const auto& v : variants) EXPECT_EQ(out_of(v), 0) << v;
  EXPECT_EQ(s.get(kDocs).body, listed_before);
  EXPECT_TRUE(s.notes_of(id).empty());
  EXPECT_EQ(popularity(), popular_before);

  // The first 40 lines, half of each bottle and rice line and the whole of each soap line.
  json first = json::array();
  const char* half[] = {"1", "1", "0.125"};
  // Indexes 0 to 39 hold 14 water, 13 soap and 13 rice lines, hence 14 bottles, 13 soaps and 13 ×
  // 0.125 = 1.625 kg.
  for (int i = 0; i < 40; ++i) first.push_back(line(items[i]["id"].get<std::string>(), half[i % 3]));
  ASSERT_EQ(s.deliver(id, {{"lines", first}}).status, 204);
  auto doc = s.document(id);
  EXPECT_EQ(doc["delivery_state"], "partial");
  // 28.625 of 65 is 44.04, rounded down. The 65 adds bottles, soaps and kilos together: 40 + 20 +
  // 5.
  EXPECT_EQ(doc["delivery_pct"], 44);  // 14 + 13 + 1.625 of 65
  EXPECT_EQ(out_of(s.water), 14);
  EXPECT_EQ(out_of(s.soap), 13);
  EXPECT_EQ(out_of(s.rice), 1.625);
  EXPECT_EQ(doc["items"][0]["remaining_qty"].dump(), "1");
  EXPECT_EQ(doc["items"][1]["remaining_qty"].dump(), "0");
  EXPECT_EQ(doc["items"][59]["remaining_qty"].dump(), "0.25");
  // Each product of the sale counts once, however many of its lines left together.
  EXPECT_EQ(popularity(), popular_before + 3);

  // Built after the first hand-over, so it asks for 1 bottle on the lines already halved and 2 on
  // those not yet touched.
  const auto rest = all_left();
  EXPECT_EQ(rest.size(), 60u - 13u);  // the soap lines among the first 40 are done
  ASSERT_EQ(s.deliver(id, {{"lines", rest}}).status, 204);
  doc = s.document(id);
  EXPECT_EQ(doc["delivery_state"], "delivered");
  EXPECT_EQ(doc["delivery_pct"], 100);
  EXPECT_EQ(doc["state_label"], "Payée · Livrée");
  EXPECT_EQ(out_of(s.water), 40);
  EXPECT_EQ(out_of(s.soap), 20);
  EXPECT_EQ(out_of(s.rice), 5);
  // The second hand-over of the same sale adds nothing: its three products were counted with the
  // first.
  EXPECT_EQ(popularity(), popular_before + 3);
  const auto notes = s.notes_of(id);
  ASSERT_EQ(notes.size(), 2u);
  std::string second;
  // Rebuilds the text `note_lines` should give. A quantity may come as a string or a number, and
  // dumping a string would add quotes, so the two are handled apart.
  for (const auto& l : rest)
    second += l["sale_item_id"].get<std::string>() + "×" +
              (l["quantity"].is_string() ? l["quantity"].get<std::string>() : l["quantity"].dump()) + " ";
  EXPECT_EQ(s.note_lines(notes[1]), second);

  // One movement a line moved, each leaving the level the one before left less its own quantity,
  // the last one the level now.
  for (const auto& v : variants) {
    auto moves = s.get("/api/v1/stock/movements?variant_id=" + v + "&store_id=" + s.store).body;
    std::vector<json> sold;
    for (const auto& m : moves)
      if (m["movement_type"] == "sale") sold.push_back(m);
    // Ids are strings, and as text "10" sorts before "9", so they are compared as numbers. The
    // running level below needs the movements oldest first.
    std::sort(sold.begin(), sold.end(), [](const json& a, const json& b) {
      return std::stoll(a["id"].get<std::string>()) < std::stoll(b["id"].get<std::string>());
    });
    // A bottle or rice line among the first 40 left in two halves: 14 + 20, 20, 13 + 20.
    const std::size_t moved_lines = v == s.water ? 34 : v == s.soap ? 20 : 33;
    ASSERT_EQ(sold.size(), moved_lines) << v;
    double level = before[v];
    for (const auto& m : sold) {
      // The quantity of a sale movement is negative, so adding it lowers the level: from 100, a
      // movement of -2 must report 98 after it.
      level += std::stod(m["quantity"].get<std::string>());
      EXPECT_DOUBLE_EQ(std::stod(m["quantity_after"].get<std::string>()), level) << v << " " << m.dump();
    }
    EXPECT_DOUBLE_EQ(std::stod(s.stock_of(v)), level) << v;
  }
}

// The note and the stock movement date from the issue, so the later hand-over call has nothing to
// do and must succeed without doing it again.
TEST(InvoicingActionsHttp, AnInvoiceWhoseStockLeftAtIssueIsMarkedHandedOverOnce) {
  Shop s;
  const auto id = s.invoice({{{"variant_id", s.water}, {"quantity", "2"}}}, "2000", true);
  const auto stock = s.stock_of(s.water);
  const auto before = s.document(id);
  // A second click on the simple hand-over answers as the first.
  for (int i = 0; i < 2; ++i) {
    // An empty body is accepted here, while the same body is refused when the stock still waits
    // for the hand-over.
    auto a = s.deliver(id, json::object());
    EXPECT_EQ(a.status, 204) << a.body.dump();
  }
  EXPECT_EQ(s.document(id), before);
  EXPECT_TRUE(before["fully_delivered"].get<bool>());
  EXPECT_EQ(s.stock_of(s.water), stock);
  EXPECT_EQ(s.notes_of(id).size(), 1u);  // the one of the issue
}

// Cancelling changes the status of a proforma but keeps its number, its lines and its public page.
TEST(InvoicingActionsHttp, CancellationKeepsTheProforma) {
  Shop s;
  const json water = {{"variant_id", s.water}, {"quantity", "1"}};
  const auto open = s.make(json::array({water}), {{"customer_id", s.customer_id}});
  const auto transformed = s.make(json::array({water}), {{"customer_id", s.customer_id}});
  const auto invoice = s.invoice(json::array({water}), "1000", true);
  // The order and its link are written straight into the database. `last_insert_id()` is read on
  // the same connection right after the insert, so it is the id of that order.
  s.p.write_beside([&](db::Connection& db) {
    db::Statement(db,
                  "INSERT INTO sales_orders (reference, customer_id, store_id, created_at)"
                  " VALUES ('CMD-2026-0001', ?, ?, '2026-01-01T00:00:00Z')")
        .bind_all(number_of(s.customer_id), number_of(s.store))
        .run();
    db::Statement(db, "UPDATE sales SET converted_to_order_id = ? WHERE id = ?")
        .bind_all(db.last_insert_id(), number_of(transformed))
        .run();
  });

  struct Case {
    const char* name;
    std::string id;
    int status;
    const char* message;
  };
  // The order matters: the second case needs the first to have cancelled the proforma already.
  const Case cases[] = {
      {"an open proforma", open, 204, ""},
      {"the same, cancelled again", open, 204, ""},
      {"an invoice", invoice, 422, "Une facture émise ne s'annule pas ici."},
      {"a proforma turned into an order", transformed, 422,
       "Cette proforma est devenue une commande client : elle ne s'annule plus."},
      {"an unknown document", "999999", 404, "Document introuvable."},
  };
  const auto invoice_before = s.document(invoice);
  const auto transformed_before = s.document(transformed);
  json cancelled;
  for (const auto& c : cases) {
    auto a = s.del(kDocs + "/" + c.id);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    // An empty message marks a 204, which has no text to compare.
    if (*c.message) {
      EXPECT_EQ(a.message(), c.message) << c.name;
    }
    if (c.id == open) {
      // The copy is taken after the first cancellation, so on that pass the comparison below holds
      // by itself; it does its work on the second pass.
      if (cancelled.is_null()) cancelled = s.document(open);
      EXPECT_EQ(s.document(open), cancelled) << c.name;  // the second time changes nothing
    }
  }
  EXPECT_EQ(cancelled["status"], "cancelled");
  EXPECT_EQ(cancelled["proforma_number"], "PF-" + year_now() + "-0001");
  EXPECT_EQ(cancelled["items"].size(), 1u);
  EXPECT_EQ(s.verification(cancelled)["status"], "Annulée");
  EXPECT_EQ(s.document(invoice), invoice_before);
  EXPECT_EQ(s.document(transformed), transformed_before);
  // Neither a cancelled nor a transformed proforma is worked on any more.
  for (const auto& id : {open, transformed}) {
    // The 1000 paid is the price of the one bottle, so the refusal comes from the state of the
    // proforma and not from the payment.
    auto a = s.post(kDocs + "/" + id + "/convert", {{"payments", {{{"method", "cash"}, {"amount", "1000"}}}}});
    EXPECT_EQ(a.message(), "Seule une proforma ouverte peut être modifiée.") << id;
  }
}

TEST(InvoicingActionsHttp, TheIntroducerIsSetClearedAndNeverShownToTheCustomer) {
  Shop s;
  auto employee = s.post("/api/v1/payroll/employees", {{"name", "Alpha Bah"}});
  ASSERT_EQ(employee.status, 201) << employee.body.dump();
  auto broker = s.post("/api/v1/treasury/third-parties", {{"kind", "introducer"}, {"name", "Sékou Conseil"}});
  ASSERT_EQ(broker.status, 201) << broker.body.dump();
  const std::string employee_id = employee.body["id"];
  // The id may come as a string or a number; it is brought to a string because it is joined to a
  // URL further down.
  const auto broker_id = broker.body["id"].is_string() ? broker.body["id"].get<std::string>()
                                                       : std::to_string(broker.body["id"].get<std::int64_t>());
  const auto id = s.make({{{"variant_id", s.water}, {"quantity", "10"}}}, {{"customer_id", s.customer_id}});
  const auto path = kDocs + "/" + id + "/introducer";
  // Gathers the four fields in one array, so a comparison also shows that the unused ones are
  // null: setting an employee must leave no third party, and a rate no fixed amount.
  const auto introducer_of = [&](const json& d) {
    return json{d["introducer_employee_id"], d["introducer_third_party_id"], d["commission_rate_pct"],
                d["commission_fixed"]};
  };

  // Sent as "7.50" and read back as "7.5": the rate returns without its trailing zero.
  auto set = s.post(path, {{"employee_id", employee_id}, {"rate_pct", "7.50"}});
  ASSERT_EQ(set.status, 204) << set.body.dump();
  EXPECT_EQ(introducer_of(s.document(id)), (json{employee_id, nullptr, "7.5", nullptr}));

  const auto invoice = s.invoice({{{"variant_id", s.water}, {"quantity", "1"}}}, "1000", true);
  struct Case {
    const char* name;
    std::string path;
    json body;
    int status;
    const char* message;
  };
  const Case refusals[] = {
      {"two persons",
       path,
       {{"employee_id", employee_id}, {"third_party_id", broker_id}},
       422,
       "Un seul apporteur : un employé ou un tiers."},
      {"a rate and an amount",
       path,
       {{"employee_id", employee_id}, {"rate_pct", "5"}, {"fixed_amount", "100"}},
       422,
       "Une seule commission : un taux ou un montant fixe."},
      {"a rate above 100",
       path,
       {{"employee_id", employee_id}, {"rate_pct", "150"}},
       422,
       "Le taux de commission doit être compris entre 0 et 100."},
      {"an unknown employee", path, {{"employee_id", "999999"}}, 404, "Employé introuvable."},
      {"an invoice",
       kDocs + "/" + invoice + "/introducer",
       {{"employee_id", employee_id}},
       422,
       "Seule une proforma ouverte peut être modifiée."},
  };
  for (const auto& c : refusals) {
    auto a = s.post(c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    EXPECT_EQ(a.message(), c.message) << c.name;
  }
  // The refused calls must leave the earlier choice as it was, neither cleared nor half replaced.
  EXPECT_EQ(introducer_of(s.document(id)), (json{employee_id, nullptr, "7.5", nullptr}));
  EXPECT_EQ(s.document(invoice)["introducer_employee_id"], nullptr);

  // An empty body is how the introducer is removed: person and commission go together.
  auto cleared = s.post(path, json::object());
  ASSERT_EQ(cleared.status, 204) << cleared.body.dump();
  EXPECT_EQ(introducer_of(s.document(id)), (json{nullptr, nullptr, nullptr, nullptr}));

  // A third party on a fixed amount, then the invoice: owed once, shown nowhere the customer looks.
  ASSERT_EQ(s.post(path, {{"third_party_id", broker_id}, {"fixed_amount", "5000"}}).status, 204);
  // 10 bottles at 1000 are paid in full. The commission is not part of that sum.
  auto converted = s.post(kDocs + "/" + id + "/convert", {{"payments", {{{"method", "cash"}, {"amount", "10000"}}}}});
  ASSERT_EQ(converted.status, 200) << converted.body.dump();
  const auto doc = s.document(id);
  // The customer's name is looked for first: finding it proves the text was extracted, without
  // which the missing names would prove nothing. "5 000 GNF" is the commission as it would be
  // printed, so the lines must not add up to an amount ending the same way, such as 15 000 GNF.
  for (const auto& pdf : {"/proforma.pdf", "/invoice.pdf"}) {
    const auto text = s.pdf_text(kDocs + "/" + id + pdf);
    EXPECT_NE(text.find("Aissatou Barry"), std::string::npos) << text;
    for (const char* name : {"Sékou", "Conseil", "Alpha", "5 000 GNF"})
      EXPECT_EQ(text.find(name), std::string::npos) << pdf << " " << name << "\n" << text;
  }
  // `dump()` leaves accented letters as they are by default, so "Sékou" would be found if it were
  // there.
  const auto page = s.verification(doc).dump();
  for (const char* name : {"Sékou", "Conseil", "Alpha"}) EXPECT_EQ(page.find(name), std::string::npos) << page;
  // One entry in the list means the conversion recorded the commission a single time. The first
  // introducer was cleared before it.
  auto owed = s.get("/api/v1/commissions/entries?third_party_id=" + broker_id);
  ASSERT_EQ(owed.body.size(), 1u) << owed.body.dump();
  EXPECT_EQ(owed.body[0]["amount"], "5000.00");
}

// Covers who and what may be sent: an issued invoice, with a customer, by a user allowed to.
TEST(InvoicingActionsHttp, AnInvoiceIsSentByWhatsApp) {
  Shop s;
  // The customer's consent is recorded first, so that the refusals below are due to the document
  // or the user.
  ASSERT_EQ(s.patch("/api/v1/customers/" + s.customer_id, {{"whatsapp_opt_in", true}}).status, 200);
  const json water = {{"variant_id", s.water}, {"quantity", "1"}};
  const auto invoice = s.invoice(json::array({water}), "1000", true);
  const auto walk_in = s.invoice(json::array({water}), "1000", true, false);
  const auto proforma = s.make(json::array({water}), {{"customer_id", s.customer_id}});
  const auto cancelled = s.make(json::array({water}), {{"customer_id", s.customer_id}});
  ASSERT_EQ(s.del(kDocs + "/" + cancelled).status, 204);
  const auto cashier = s.p.user("cashier", "620500091").access;
  const char* refused = "Seule une facture émise à un client peut être envoyée par WhatsApp.";
  struct Case {
    const char* name;
    std::string id;
    std::string who;
    int status;
    const char* message;
  };
  // A null message means the text is not checked, only the status. The second case shows that
  // sending the same invoice again is not refused.
  const Case cases[] = {
      {"an issued invoice with a customer", invoice, {}, 200, nullptr},
      {"the same again", invoice, {}, 200, nullptr},
      {"an invoice without customer", walk_in, {}, 422, refused},
      {"a proforma", proforma, {}, 422, refused},
      {"a cancelled proforma", cancelled, {}, 422, refused},
      {"an unknown sale", "999999", {}, 404, nullptr},
      {"a cashier", invoice, cashier, 403, nullptr},
  };
  for (const auto& c : cases) {
    auto a = s.post("/api/v1/messaging/whatsapp/sale-invoice/" + c.id, json::object(), c.who);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    if (c.status == 200) {
      // The whole body is compared, so an extra field in the answer would fail the test too.
      EXPECT_EQ(a.body, (json{{"status", "simulated"}})) << c.name;
    }
    if (c.message) {
      EXPECT_EQ(a.message(), c.message) << c.name;
    }
  }
}

TEST(InvoicingActionsHttp, AnInvoicedArticleIsExchanged) {
  Shop s;
  const auto id = s.invoice({{{"variant_id", s.soap}, {"quantity", "2"}}}, "5000", true);
  // Read after the issue, when the 2 soaps have already left, so the difference at the end is the
  // returned one alone.
  const auto soap_stock = std::stod(s.stock_of(s.soap));
  // Gives back 1 soap worth 2500 and takes 1 bottle worth 1000. The return covers the new article,
  // so `net_due` is 0.00 and does not go down to -1500.
  auto a = s.post("/api/v1/pos/sales/" + id + "/exchange",
                  {{"return_lines", json::array({line(s.line_of(id, s.soap), "1")})},
                   {"new_items", {{{"variant_id", s.water}, {"quantity", "1"}}}}});
  ASSERT_EQ(a.status, 201) << a.body.dump();
  EXPECT_EQ(a.body["credit_note"]["total_amount"], "2500.00");
  EXPECT_EQ(a.body["net_due"], "0.00");
  auto fresh = s.get("/api/v1/pos/sales/" + a.body["sale"]["id"].get<std::string>()).body;
  // The new article is on a sale of its own, still a draft, which takes over the customer of the
  // invoice.
  EXPECT_EQ(fresh["status"], "draft");
  EXPECT_EQ(fresh["customer_id"], s.customer_id);
  EXPECT_EQ(fresh["total_amount"], "1000.00");
  EXPECT_EQ(std::stod(s.stock_of(s.soap)) - soap_stock, 1);
  const auto doc = s.document(id);
  // The invoice keeps its paid status; the return shows on its line.
  EXPECT_EQ(doc["items"][0]["returned_qty"], 1);
  EXPECT_EQ(doc["status"], "paid");
}

// Builds three documents in different states, then compares each entry of the list with the same
// sale read from the register.
TEST(InvoicingActionsHttp, TheListShowsEachDocumentAsTheRegisterReadsItsSale) {
  Shop s;
  const auto other = s.customer("Mamadou Sylla", "620500002", "100000");
  const auto proforma = s.make({{{"variant_id", s.water}, {"quantity", "3"}},
                                {{"label", "Transport"}, {"quantity", "1"}, {"unit_price", "5000"}}},
                               {{"customer_id", s.customer_id}});
  const auto credit = s.make({{{"variant_id", s.rice}, {"quantity", "1.5"}}},
                             {{"mode", "invoice"},
                              {"customer_id", other},
                              {"on_credit", true},
                              {"payments", {{{"method", "orange_money"}, {"amount", "5000"}}}},
                              {"delivered", false}});
  const auto exchanged = s.invoice({{{"variant_id", s.soap}, {"quantity", "2"}}}, "5000", true);
  // Hands over 0.5 of the 1.5 kg, which gives the 33 % expected below: 33.3 rounded down.
  ASSERT_EQ(s.deliver(credit, {{"lines", json::array({line(s.line_of(credit, s.rice), "0.5")})}}).status, 204);
  ASSERT_EQ(s.post("/api/v1/pos/sales/" + exchanged + "/exchange",
                   {{"return_lines", json::array({line(s.line_of(exchanged, s.soap), "1")})},
                    {"new_items", {{{"variant_id", s.water}, {"quantity", "1"}}}}})
                .status,
            201);
  const auto listed = s.get(kDocs).body;
  // The exchange above opened one more sale, a draft, and the list still holds the three
  // documents.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["id"], exchanged);  // newest first
  EXPECT_EQ(listed[2]["id"], proforma);
  for (const auto& doc : listed) {
    const auto sale = s.get("/api/v1/pos/sales/" + doc["id"].get<std::string>()).body;
    // Goes through the fields of the sale, not those of the document: the list may carry more, but
    // what both have must be equal.
    for (const auto& [key, value] : sale.items()) EXPECT_EQ(doc[key], value) << doc["id"] << " " << key;
  }
  // Index 1 is the credit invoice, the second one made: 5000 paid on a larger total.
  EXPECT_EQ(listed[1]["payment_state"], "partial");
  EXPECT_EQ(listed[1]["delivery_pct"], 33);
  EXPECT_EQ(listed[0]["has_returns"], true);
}

}  // namespace
}  // namespace zelko::test
