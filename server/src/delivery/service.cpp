/*
 * Moves a home delivery through its states and keeps the sale's delivered quantities and the stock
 * in step with it. Creation checks the requested lines against what is left on the sale and stores
 * them without moving goods. Dispatch takes the goods out, and failure puts them back and lowers
 * the delivered quantities again. Each later step passes through in_state, which refuses a
 * delivery in the wrong state, and writes only after that check. The remaining functions look up a
 * delivery and render it as JSON or as an A4 note.
 */
#include "delivery/service.hpp"

#include "core/json.hpp"
#include "core/pdf.hpp"
#include "distribution/records.hpp"
#include "distribution/rules.hpp"
#include "http/body.hpp"
#include "payroll/service.hpp"
#include "pos/items/service.hpp"
#include "pos/payments/service.hpp"
#include "pos/records.hpp"
#include "pos/sales/service.hpp"
#include "stock/records.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace zelko::delivery {

namespace {

// Puts the same sentence in the general message and on the field, so a form can show it beside the
// input at fault.
Error refused(const std::string& field, const std::string& message) {
  return Error::invalid(message).field(field, message);
}

constexpr const char* kPaidSaleFee = "Vente déjà encaissée : les frais de livraison ne peuvent pas être ajoutés.";

// An absent field and a blank one both give the missing sentence. The label is only used to word
// the problem found in a text that is present.
Result<std::string> required_text(const nlohmann::json& body, const char* field, std::size_t max,
                                  const std::string& label, const std::string& missing) {
  const auto text = http::trimmed_field(body, field);
  if (!text || text->empty()) return refused(field, missing);
  if (auto p = http::text_problem(*text, max, label, http::lines_of(field))) return refused(field, *p);
  return *text;
}

// A paid sale, or a web-shop order still open.
bool deliverable(const pos::SaleRow& sale) {
  return sale.status == pos::SaleStatus::Paid ||
         (sale.channel == pos::SaleChannel::Online && pos::is_open(sale.status));
}

// Guards every state change: a missing delivery is not found, and one in a state outside the
// allowed list is a conflict worded by the caller. The row returned is a copy taken before the
// change, so its status is the old one even after set_status.
Result<DeliveryRow> in_state(db::Connection& db, std::int64_t id, std::initializer_list<HomeStatus> allowed,
                             const std::string& refusal) {
  auto d = load_delivery(db, id);
  if (!d) return Error::not_found("Livraison introuvable.");
  if (std::find(allowed.begin(), allowed.end(), d->status) == allowed.end()) return Error::conflict(refusal);
  return *d;
}

}  // namespace

