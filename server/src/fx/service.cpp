/*
 * Turns foreign-exchange requests into checked inputs, books them, and builds the JSON views read
 * back from the books. The read_* functions look at a body and stop at the first bad field; the
 * writing functions check what depends on the database, do the arithmetic of fx/rules.hpp, post to
 * treasury and then store the result. Two running states are kept apart: a position per currency,
 * moved by deals alone, and an open balance per party, side and currency, moved by charges,
 * take-backs and settlements. Each write loads its state, computes the next one and saves it
 * whole. No transaction is opened here, so a caller needs one around the writing functions for a
 * late error to undo the earlier writes.
 */
#include "fx/service.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/json.hpp"
#include "core/pdf.hpp"
#include "currency/records.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "stock/service.hpp"
#include "suppliers/records.hpp"
#include "suppliers/service.hpp"
#include "treasury/service.hpp"
#include "treasury/third_parties/records.hpp"
#include "treasury/third_parties/service.hpp"

#include <map>
#include <set>

namespace zelko::fx {

namespace {

constexpr const char* kNotObject = "Le corps de la requête doit être un objet JSON.";

// Gives the same French message twice, as the general error and on the named field, so a form can
// show it beside the input at fault.
Error refusal(const std::string& field, const std::string& message) {
  return Error::invalid(message).field(field, message);
}

std::string now_text() { return iso_utc(now_seconds()); }

// A missing key, a null and an empty string all count as not given, which lets a form send its
// blank inputs. The `contains` test must stay first: reading a missing key of a const JSON object
// with `[]` is undefined. Text made only of spaces counts as given.
bool given(const nlohmann::json& body, const char* name) {
  return body.contains(name) && !body[name].is_null() && !(body[name].is_string() && body[name] == "");
}

// A foreign currency: three letters, upper-cased, never GNF.
Result<std::string> read_currency(const nlohmann::json& body, const char* field) {
  std::string c;
  // A missing or non-text value leaves `c` empty and goes through the same code check as a
  // mistyped one.
  if (given(body, field) && body[field].is_string()) c = http::trim(body[field].get<std::string>());
  // Upper-casing comes before both checks, so " usd " is read as "USD" and "gnf" is refused just
  // like "GNF".
  for (auto& ch : c)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  if (!suppliers::is_currency_code(c)) return refusal(field, "Code devise de 3 lettres attendu.");
  if (c == "GNF") return refusal(field, "Choisissez une devise étrangère : le GNF n'a pas de taux.");
  return c;
}

// An amount above 0 (in the hundredths of its currency).
Result<Money> read_amount(const nlohmann::json& body, const char* field) {
  BodyReader in(body);
  auto m = in.money(field, true);
  // A malformed amount is reported with the reader's own error; the refusal below covers an absent
  // one and one that is zero or negative.
  if (!in.ok()) return in.error();
  if (!m || !*m || (*m)->cents() <= 0) return refusal(field, "Le montant doit être supérieur à 0.");
  return **m;
}

// A rate: a decimal above 0 with 6 decimals at most.
Result<Rate> read_rate(const nlohmann::json& body, const char* field) {
  std::optional<Rate> r;
  if (given(body, field)) {
    const auto& v = body[field];
    if (v.is_string()) r = suppliers::parse_rate(http::trim(v.get<std::string>()));
    // A JSON number is written back to text, so 8600.5 and "8600.5" go through the same parser and
    // the same limit on decimals. A boolean, an array or an object sets nothing and is refused
    // below.
    if (v.is_number()) r = suppliers::parse_rate(v.dump());
  }
  if (!r || r->micro <= 0) return refusal(field, "Le taux doit être un nombre supérieur à 0 (6 décimales au plus).");
  return *r;
}

// Has three outcomes: an error for an unreadable id, an empty optional when the field is not
// given, or the id. Callers must test the Result first and the optional second.
Result<std::optional<std::int64_t>> read_optional_id(const nlohmann::json& body, const char* field) {
  if (!given(body, field)) return std::optional<std::int64_t>();
  auto id = http::id_field(body, field);
  if (!id) return Error::bad_input("Identifiant invalide.").field(field, "Identifiant invalide.");
  return std::optional<std::int64_t>(*id);
}

// The reader's answer is an optional inside an optional; `value_or` flattens it, so a note that
// was not sent and an empty one need no separate handling by the callers.
Result<std::optional<std::string>> read_note(const nlohmann::json& body) {
  BodyReader in(body);
  auto note = in.text("note", 500);
  if (!in.ok()) return in.error();
  return note.value_or(std::nullopt);
}

Error no_account() { return Error::not_found("Compte de trésorerie introuvable."); }

// An active account, refused in French otherwise.
Result<treasury::AccountRow> active_account(db::Connection& db, std::int64_t id, const char* field) {
  // A missing account gives a not-found error without a field, while an inactive one is refused on
  // `field`, the input through which the caller received the id.
  auto a = treasury::load_account(db, id);
  if (!a) return no_account();
  if (!a->is_active) return refusal(field, "Le compte « " + a->name + " » est inactif.");
  return *a;
}

std::string money_text(Money m, const std::string& currency) { return pdf::amount_text(m, currency); }

std::string party_missing(PartyType type) {
  // There is no default case, so a compiler that warns about unhandled enum values points here
  // when a party type is added. The final return serves only a value outside the enum.
  switch (type) {
    case PartyType::Supplier:
      return "Fournisseur introuvable.";
    case PartyType::Customer:
      return "Client introuvable.";
    case PartyType::ThirdParty:
      return "Tiers introuvable.";
  }
  return {};
}

// The party of the path, which must exist; suppliers only when `suppliers_too`.
Result<std::pair<PartyType, std::int64_t>> path_party(db::Connection& db, const std::string& type_text,
                                                      const std::string& id_text, bool suppliers_too) {
  const auto type = party_type_of(type_text);
  if (!type) return Error::invalid("Type de tiers inconnu : fournisseur, client ou tiers.");
  if (*type == PartyType::Supplier && !suppliers_too)
    return Error::invalid("Un fournisseur se traite depuis sa fiche (facture et règlement en devise).");
  const auto id = http::parse_id(id_text);
  // An id that does not parse and an id that matches no party give the same message, chosen by the
  // party type.
  if (!id || !party_name(db, *type, *id)) return Error::invalid(party_missing(*type));
  return std::pair{*type, *id};
}

// Exactly one of the three party links is filled, by the type in the key, so the treasury entry
// can be traced back to the party whose balance it settles.
treasury::Links links_of(const BalanceKey& key, User user) {
  treasury::Links l;
  l.user_id = user;
  if (key.party_type == PartyType::Supplier) l.supplier_id = key.party_id;
  if (key.party_type == PartyType::Customer) l.customer_id = key.party_id;
  if (key.party_type == PartyType::ThirdParty) l.third_party_id = key.party_id;
  return l;
}

nlohmann::json rate_or_null(const std::optional<Rate>& r) {
  return r ? nlohmann::json(suppliers::rate_text(*r)) : nlohmann::json();
}

// A reference rate of zero or below counts as no rate. The views then show null instead of valuing
// a balance at nothing, which would look like a total gain or loss.
std::optional<Rate> market_rate(db::Connection& db, const std::string& currency) {
  auto r = currency::reference_rate(db, currency);
  if (!r || *r <= 0) return std::nullopt;
  return Rate{*r};
}

}  // namespace

// Checks the form of the body only. That the accounts exist, are active and hold the right
// currency is left to record_deal, which has the database.
Result<DealInput> read_deal(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  DealInput d;
  std::optional<Direction> direction;
  if (given(body, "direction") && body["direction"].is_string())
    direction = direction_of(body["direction"].get<std::string>());
  if (!direction) return refusal("direction", "Choisissez le sens : achat ou vente.");
  d.direction = *direction;
  auto currency = read_currency(body, "currency_code");
  if (!currency) return currency.error();
  d.currency_code = currency.value();
  auto amount = read_amount(body, "fx_amount");
  if (!amount) return amount.error();
  d.fx_amount = amount.value();
  auto rate = read_rate(body, "rate");
  if (!rate) return rate.error();
  d.rate = rate.value();
  // Both accounts are required, so the loop treats an id that was not given as a refusal on its
  // own field; the changer below is optional and may stay empty.
  for (auto [field, target] :
       {std::pair{"gnf_account_id", &d.gnf_account_id}, std::pair{"fx_account_id", &d.fx_account_id}}) {
    auto id = read_optional_id(body, field);
    if (!id) return id.error();
    if (!id.value()) return refusal(field, "Montant, taux, compte GNF et coffre devises sont requis.");
    *target = *id.value();
  }
  auto changer = read_optional_id(body, "third_party_id");
  if (!changer) return changer.error();
  d.third_party_id = changer.value();
  auto note = read_note(body);
  if (!note) return note.error();
  d.note = note.value();
  return d;
}

// A deal swaps GNF for currency between two accounts: one GNF account and one vault in the deal's
// currency. The checks and the new position come first, then the two postings, the deal row and
// the position, so a refusal from the checks leaves no posting behind.
Result<DealRow> record_deal(db::Connection& db, const DealInput& in, User user) {
  auto gnf_account = active_account(db, in.gnf_account_id, "gnf_account_id");
  if (!gnf_account) return gnf_account.error();
  if (gnf_account->currency_code != "GNF")
    return refusal("gnf_account_id", "Le compte « " + gnf_account->name + " » n'est pas en GNF.");
  auto vault = active_account(db, in.fx_account_id, "fx_account_id");
  if (!vault) return vault.error();
  if (vault->kind != treasury::AccountKind::FxVault)
    return refusal("fx_account_id", "Le compte « " + vault->name + " » n'est pas un coffre devises.");
  if (vault->currency_code != in.currency_code)
    return refusal("fx_account_id", "Le coffre « " + vault->name + " » est en " + vault->currency_code + ", pas en " +
                                        in.currency_code + ".");
  if (in.third_party_id) {
    auto changer = treasury::load_party(db, *in.third_party_id);
    if (!changer) return Error::not_found("Tiers introuvable.");
    if (changer->fields.kind != treasury::PartyKind::MoneyChanger)
      return refusal("third_party_id", "« " + changer->fields.name + " » n'est pas un cambiste.");
  }
  // A sale is limited by what the vault holds, not by the position. The two can differ, since
  // settle_balance may move currency through a vault without touching the position.
  if (in.direction == Direction::Sell && vault->current_balance < in.fx_amount)
    return refusal("fx_amount",
                   "Le coffre ne contient que " + money_text(vault->current_balance, vault->currency_code) + ".");
  auto gnf = gnf_value(in.fx_amount, in.rate);
  if (!gnf) return gnf.error();
  // A very small deal can round to nothing: 0.01 unit at a rate of 0.4 is 0.4 hundredth of a
  // franc, which rounds to 0 and is refused. The GNF side would otherwise be posted with no
  // amount.
  if (gnf->cents() <= 0) return refusal("fx_amount", "La contre-valeur en GNF doit être supérieure à 0.");

  // The first deal in a currency finds no stored position and starts from an empty one.
  auto position = load_position(db, in.currency_code).value_or(Position{});
  // For example, holding 100.00 at 8,600 and buying 100.00 at 8,800 gives 200.00 at an average of
  // 8,700. Selling 50.00 of them at 8,900 then realises 200 × 50 = 10,000 GNF and leaves 150.00 at
  // the same 8,700.
  auto after = in.direction == Direction::Buy ? after_buy(position, in.fx_amount, in.rate, gnf.value())
                                              : after_sell(position, in.fx_amount, in.rate, gnf.value());
  if (!after) return after.error();

  DealRow d;
  // The number is drawn once the checks above have passed and before the postings, because both of
  // them and the deal row carry it.
  d.reference = stock::next_number(db, "CH");
  d.deal_date = treasury::today();
  d.direction = in.direction;
  d.currency_code = in.currency_code;
  d.fx_amount = in.fx_amount;
  d.rate = in.rate;
  d.gnf_amount = gnf.value();
  d.gnf_account_id = gnf_account->id;
  d.fx_account_id = vault->id;
  d.third_party_id = in.third_party_id;
  d.note = in.note;
  d.user_id = user;
  d.created_at = now_text();

  const bool buy = in.direction == Direction::Buy;
  const std::string label = std::string(buy ? "Achat " : "Vente ") + money_text(in.fx_amount, in.currency_code) +
                            " à " + suppliers::rate_text(in.rate);
  treasury::Posting gnf_side;
  gnf_side.account_id = gnf_account->id;
  // Buying currency pays francs out and brings units into the vault; selling does the reverse. The
  // two sides must always have opposite directions.
  gnf_side.direction = buy ? treasury::Direction::Out : treasury::Direction::In;
  gnf_side.amount = gnf.value();
  gnf_side.piece = treasury::PieceType::FxDeal;
  gnf_side.note = in.note.value_or(label);
  gnf_side.reference = d.reference;
  gnf_side.links.third_party_id = in.third_party_id;
  gnf_side.links.user_id = user;
  // The vault side starts as a copy so that both postings share piece, note, reference and links.
  // Anything common has to be set before this line; only the account, the direction and the
  // amount, here in units of the currency, are replaced.
  treasury::Posting fx_side = gnf_side;
  fx_side.account_id = vault->id;
  fx_side.direction = buy ? treasury::Direction::In : treasury::Direction::Out;
  fx_side.amount = in.fx_amount;
  for (const auto* p : {&gnf_side, &fx_side})
    if (auto posted = treasury::post(db, *p); !posted) return posted.error();
  d.id = insert_deal(db, d);
  save_position(db, in.currency_code, after.value());
  return d;
}

// Opens or enlarges a balance. The entry stores the balances as they stand after it, and the same
// two figures are then saved as the current balance, so the latest entry and the stored balance
// agree.
Result<EntryRow> charge(db::Connection& db, const ChargeInput& c, User user) {
  if (c.fx_amount.cents() <= 0) return refusal("fx_amount", "Le montant doit être supérieur à 0.");
  if (c.rate.micro <= 0) return refusal("rate", "Le taux doit être un nombre supérieur à 0 (6 décimales au plus).");
  Money book;
  // A caller that already knows the GNF book value passes it, and it is taken as it is; otherwise
  // the value is amount × rate. A charge of 100.00 at 8,600 without a book adds 860,000.00 GNF.
  if (c.book) {
    book = *c.book;
  } else {
    auto v = gnf_value(c.fx_amount, c.rate);
    if (!v) return v.error();
    book = v.value();
  }
  auto balance = load_balance(db, c.key);
  auto fx = balance.fx_balance.plus(c.fx_amount);
  auto total = balance.book_gnf.plus(book);
  if (!fx || !total) return money_overflow();
  EntryRow e;
  e.key = c.key;
  e.kind = EntryKind::Charge;
  e.entry_date = c.date.value_or(treasury::today());
  e.fx_amount = c.fx_amount;
  e.rate = c.rate;
  e.gnf_value = book;
  e.balance_fx = fx.value();
  e.book_after = total.value();
  e.note = c.note;
  e.user_id = user;
  e.created_at = now_text();
  e.id = insert_entry(db, e);
  save_balance(db, c.key, fx.value(), total.value());
  return e;
}

// Reverses an earlier charge by adding a second one with negative amounts, so the history keeps
// both. `fx_amount` and `book` are passed as positive figures and negated here.
Status take_back(db::Connection& db, const BalanceKey& key, Money fx_amount, Money book,
                 const std::optional<std::string>& note) {
  auto balance = load_balance(db, key);
  // Settlements may have used up part of the charge since it was made: of 100.00 charged, with
  // 60.00 settled and nothing else open, 40.00 remains and taking back 100.00 is refused.
  if (balance.fx_balance < fx_amount) return Error::conflict("Le solde en devise ne contient plus ce montant.");
  auto fx = balance.fx_balance.minus(fx_amount);
  auto total = balance.book_gnf.minus(book);
  auto minus_fx = fx_amount.negated(), minus_book = book.negated();
  if (!fx || !total || !minus_fx || !minus_book) return money_overflow();
  EntryRow e;
  e.key = key;
  e.kind = EntryKind::Charge;
  e.entry_date = treasury::today();
  e.fx_amount = minus_fx.value();
  // The rate is worked back from the book value and the amount before they are negated, so it
  // stays positive: 860,000.00 GNF over 100.00 units gives 8,600.
  e.rate = average_rate(book, fx_amount);
  e.gnf_value = minus_book.value();
  e.balance_fx = fx.value();
  e.book_after = total.value();
  e.note = note;
  e.created_at = now_text();
  insert_entry(db, e);
  save_balance(db, key, fx.value(), total.value());
  return ok_status();
}

// Lowers an open balance, works out the exchange gain or loss and, when an account is named, moves
// the money too. Without an account only the balance and its entry change, and no ledger entry is
// linked.
Result<EntryRow> settle_balance(db::Connection& db, const SettleInput& s, User user) {
  auto balance = load_balance(db, s.key);
  if (balance.fx_balance.cents() <= 0)
    return Error::invalid(std::string("Aucun solde ouvert en ") + s.key.currency_code + " de ce côté pour ce tiers.");
  // With a payable of 100.00 booked at 860,000.00 GNF, settling 40.00 at 8,700 releases
  // 344,000.00, is worth 348,000.00 and so loses 4,000 GNF.
  auto done = settle(s.key.side, s.fx_amount, balance.fx_balance, balance.book_gnf, s.rate);
  if (!done) {
    Error e = done.error();
    // The rules return a message without a field. The amount is blamed when it is not above 0 or
    // exceeds the balance; the remaining refusals are put on the rate.
    return refusal(s.fx_amount.cents() <= 0 || s.fx_amount > balance.fx_balance ? "fx_amount" : "rate", e.message);
  }
  std::optional<std::int64_t> ledger_id;
  if (s.account_id) {
    auto account = active_account(db, *s.account_id, "account_id");
    if (!account) return account.error();
    const bool in_currency = account->currency_code == s.key.currency_code;
    if (!in_currency && account->currency_code != "GNF")
      return refusal("account_id", "Le compte « " + account->name + " » est en " + account->currency_code +
                                       " : choisissez un compte en " + s.key.currency_code + " ou en GNF.");
    treasury::Posting p;
    p.account_id = account->id;
    p.direction = s.key.side == Side::Payable ? treasury::Direction::Out : treasury::Direction::In;
    // The posting is in the account's own currency: 100.00 EUR settled at 9,300 moves 100.00 on a
    // EUR account but 930,000.00 on a GNF one. Accounts in a third currency were refused above, as
    // no rate here would convert to them.
    p.amount = in_currency ? s.fx_amount : done->value;
    p.piece = s.key.party_type == PartyType::Supplier ? treasury::PieceType::SupplierPayment
                                                      : treasury::PieceType::ThirdPartySettlement;
    p.note = s.note.value_or((s.key.side == Side::Payable ? "Règlement " : "Encaissement ") +
                             money_text(s.fx_amount, s.key.currency_code) + " — " +
                             party_name(db, s.key.party_type, s.key.party_id).value_or(""));
    p.links = links_of(s.key, user);
    auto posted = treasury::post(db, p);
    if (!posted) return posted.error();
    // The posting comes before the entry because the entry stores the ledger id.
    ledger_id = posted.value();
  }
  auto fx = balance.fx_balance.minus(s.fx_amount);
  // What leaves the book is the released part, not the value at today's rate; the difference is
  // the gain or loss. Settling the full balance releases the full book, so both reach zero
  // together and no rounding remainder stays behind.
  auto book = balance.book_gnf.minus(done->released);
  if (!fx || !book) return money_overflow();
  EntryRow e;
  e.key = s.key;
  e.kind = EntryKind::Settlement;
  e.entry_date = treasury::today();
  e.fx_amount = s.fx_amount;
  e.rate = s.rate;
  e.gnf_value = done->value;
  e.book_released = done->released;
  e.gain_loss = done->gain_loss;
  e.balance_fx = fx.value();
  e.book_after = book.value();
  e.account_id = s.account_id;
  e.ledger_entry_id = ledger_id;
  e.note = s.note;
  e.user_id = user;
  e.created_at = now_text();
  e.id = insert_entry(db, e);
  save_balance(db, s.key, fx.value(), book.value());
  return e;
}

namespace {

Result<Side> read_side(const nlohmann::json& body) {
  std::optional<Side> side;
  if (given(body, "side") && body["side"].is_string()) side = side_of(body["side"].get<std::string>());
  if (!side) return refusal("side", "Choisissez la nature : dette ou créance.");
  return *side;
}

}  // namespace

namespace {

// What a charge and a settlement both give: the party's balance, the amount, the rate and the note.
struct BalanceBody {
  BalanceKey key;
  Money fx_amount;
  Rate rate;
  std::optional<std::string> note;
};

// The party in the path is checked before the body's fields. Suppliers are refused on this route,
// so read_charge and read_settle cannot produce a supplier key.
Result<BalanceBody> read_balance_body(db::Connection& db, const std::string& party_type, const std::string& party_id,
                                      const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  auto party = path_party(db, party_type, party_id, false);
  if (!party) return party.error();
  auto side = read_side(body);
  if (!side) return side.error();
  auto currency = read_currency(body, "currency_code");
  if (!currency) return currency.error();
  auto amount = read_amount(body, "fx_amount");
  if (!amount) return amount.error();
  auto rate = read_rate(body, "rate");
  if (!rate) return rate.error();
  auto note = read_note(body);
  if (!note) return note.error();
  return BalanceBody{
      {party->first, party->second, side.value(), currency.value()}, amount.value(), rate.value(), note.value()};
}

}  // namespace

// Leaves the book value and the date unset, so charge() values the entry at amount × rate and
// dates it today.
Result<ChargeInput> read_charge(db::Connection& db, const std::string& party_type, const std::string& party_id,
                                const nlohmann::json& body) {
  auto b = read_balance_body(db, party_type, party_id, body);
  if (!b) return b.error();
  ChargeInput c;
  c.key = b->key;
  c.fx_amount = b->fx_amount;
  c.rate = b->rate;
  c.note = b->note;
  return c;
}

// The account is optional and only its id is read here; settle_balance checks that it is active
// and in a usable currency.
Result<SettleInput> read_settle(db::Connection& db, const std::string& party_type, const std::string& party_id,
                                const nlohmann::json& body) {
  auto b = read_balance_body(db, party_type, party_id, body);
  if (!b) return b.error();
  auto account = read_optional_id(body, "account_id");
  if (!account) return account.error();
  return SettleInput{b->key, b->fx_amount, b->rate, account.value(), b->note};
}

Result<SupplierPaymentInput> read_supplier_payment(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input(kNotObject);
  SupplierPaymentInput in;
  for (auto [field, target, missing] :
       {std::tuple{"supplier_id", &in.supplier_id, "Choisissez le fournisseur."},
        std::tuple{"third_party_id", &in.third_party_id, "Choisissez le tiers qui règle le fournisseur."}}) {
    auto id = read_optional_id(body, field);
    if (!id) return id.error();
    if (!id.value()) return refusal(field, missing);
    *target = *id.value();
  }
  auto currency = read_currency(body, "currency_code");
  if (!currency) return currency.error();
  in.currency_code = currency.value();
  auto amount = read_amount(body, "fx_amount");
  if (!amount) return amount.error();
  in.fx_amount = amount.value();
  auto rate = read_rate(body, "rate");
  if (!rate) return rate.error();
  in.rate = rate.value();
  auto account = read_optional_id(body, "reimburse_account_id");
  if (!account) return account.error();
  in.reimburse_account_id = account.value();
  // An amount left from an account chosen earlier and then cleared moves nothing.
  if (in.reimburse_account_id && given(body, "reimburse_amount")) {
    auto reimbursed = read_amount(body, "reimburse_amount");
    if (!reimbursed) return reimbursed.error();
    in.reimburse_amount = reimbursed.value();
  }
  return in;
}

Result<SupplierPaymentDone> pay_supplier_through(db::Connection& db, const SupplierPaymentInput& in, User user) {
  const auto supplier = suppliers::load_supplier(db, in.supplier_id);
  if (!supplier) return Error::not_found("Fournisseur introuvable.");
  const auto party = treasury::load_party(db, in.third_party_id);
  if (!party) return Error::not_found("Tiers introuvable.");
  if (!party->fields.is_active)
    return refusal("third_party_id", "Le tiers « " + party->fields.name + " » est inactif.");
  auto gnf = gnf_value(in.fx_amount, in.rate);
  if (!gnf) return gnf.error();
  // The reimbursement account is checked before anything is written, although it is used last, so
  // a wrong choice does not come to light after the payment is booked.
  std::optional<treasury::AccountRow> account;
  if (in.reimburse_account_id) {
    auto a = active_account(db, *in.reimburse_account_id, "reimburse_account_id");
    if (!a) return a.error();
    if (a->currency_code != "GNF")
      return refusal("reimburse_account_id", "Le remboursement se fait depuis un compte en GNF.");
    account = a.value();
  }

  // Purchasing's own payment: it settles the supplier's payable in the currency.
  const nlohmann::json payment = {{"amount", gnf->to_string()},
                                  {"method", "other"},
                                  {"fx_currency", in.currency_code},
                                  {"fx_amount", in.fx_amount.to_string()},
                                  {"fx_rate", suppliers::rate_text(in.rate)},
                                  {"note", "Réglé par " + party->fields.name},
                                  {"idempotency_key", "fx-" + crypto::random_hex(16)}};
  // The payment carries a new random idempotency key on each call, so two calls with the same
  // input never share one.
  auto paid = suppliers::pay_supplier(db, in.supplier_id, payment, user);
  if (!paid) return paid.error();
  const auto recorded = suppliers::load_payment(db, paid.value());

  const std::string what = "Règlement fournisseur " + supplier->name + " (" +
                           money_text(in.fx_amount, in.currency_code) + " à " + suppliers::rate_text(in.rate) + ")";
  treasury::PartyEntryInput owed;
  owed.type = treasury::EntryType::Settlement;
  owed.amount = gnf.value();
  // A negative change means the company owes the third party more. The amount itself stays
  // positive and only the change carries the sign.
  auto minus = gnf->negated();
  if (!minus) return minus.error();
  owed.change = minus.value();
  owed.fx_currency = in.currency_code;
  owed.fx_amount = in.fx_amount;
  owed.fx_rate = in.rate.micro;
  owed.note = what;
  auto after = treasury::record_party_entry(db, party->id, owed, user);
  if (!after) return after.error();

  if (account) {
    // When no amount was given, the full GNF value is reimbursed, which brings the two changes of
    // this call to zero.
    const Money reimbursed = in.reimburse_amount.value_or(gnf.value());
    treasury::Posting p;
    p.account_id = account->id;
    p.direction = treasury::Direction::Out;
    p.amount = reimbursed;
    p.piece = treasury::PieceType::ThirdPartyMovement;
    p.note = "Remboursement " + party->fields.name + " — " + supplier->name;
    p.links.third_party_id = party->id;
    p.links.user_id = user;
    auto posted = treasury::post(db, p);
    if (!posted) return posted.error();
    treasury::PartyEntryInput back;
    back.type = treasury::EntryType::Charge;
    back.amount = reimbursed;
    // Paying the third party raises its balance again, hence the positive change. The treasury
    // posting is made first because this entry stores its ledger id.
    back.change = reimbursed;
    back.cash_direction = treasury::Direction::Out;
    back.ledger_entry_id = posted.value();
    back.note = p.note;
    after = treasury::record_party_entry(db, party->id, back, user);
    if (!after) return after.error();
  }
  return SupplierPaymentDone{recorded ? recorded->reference : std::string(), gnf.value(), after->balance_after};
}

nlohmann::json positions_json(db::Connection& db) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [currency, p] : all_positions(db)) {
    // A currency whose position is sold out is left out here, though its margin still counts in
    // margin_json.
    if (p.position.cents() <= 0) continue;
    // The value can fail on the amount cap; the row is then kept with a null value, so one
    // oversized position does not hide the list.
    const auto value = gnf_value(p.position, p.avg_buy_rate);
    out.push_back({{"currency_code", currency},
                   {"position", money_json(p.position)},
                   {"avg_buy_rate", suppliers::rate_text(p.avg_buy_rate)},
                   {"gnf_value_at_avg", value ? nlohmann::json(value->to_string()) : nlohmann::json()}});
  }
  return out;
}

