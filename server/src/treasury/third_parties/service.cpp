/*
 * Validates third-party requests and records what moves a party's account. A movement is converted
 * to GNF, turned into a balance change by third_party_outcome, posted to the treasury ledger once
 * or twice, then written as a party entry linked to the first posting. These steps are separate
 * writes on the caller's connection, so they need one transaction that is dropped on error.
 */
#include "treasury/third_parties/service.hpp"

#include "catalogue/records.hpp"
#include "core/clock.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "treasury/service.hpp"

namespace zelko::treasury {

namespace {

Error no_party() { return Error::not_found("Tiers introuvable."); }

// The same text serves as the general message and as the one shown on the field.
Error field_invalid(const char* field, const std::string& text) { return Error::invalid(text).field(field, text); }

// Absent, null and "" all mean no id. A malformed id also answers none but records a refusal, so
// callers must check in.ok() to tell the two apart. The has() test comes first because indexing a
// const JSON object requires the key to exist.
std::optional<std::int64_t> optional_id(BodyReader& in, const nlohmann::json& body, const char* field) {
  if (!in.has(field) || body[field].is_null() || body[field] == "") return std::nullopt;
  auto id = http::id_field(body, field);
  if (!id) in.refuse(field, "Identifiant invalide.");
  return id;
}

}  // namespace

// Refusals gather in the reader, so one reply can report several fields.
Result<PartyFields> read_party_fields(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  PartyFields f;
  std::optional<PartyKind> kind;
  // The type is tested before get_ref, which throws on a value that isn't a string. A missing,
  // mistyped or unknown kind ends in the same refusal.
  if (in.has("kind") && body["kind"].is_string()) kind = party_kind_of(body["kind"].get_ref<const std::string&>());
  if (!kind) in.refuse("kind", "Choisissez la nature du tiers.");
  auto name = in.text("name", 120);
  auto phone = in.text("phone", 40);
  auto address = in.text("address", 300);
  auto account = in.text("mobile_money_account", 60);
  auto note = in.text("note", 500);
  std::optional<bool> active = true;
  if (in.has("is_active")) active = in.boolean("is_active");
  if (!in.ok()) return in.error();
  if (!name || !*name) return field_invalid("name", "Le nom du tiers est obligatoire.");
  f.kind = *kind;
  f.name = **name;
  f.phone = phone.value_or(std::nullopt);
  f.address = address.value_or(std::nullopt);
  f.mobile_money_account = account.value_or(std::nullopt);
  f.note = note.value_or(std::nullopt);
  f.is_active = active.value_or(true);
  return f;
}

// Loads the row back so that the answer includes the columns the insert left to the table.
Result<PartyRow> add_party(db::Connection& db, const PartyFields& fields) {
  const auto id = insert_party(db, fields, iso_utc(now_seconds()));
  return *load_party(db, id);
}

Result<PartyRow> change_party(db::Connection& db, std::int64_t id, const PartyFields& fields) {
  // Without this check an unknown id would update nothing, and the load below would have no row to
  // dereference.
  if (!load_party(db, id)) return no_party();
  update_party(db, id, fields);
  return *load_party(db, id);
}

Result<PartyMovementInput> read_party_movement(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  PartyMovementInput m;
  // A missing, empty, zero or negative amount is refused here. When the key is present but the
  // reader gave nothing, this test stays silent.
  auto amount = in.money("amount");
  if (!in.has("amount") || (amount && (!*amount || !(**amount > Money()))))
    in.refuse("amount", "Le montant doit être supérieur à 0.");
  // The missing-account message is added only while nothing has been refused, so a malformed id
  // doesn't get a second one.
  auto account = optional_id(in, body, "account_id");
  if (!account && in.ok()) in.refuse("account_id", "Choisissez le compte.");
  auto direction = in.choice("direction", {"in", "out"});
  if (!in.has("direction")) in.refuse("direction", "Choisissez le sens du mouvement.");
  auto effect = in.choice("tp_effect", {"settlement", "charge", "adjustment", "none"});
  if (!in.has("tp_effect")) in.refuse("tp_effect", "Choisissez l'effet sur le solde du tiers.");
  if (in.has("settled_in") && !body["settled_in"].is_null() && body["settled_in"] != "") {
    auto how = in.choice("settled_in", {"cash", "bank", "emoney", "goods", "other"});
    if (how) m.settled_in = settled_in_of(*how);
  }
  m.counterpart_account_id = optional_id(in, body, "counterpart_account_id");
  if (in.has("fx_rate") && !body["fx_rate"].is_null() && body["fx_rate"] != "") {
    std::optional<std::int64_t> rate;
    // Only text is accepted: "9000" is parsed, while the JSON number 9000 is refused.
    if (body["fx_rate"].is_string()) rate = parse_rate(http::trim(body["fx_rate"].get<std::string>()));
    if (!rate) in.refuse("fx_rate", "Taux de change invalide : un nombre supérieur à 0 est attendu.");
    m.fx_rate = rate;
  }
  auto date = in.text("entry_date", 10);
  if (date && *date && !is_iso_date(**date)) in.refuse("entry_date", "Date invalide : AAAA-MM-JJ attendu.");
  auto note = in.text("note", 500);
  // The dereferences below rely on this return, since a missing amount, account, direction or
  // effect has been refused by now.
  if (!in.ok()) return in.error();
  m.amount = **amount;
  m.account_id = *account;
  // direction_of and effect_of must know every word accepted by the choices above, because their
  // answers are dereferenced unchecked.
  m.direction = *direction_of(*direction);
  m.effect = *effect_of(*effect);
  m.entry_date = date.value_or(std::nullopt);
  m.note = note.value_or(std::nullopt);
  return m;
}

// The party, counterpart, rate and balance are checked before the first posting. A later refusal,
// such as the second posting failing, comes after the first was written, so the caller must not
// commit on error.
Result<PartyEntryRow> record_party_movement(db::Connection& db, std::int64_t party_id, const PartyMovementInput& m,
                                            std::optional<std::int64_t> user) {
  auto party = load_party(db, party_id);
  if (!party) return no_party();
  auto account = load_account(db, m.account_id);
  if (!account) return Error::not_found("Compte de trésorerie introuvable.");
  const bool foreign = account->currency_code != "GNF";
  // Party balances are in GNF, so an account in another currency needs a rate. On a GNF account a
  // given rate is ignored.
  if (foreign && !m.fx_rate)
    return field_invalid("fx_rate", "Indiquez le taux (GNF pour 1 " + account->currency_code + ").");
  std::optional<AccountRow> counterpart;
  if (m.counterpart_account_id) {
    counterpart = load_account(db, *m.counterpart_account_id);
    if (!counterpart) return Error::not_found("Compte de trésorerie introuvable.");
    if (counterpart->id == account->id)
      return field_invalid("counterpart_account_id", "La contrepartie doit être un autre compte.");
    if (!counterpart->is_active)
      return field_invalid("counterpart_account_id", "Le compte « " + counterpart->name + " » est inactif.");
    // Both accounts receive the same amount, which only holds within one currency.
    if (counterpart->currency_code != account->currency_code)
      return field_invalid("counterpart_account_id", "La contrepartie doit être dans la devise du compte.");
  }
  // The ledger moves m.amount in the account's currency, the party's account moves value in GNF.
  // At a rate of 9,000, 100 units post as 100 and count as 900,000 for the party.
  Money value = m.amount;
  if (foreign) {
    auto v = gnf_value(m.amount, *m.fx_rate);
    if (!v) return v.error();
    value = v.value();
  }
  auto outcome = third_party_outcome(m.effect, value, m.direction, counterpart.has_value());
  if (!outcome) return outcome.error();
  // Worked out here only to refuse an overflow before anything is posted; record_party_entry
  // computes it again for storage.
  auto balance = party->balance.plus(outcome->balance_change);
  if (!balance) return Error::bad_input("Solde hors limites : le tiers dépasserait ce que la caisse peut enregistrer.");

  Posting p;
  p.account_id = account->id;
  p.direction = m.direction;
  p.amount = m.amount;
  // A counterpart decides the piece whatever the effect is. Otherwise the effect comes from the
  // outcome, not from the request.
  p.piece = counterpart                             ? PieceType::AgentSwap
            : outcome->effect == Effect::Settlement ? PieceType::ThirdPartySettlement
                                                    : PieceType::ThirdPartyMovement;
  // The party's name stands in for a missing note in the ledger only; the party's entry keeps the
  // note empty.
  p.note = m.note.value_or(party->fields.name);
  p.date = m.entry_date;
  p.links.third_party_id = party->id;
  p.links.user_id = user;
  auto entry = post(db, p);
  if (!entry) return entry.error();
  // The mirror posting has the same amount the other way: 100 in on the account is 100 out on the
  // counterpart, so their combined total is unchanged.
  if (counterpart) {
    Posting back = p;
    back.account_id = counterpart->id;
    back.direction = m.direction == Direction::In ? Direction::Out : Direction::In;
    if (auto s = post(db, back); !s) return s.error();
  }
  PartyEntryInput e;
  e.type = outcome->entry_type;
  e.amount = value;
  e.change = outcome->balance_change;
  e.cash_direction = outcome->cash_direction;
  // The id is present because an account was given; post answers none only without one.
  e.ledger_entry_id = **entry;
  e.settled_in = m.settled_in;
  if (foreign) {
    e.fx_currency = account->currency_code;
    e.fx_amount = m.amount;
    e.fx_rate = m.fx_rate;
  }
  e.note = m.note;
  e.entry_date = m.entry_date;
  return record_party_entry(db, party->id, e, user);
}

// Writes the entry and the new balance together, from a balance loaded here. A balance of 300,000
// with a change of -100,000 stores balance_after 200,000 and sets the party to the same figure.
Result<PartyEntryRow> record_party_entry(db::Connection& db, std::int64_t party_id, const PartyEntryInput& in,
                                         std::optional<std::int64_t> user) {
  auto party = load_party(db, party_id);
  if (!party) return no_party();
  auto balance = party->balance.plus(in.change);
  if (!balance) return Error::bad_input("Solde hors limites : le tiers dépasserait ce que la caisse peut enregistrer.");
  PartyEntryRow e;
  e.third_party_id = party_id;
  e.entry_type = in.type;
  e.amount = in.amount;
  e.balance_change = in.change;
  e.balance_after = balance.value();
  e.cash_direction = in.cash_direction;
  e.settled_in = in.settled_in;
  e.fx_currency = in.fx_currency;
  e.fx_amount = in.fx_amount;
  e.fx_rate = in.fx_rate;
  e.note = in.note;
  // The entry date can be chosen by the caller, while created_at is the time of writing.
  e.entry_date = in.entry_date.value_or(today());
  e.ledger_entry_id = in.ledger_entry_id;
  e.user_id = user;
  e.created_at = iso_utc(now_seconds());
  e.id = insert_party_entry(db, e);
  // With no change the stored balance is already right, so the update is skipped.
  if (!in.change.is_zero()) set_party_balance(db, party_id, balance.value());
  return e;
}

// Adds a payout to the party's history, pointing at the ledger entry it is given; it posts nothing
// to the ledger itself. e.change is left at its default, so balance_after repeats the current
// balance.
void record_payout(db::Connection& db, std::int64_t party_id, Money amount, std::int64_t entry_id,
                   const std::string& note, std::optional<std::int64_t> user) {
  PartyEntryInput e;
  e.type = EntryType::Settlement;
  e.amount = amount;
  e.cash_direction = Direction::Out;
  e.ledger_entry_id = entry_id;
  e.note = note;
  // The party exists (its payout was just checked) and nothing moves its balance: nothing to refuse.
  (void)record_party_entry(db, party_id, e, user);
}

}  // namespace zelko::treasury