// Checks the sale, the recipient, the fee and then the lines, and stops at the first problem. Only
// when all have passed does it insert anything.
Result<std::int64_t> create(db::Connection& db, const nlohmann::json& body, std::optional<std::int64_t> user,
                            const std::string& now) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  const auto sale_id = http::id_field(body, "sale_id");
  if (!sale_id) return refused("sale_id", "Choisissez la vente à livrer.");
  auto sale = pos::load_sale(db, *sale_id);
  if (!sale) return refused("sale_id", "Vente introuvable.");
  if (!deliverable(sale.value()))
    return refused("sale_id", "Seule une vente payée ou une commande en ligne ouverte se livre à domicile.");
  DeliveryRow d;
  d.sale_id = sale->id;
  d.created_at = now;
  auto name =
      required_text(body, "recipient_name", 200, "Le nom du destinataire", "Le nom du destinataire est obligatoire.");
  if (!name) return name.error();
  auto phone =
      required_text(body, "recipient_phone", 40, "Le téléphone", "Le téléphone du destinataire est obligatoire.");
  if (!phone) return phone.error();
  auto address = required_text(body, "address", 500, "L'adresse", "L'adresse de livraison est obligatoire.");
  if (!address) return address.error();
  d.recipient_name = name.value();
  d.recipient_phone = phone.value();
  d.address = address.value();
  if (const auto city = http::trimmed_field(body, "city"); city && !city->empty()) {
    if (auto p = http::text_problem(*city, 120, "La ville")) return refused("city", *p);
    d.city = *city;
  }
  // An absent or null fee leaves the row's default. The key is tested first because reading a
  // missing key from a const JSON object is not allowed.
  if (body.contains("delivery_fee") && !body["delivery_fee"].is_null()) {
    const auto& v = body["delivery_fee"];
    // A fee sent as a string is trimmed before parsing; any other JSON value goes to money_value
    // as it is.
    auto fee = http::money_value(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v,
                                 "Frais de livraison invalides : un montant est attendu.");
    if (!fee) return Error(fee.error()).field("delivery_fee", fee.error().message);
    if (fee->is_negative()) return refused("delivery_fee", "Les frais de livraison ne peuvent pas être négatifs.");
    d.delivery_fee = fee.value();
  }
  // The fee would become a new line on the sale, which a paid sale cannot take. A fee of zero
  // passes, since it adds no line.
  if (d.delivery_fee.cents() > 0 && sale->status == pos::SaleStatus::Paid) return refused("delivery_fee", kPaidSaleFee);

  if (!body.contains("lines") || !body["lines"].is_array() || body["lines"].empty())
    return refused("lines", "Choisissez au moins un article à livrer.");
  // Read once before the loop. This delivery is not inserted yet, so its own lines cannot count
  // against themselves.
  const auto items = pos::load_items(db, sale->id);
  const auto held = held_by_open(db, sale->id);
  std::vector<std::pair<std::int64_t, Quantity>> lines;
  // Each line is compared with the remaining quantity on its own. With 2 left, two lines of 2 for
  // the same item would each pass and together ask for 4. Dispatch also keys quantities by sale
  // item, where a second line would overwrite the first.
  std::set<std::int64_t> seen;
  for (const auto& l : body["lines"]) {
    if (!l.is_object()) return refused("lines", "Ligne invalide.");
    const auto item_id = http::id_field(l, "sale_item_id");
    // A missing or unreadable id ends up at items.end() and gets the same refusal as an id from
    // another sale.
    const auto item =
        item_id ? std::find_if(items.begin(), items.end(), [&](const pos::ItemRow& i) { return i.id == *item_id; })
                : items.end();
    // The end test must come first, as the other two read the item. Miscellaneous lines and lines
    // without a variant have no stock to carry out.
    if (item == items.end() || item->is_misc || !item->variant_id)
      return refused("lines", "Article introuvable sur cette vente.");
    if (!seen.insert(item->id).second) return refused("lines", "Un article ne figure qu'une fois.");
    // A missing quantity becomes JSON null, which quantity_value then judges like any other input.
    const auto& qv = l.contains("quantity") ? l["quantity"] : nlohmann::json();
    auto q = http::quantity_value(qv.is_string() ? nlohmann::json(http::trim(qv.get<std::string>())) : qv,
                                  "Quantité invalide : un nombre avec 3 décimales au plus est attendu.");
    if (!q) return Error(q.error()).field("lines", q.error().message);
    if (q->milli() <= 0) return refused("lines", "« " + item->label + " » : la quantité doit être supérieure à 0.");
    const auto h = held.find(item->id);
    // What is left is the sold quantity minus what was delivered and what other deliveries hold,
    // never below zero. With 5 sold, 2 delivered and 1 held, 2 are left: a request for 2 passes
    // and one for 2.001 is refused.
    const Quantity left =
        item->quantity.less_floor_zero(item->delivered).less_floor_zero(h == held.end() ? Quantity() : h->second);
    if (q.value() > left)
      return refused("lines", "« " + item->label + " » : la quantité dépasse ce qui reste à livrer (" +
                                  distribution::quantity_text(left) + ").");
    lines.emplace_back(item->id, q.value());
  }
  // Runs after the whole loop, so a refusal on the last line leaves no delivery behind with only
  // some of its goods.
  d.id = insert_delivery(db, d, user);
  for (const auto& [item, q] : lines) insert_line(db, d.id, item, q);
  if (d.delivery_fee.cents() > 0) {
    // An open web order bills the fee as a line of its own.
    pos::MiscLineInput fee;
    fee.label = "Frais de livraison";
    // One unit at the full fee, so the line's total equals the fee.
    fee.quantity = Quantity::from_units(1);
    fee.unit_price = d.delivery_fee;
    if (auto s = pos::add_misc_line(db, sale->id, fee); !s) return s.error();
  }
  return d.id;
}