// Adds up all currencies before averaging, so the averages are weighted by units dealt whatever
// the currency. MoneyTotal holds the sums.
nlohmann::json margin_json(db::Connection& db) {
  MoneyTotal bought_fx, bought_gnf, sold_fx, sold_gnf, realized;
  for (const auto& [currency, p] : all_positions(db)) {
    bought_fx.add(p.bought_fx);
    bought_gnf.add(p.bought_gnf);
    sold_fx.add(p.sold_fx);
    sold_gnf.add(p.sold_gnf);
    realized.add(p.realized_margin);
  }
  const auto average = [](const MoneyTotal& gnf, const MoneyTotal& fx) -> std::int64_t {
    if (fx.cents() <= 0) return 0;
    // Adding half the divisor rounds to the nearest millionth: 860,000.00 GNF for 100.00 units is
    // (86,000,000 × 1,000,000 + 5,000) ÷ 10,000 = 8,600,000,000 millionths, or 8,600.
    return static_cast<std::int64_t>((gnf.cents() * 1'000'000 + fx.cents() / 2) / fx.cents());
  };
  const auto buy = average(bought_gnf, bought_fx), sell = average(sold_gnf, sold_fx);
  // The spread is below 0 when the average sale is under the average purchase, for example 8,500 −
  // 8,600 = −100. The sign is written separately so that rate_text receives a positive rate.
  const auto signed_rate = [](std::int64_t micro) {
    return micro < 0 ? "-" + suppliers::rate_text(Rate{-micro}) : suppliers::rate_text(Rate{micro});
  };
  return {{"avg_buy_rate", signed_rate(buy)},
          {"avg_sell_rate", signed_rate(sell)},
          {"spread", signed_rate(sell - buy)},
          {"realized_margin", realized.to_string()}};
}

nlohmann::json parties_json(db::Connection& db, std::optional<PartyType> type) {
  nlohmann::json out = nlohmann::json::array();
  // Each currency's rate is looked up once per call. An absent rate is remembered too, as an empty
  // optional, so it is not searched again for the next balance.
  std::map<std::string, std::optional<Rate>> markets;
  for (const auto& b : open_balances(db, type)) {
    auto [at, fresh] = markets.try_emplace(b.key.currency_code);
    if (fresh) at->second = market_rate(db, b.key.currency_code);
    const auto& market = at->second;
    // Stays empty, and is shown as null, when there is no market rate or the valuation fails,
    // which keeps an unknown difference apart from a difference of 0.
    std::optional<Money> latent;
    if (market)
      if (auto u = unrealized(b.key.side, b.fx_balance, b.book_gnf, *market)) latent = u.value();
    out.push_back({{"party_type", code(b.key.party_type)},
                   {"party_id", std::to_string(b.key.party_id)},
                   {"party_name", b.party_name},
                   {"side", code(b.key.side)},
                   {"currency_code", b.key.currency_code},
                   {"fx_balance", money_json(b.fx_balance)},
                   {"avg_rate", rate_or_null(average_rate(b.book_gnf, b.fx_balance))},
                   {"market_rate", rate_or_null(market)},
                   {"book_gnf", money_json(b.book_gnf)},
                   {"unrealized_gnf", money_or_null(latent)}});
  }
  return out;
}