// Assigned is allowed as well as Pending, so a courier can be replaced until the goods leave.
Status assign(db::Connection& db, std::int64_t id, const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto d = in_state(db, id, {HomeStatus::Pending, HomeStatus::Assigned}, "Cette livraison ne peut plus être assignée.");
  if (!d) return d.error();
  const auto employee_id = http::id_field(body, "employee_id");
  // A missing id and an unknown employee both end as nullopt and share one refusal with an
  // inactive employee.
  const auto employee = employee_id ? distribution::load_employee(db, *employee_id) : std::nullopt;
  if (!employee || !employee->is_active) return refused("employee_id", "Employé introuvable ou inactif.");
  set_employee(db, d->id, employee->id);
  set_status(db, d->id, HomeStatus::Assigned, "");
  return ok_status();
}

// Loads the sale again, because its status may have changed since the delivery was created. The
// goods go out by one of two paths, and the delivery changes state only if that path succeeded.
Status dispatch(db::Connection& db, std::int64_t id, std::optional<std::int64_t> user, const std::string& now) {
  auto d = in_state(db, id, {HomeStatus::Assigned}, "Seule une livraison assignée part en livraison.");
  if (!d) return d.error();
  auto sale = pos::load_sale(db, d->sale_id);
  if (!sale) return sale.error();
  const auto lines = lines_of(db, d->id);
  if (sale->status == pos::SaleStatus::Paid) {
    // A paid sale hands its goods over as the register does.
    std::map<std::int64_t, Quantity> handed;
    // Assignment keeps one quantity per sale item, which fits because create refuses duplicate
    // items.
    for (const auto& l : lines) handed[l.sale_item_id] = l.quantity;
    if (auto s = pos::hand_over(db, sale->id, handed, user); !s) return s.error();
  } else if (sale->channel == pos::SaleChannel::Online && pos::is_open(sale->status)) {
    // The web order's goods leave now; its fulfilment takes out only the rest.
    const auto items = pos::load_items(db, sale->id);
    // Each line leaves the stock first and is then added to the item's delivered quantity, which
    // lowers what create will accept for later deliveries.
    for (const auto& l : lines) {
      const auto item =
          std::find_if(items.begin(), items.end(), [&](const pos::ItemRow& i) { return i.id == l.sale_item_id; });
      if (item == items.end()) return Error::not_found("Ligne introuvable sur cette vente.");
      if (auto s = pos::stock_out(db, sale.value(), *item, l.quantity, user, now); !s) return s.error();
      pos::add_delivered(db, item->id, l.quantity);
    }
  } else {
    // Reached when the sale is neither paid nor an open web order any more; no goods have moved at
    // this point.
    return Error::conflict("Cette vente ne se livre plus.");
  }
  set_status(db, d->id, HomeStatus::OutForDelivery, now);
  return ok_status();
}

// Closes the delivery and, when it has a courier and the bonus rate is above zero, credits a piece
// bonus. Otherwise the status change is all that happens.
Status delivered(db::Connection& db, std::int64_t id, const std::string& now) {
  auto d = in_state(db, id, {HomeStatus::OutForDelivery}, "Seule une livraison en cours se termine.");
  if (!d) return d.error();
  set_status(db, d->id, HomeStatus::Delivered, now);
  const auto rate = distribution::settings(db).delivery_bonus_rate;
  if (d->employee_id && rate.cents() > 0) {
    // The bonus counts quantities, not lines: lines of 2 and 1.5 give 3.5 pieces. The total can
    // fail to fit a Quantity, and that error is returned.
    QuantityTotal articles;
    for (const auto& l : lines_of(db, d->id)) articles.add(l.quantity);
    auto quantity = articles.quantity();
    if (!quantity) return quantity.error();
    payroll::PieceBonus b;
    b.employee_id = *d->employee_id;
    b.source = payroll::BonusSource::HomeDelivery;
    b.quantity = quantity.value();
    b.rate = rate;
    // Delivery 42 gives the reference LIV-42.
    b.reference = "LIV-" + std::to_string(d->id);
    auto bonus = payroll::add_piece_bonus(db, b, now);
    if (!bonus) return bonus.error();
    // Keeps the bonus id on the delivery, which ties the payroll entry to the trip that earned it.
    set_bonus(db, d->id, bonus.value());
  }
  return ok_status();
}