// A currency gets a row if it has a foreign vault, a position above 0 or an open balance. The
// position only brings the row into being: the units counted come from the vault balances, so
// nothing is added twice.
nlohmann::json exposure_json(db::Connection& db) {
  struct Row {
    MoneyTotal vault, receivable, payable, latent;
    // One balance that cannot be valued turns the currency's latent total into null, since a
    // partial sum would pass for the whole. A currency without open balances keeps a known total
    // of 0.
    bool latent_known = true;
  };
  std::map<std::string, Row> rows;
  for (const auto& a : treasury::all_accounts(db))
    if (a.kind == treasury::AccountKind::FxVault && a.currency_code != "GNF")
      rows[a.currency_code].vault.add(a.current_balance);
  for (const auto& [currency, p] : all_positions(db))
    if (p.position.cents() > 0) rows[currency];
  std::map<std::string, std::optional<Rate>> markets;
  for (const auto& b : open_balances(db, std::nullopt)) {
    auto& row = rows[b.key.currency_code];
    (b.key.side == Side::Payable ? row.payable : row.receivable).add(b.fx_balance);
    auto [at, fresh] = markets.try_emplace(b.key.currency_code);
    if (fresh) at->second = market_rate(db, b.key.currency_code);
    // Without a market rate an empty error stands in for the valuation, so both failures take the
    // same branch below; its message is not shown.
    auto u =
        at->second ? unrealized(b.key.side, b.fx_balance, b.book_gnf, *at->second) : Result<Money>(Error::invalid(""));
    if (u)
      row.latent.add(u.value());
    else
      row.latent_known = false;
  }
  nlohmann::json currencies = nlohmann::json::array();
  for (const auto& [currency, row] : rows) {
    // The rate is asked for again because `markets` covers only currencies with open balances,
    // while a row may come from a vault or a position alone.
    const auto market = market_rate(db, currency);
    MoneyTotal net = row.vault;
    // What the company holds plus what it is owed, less what it owes: 500.00 in the vault, 200.00
    // receivable and 900.00 payable give a net of −200.00.
    net.add(row.receivable).subtract(row.payable);
    currencies.push_back(
        {{"currency_code", currency},
         {"market_rate", rate_or_null(market)},
         {"vault_fx", row.vault.to_string()},
         {"receivable_fx", row.receivable.to_string()},
         {"payable_fx", row.payable.to_string()},
         {"net_fx", net.to_string()},
         {"unrealized_gnf", row.latent_known ? nlohmann::json(row.latent.to_string()) : nlohmann::json()}});
  }
  return {{"currencies", std::move(currencies)}};
}

nlohmann::json realized_json(db::Connection& db) {
  MoneyTotal total;
  std::map<std::string, MoneyTotal> by_currency;
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& e : settlements(db)) {
    // A settlement stored without a gain or loss counts as 0 and still appears among the rows.
    // Gains are in GNF whatever the settled currency, so they can be added across currencies.
    const Money gain = e.gain_loss.value_or(Money());
    total.add(gain);
    by_currency[e.key.currency_code].add(gain);
    rows.push_back({{"id", std::to_string(e.id)},
                    {"entry_date", e.entry_date},
                    {"party_name", e.party_name},
                    {"party_type", code(e.key.party_type)},
                    {"fx_amount", money_json(e.fx_amount)},
                    {"currency_code", e.key.currency_code},
                    {"rate", suppliers::rate_text(e.rate)},
                    {"book_gnf", money_json(e.book_released.value_or(Money()))},
                    {"gnf_value", money_json(e.gnf_value)},
                    {"gain_loss_gnf", money_json(gain)}});
  }
  nlohmann::json per = nlohmann::json::array();
  for (const auto& [currency, sum] : by_currency)
    per.push_back({{"currency_code", currency}, {"gain_loss_gnf", sum.to_string()}});
  return {{"total_gnf", total.to_string()}, {"by_currency", std::move(per)}, {"rows", std::move(rows)}};
}

// Unlike the charge and settlement routes, this one accepts suppliers, since it only reads.
Result<nlohmann::json> statement_json(db::Connection& db, const std::string& party_type, const std::string& party_id,
                                      const std::optional<std::string>& currency) {
  auto party = path_party(db, party_type, party_id, true);
  if (!party) return party.error();
  // The query's currency is wrapped in a small JSON object to go through the same trimming,
  // upper-casing and refusals as a body's. A missing one becomes an empty string and counts as not
  // given. The local `code` hides the code() functions for the rest of this function.
  auto code = read_currency(nlohmann::json{{"currency_code", currency.value_or("")}}, "currency_code");
  if (!code) return code.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : statement(db, party->first, party->second, code.value())) out.push_back(statement_row_json(e));
  return out;
}

}  // namespace zelko::fx