// Reverses a dispatch. The reason is checked before any goods move, and a blank one is treated as
// none.
Status fail(db::Connection& db, std::int64_t id, const nlohmann::json& body, std::optional<std::int64_t> user,
            const std::string& now) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto d = in_state(db, id, {HomeStatus::OutForDelivery}, "Seule une livraison en cours peut échouer.");
  if (!d) return d.error();
  std::optional<std::string> reason;
  if (const auto r = http::trimmed_field(body, "reason"); r && !r->empty()) {
    if (auto p = http::text_problem(*r, 500, "Le motif", http::lines_of("reason"))) return refused("reason", *p);
    reason = *r;
  }
  auto sale = pos::load_sale(db, d->sale_id);
  if (!sale) return sale.error();
  const auto items = pos::load_items(db, sale->id);
  // The goods come back to the store and may be delivered again.
  for (const auto& l : lines_of(db, d->id)) {
    const auto item =
        std::find_if(items.begin(), items.end(), [&](const pos::ItemRow& i) { return i.id == l.sale_item_id; });
    // Without a variant there is no stock to return to, so the line is passed over.
    if (item == items.end() || !item->variant_id) continue;
    // Lines count packagings while stock counts base units. For 2 packs of 12, 2000 × 12000 / 1000
    // gives 24000 thousandths, or 24 units. The product of two scaled values needs the wide type,
    // and from_wide gives nothing when the result does not fit.
    const auto units =
        Quantity::from_wide(static_cast<WideInt>(l.quantity.milli()) * item->packaging_factor.milli() / 1000);
    if (!units) return Error::invalid("Quantité trop élevée.");
    stock::Movement m;
    m.store_id = sale->store_id;
    m.variant_id = *item->variant_id;
    m.kind = stock::MovementKind::Return;
    m.quantity = *units;
    // The movement refers to the sale, while its details below point to the delivery that failed.
    m.reference = std::to_string(sale->id);
    m.note = "Échec de livraison à domicile";
    m.user_id = user;
    m.created_at = now;
    stock::MovementDetails details;
    details.source_type = "home_delivery";
    details.source_id = d->id;
    if (auto s = stock::move(db, m, details); !s) return s;
    // There is no separate call to lower the delivered quantity, so the negated amount is added: a
    // line of 2 adds -2 and those 2 can be delivered again.
    auto back = Quantity().minus(l.quantity);
    if (!back) return back.error();
    pos::add_delivered(db, item->id, back.value());
  }
  set_failure(db, d->id, reason);
  set_status(db, d->id, HomeStatus::Failed, now);
  return ok_status();
}

// Touches no stock, since goods only leave at dispatch and both allowed states come before it.
Status cancel(db::Connection& db, std::int64_t id, const std::string& now) {
  auto d =
      in_state(db, id, {HomeStatus::Pending, HomeStatus::Assigned}, "Seule une livraison pas encore partie s'annule.");
  if (!d) return d.error();
  set_status(db, d->id, HomeStatus::Cancelled, now);
  return ok_status();
}

// A malformed id and an unknown one give the same not found answer, so callers need no separate
// check of the path text.
Result<DeliveryRow> find_delivery(db::Connection& db, std::string_view id_text) {
  const auto id = http::parse_id(id_text);
  const auto d = id ? load_delivery(db, *id) : std::nullopt;
  if (!d) return Error::not_found("Livraison introuvable.");
  return *d;
}

// Takes the lines from the caller, which lets a listing load them all in one go. Ids are written
// as strings, so a 64-bit value survives clients that read numbers as doubles.
nlohmann::json delivery_json(const DeliveryRow& d, const std::vector<LineRow>& lines) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& l : lines)
    out.push_back({{"sale_item_id", std::to_string(l.sale_item_id)},
                   {"label", l.label},
                   {"quantity", quantity_json(l.quantity)}});
  return {{"id", std::to_string(d.id)},
          {"status", code(d.status)},
          {"employee_id", id_or_null(d.employee_id)},
          {"recipient_name", d.recipient_name},
          {"recipient_phone", d.recipient_phone},
          {"address", d.address},
          {"city", text_or_null(d.city)},
          {"failure_reason", text_or_null(d.failure_reason)},
          {"delivery_fee", money_json(d.delivery_fee)},
          {"sale_id", std::to_string(d.sale_id)},
          {"created_at", d.created_at},
          {"lines", out}};
}

// Draws the sender on the left and the title block on the right, then the recipient, the goods and
// a place to sign. Stored text goes through escape_markup because the lines carry markup of their
// own.
std::string note_pdf(db::Connection& db, const DeliveryRow& d) {
  const auto sale = pos::load_sale(db, d.sale_id);
  // Store 0 is passed when the sale cannot be loaded; the sale number is then left out below.
  const auto header = pos::document_header(db, sale ? sale->store_id : 0);
  const auto lines = lines_of(db, d.id);
  using pdf::escape_markup;
  return pdf::a4("Bon de livraison", [&](cairo_t*, pdf::Page& page) {
    const double left = pdf::kMargin, right = pdf::kA4Width - pdf::kMargin;
    double y = pdf::kMargin;
    y += page.line(left, y, 300, "<b>" + escape_markup(header.business) + "</b>", 14);
    y += page.line(left, y, 300, escape_markup(header.store), 9);
    if (!header.phone.empty()) y += page.line(left, y, 300, "Tél. " + escape_markup(header.phone), 9);
    page.line(right - 240, pdf::kMargin, 240, "<b>BON DE LIVRAISON</b>", 16, 2);
    page.line(right - 240, pdf::kMargin + 22, 240, "Livraison à domicile n° " + std::to_string(d.id), 10, 2);
    page.line(right - 240, pdf::kMargin + 36, 240, "Date : " + escape_markup(pdf::date_text(d.created_at)), 10, 2);
    // The right-hand block sits at fixed offsets and does not move y. The body therefore starts at
    // least 66 below the margin, or 10 below the left block if that is taller.
    y = std::max(y, pdf::kMargin + 56) + 10;
    if (sale) {
      // Prefers the invoice number, then the receipt number, and falls back to the sale id.
      const auto number = sale->invoice_number ? sale->invoice_number : sale->receipt_number;
      y += page.line(left, y, 400, "Vente " + escape_markup(number.value_or(std::to_string(sale->id))), 10);
    }
    y += page.line(left, y, 400, "<b>Destinataire : " + escape_markup(d.recipient_name) + "</b>", 11);
    y += page.line(left, y, 400, "Tél. " + escape_markup(d.recipient_phone), 10);
    y += page.text(left, y, 400, escape_markup(d.address + (d.city ? ", " + *d.city : "")), 10);
    y += 12;
    page.line(left, y, 360, "<b>Article</b>", 9);
    page.line(420, y, right - 420, "<b>Quantité</b>", 9, 2);
    y += 14;
    page.rule(left, right, y);
    y += 4;
    for (const auto& l : lines) {
      page.line(left, y, 360, escape_markup(l.label), 9);
      page.line(420, y, right - 420, escape_markup(distribution::quantity_text(l.quantity)), 9, 2);
      // Fixed step, so both columns of a row stay level.
      y += 14;
    }
    page.rule(left, right, y);
    y += 8;
    if (d.delivery_fee.cents() > 0)
      y += page.line(left, y, right - left, "Frais de livraison : " + pdf::gnf(d.delivery_fee), 10, 2);
    y += 20;
    page.line(left, y, right - left, "Signature du destinataire :", 10);
  });
}

}  // namespace zelko::delivery
