/*
 * Reads account, movement, transfer and ledger requests, and posts money to accounts. The
 * functions that read a body check it with one BodyReader, which gathers the refusals, and
 * dereference the values only once in.ok() holds. Movements and transfers end in post_entry, which
 * writes the entry and the account's balance; post and post_signed are thinner ways into it. None
 * of these functions opens a transaction, though a posting reads a balance and then writes several
 * times, so the caller has to keep those steps together.
 */
#include "treasury/service.hpp"

#include "core/clock.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "pos/rules.hpp"
#include "treasury/rules.hpp"

namespace zelko::treasury {

namespace {

Error no_account() { return Error::not_found("Compte de trésorerie introuvable."); }
Error inactive(const std::string& name) { return Error::invalid("Le compte « " + name + " » est inactif."); }

// Absent means GNF. Only ASCII letters are raised, so "usd" becomes USD, while "us" is refused
// under the field.
std::optional<std::string> upper_currency(BodyReader& in, const nlohmann::json& body) {
  auto currency = in.text("currency_code", 3);
  std::string code = currency && *currency ? **currency : "GNF";
  for (auto& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (code.size() != 3 || code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
    in.refuse("currency_code", "Code devise de 3 lettres attendu.");
    return std::nullopt;
  }
  (void)body;
  return code;
}

std::optional<AccountKind> read_kind(BodyReader& in, const nlohmann::json& body) {
  std::optional<AccountKind> kind;
  if (!in.has("kind")) {
    in.refuse("kind", "Choisissez la nature du compte.");
  } else {
    if (body["kind"].is_string()) kind = account_kind_of(body["kind"].get_ref<const std::string&>());
    if (!kind) in.refuse("kind", "Valeur non reconnue.");
  }
  return kind;
}

// Absent, null and empty all mean that the account collects no method, and none is refused.
// contains() must come first, because operator[] on a const JSON object needs an existing key.
std::optional<pos::PaymentMethod> read_method(BodyReader& in, const nlohmann::json& body) {
  std::optional<pos::PaymentMethod> method;
  if (body.contains("payment_method_key") && !body["payment_method_key"].is_null() &&
      body["payment_method_key"] != "") {
    const auto& v = body["payment_method_key"];
    if (v.is_string()) method = pos::payment_method_of(v.get_ref<const std::string&>());
    // Credit and credit notes bring no money into an account.
    if (!method || !pos::is_treasury_method(*method)) {
      method.reset();
      in.refuse("payment_method_key", "Valeur non reconnue.");
    }
  }
  return method;
}

Error foreign_collection() {
  const std::string text = "L'encaissement automatique n'est possible que sur un compte en GNF.";
  return Error::invalid(text).field("payment_method_key", text);
}

Error method_taken(const std::string& owner) {
  const auto text = "Le compte « " + owner + " » encaisse déjà ce moyen de paiement.";
  return Error::conflict(text).field("payment_method_key", text);
}

// Whenever a missing or malformed id gives nothing, the field has been refused too, which lets
// callers dereference after in.ok().
std::optional<std::int64_t> read_id(BodyReader& in, const nlohmann::json& body, const char* field,
                                    const char* missing) {
  if (!body.contains(field) || body[field].is_null() || body[field] == "") {
    in.refuse(field, missing);
    return std::nullopt;
  }
  auto id = http::id_field(body, field);
  if (!id) in.refuse(field, "Identifiant invalide.");
  return id;
}

// An absent amount, an empty one, zero and a negative one share a message; when in.money itself
// gives nothing, no second refusal is added.
std::optional<Money> read_positive_amount(BodyReader& in, const char* field) {
  if (!in.has(field)) {
    in.refuse(field, "Le montant doit être supérieur à 0.");
    return std::nullopt;
  }
  auto amount = in.money(field);
  if (!amount) return std::nullopt;
  if (!*amount || !(**amount > Money())) {
    in.refuse(field, "Le montant doit être supérieur à 0.");
    return std::nullopt;
  }
  return **amount;
}

}  // namespace

// The day is the UTC one: the first ten characters of the ISO text, as in 2026-03-01.
std::string today() { return iso_utc(now_seconds()).substr(0, 10); }

// Without an account this succeeds with no entry, so an empty result is not an error. The amount
// is taken to be in the account's own currency; nothing is converted. The balance loaded here is
// the base of the one written back, so no other posting on the account may come in between.
Result<std::optional<EntryRow>> post_entry(db::Connection& db, const Posting& p) {
  if (!p.account_id) return std::optional<EntryRow>();
  if (!(p.amount > Money())) return Error::invalid("Le montant doit être supérieur à 0.");
  if (auto s = http::check_amount(p.amount); !s) return s.error();
  auto account = load_account(db, *p.account_id);
  if (!account) return no_account();
  if (!account->is_active) return inactive(account->name);
  // The new balance is computed here, checked: SQLite would turn an overflowing sum into a REAL.
  auto balance = moved_balance(account->current_balance, p.direction, p.amount);
  if (!balance) return balance.error();
  const auto now = iso_utc(now_seconds());
  EntryRow e;
  // The entry may carry another date than today; balance_after still follows the order of posting,
  // and the receipt's year comes from now, not from this date.
  e.entry_date = p.date.value_or(now.substr(0, 10));
  e.account_id = account->id;
  e.account_name = account->name;
  e.piece = p.piece;
  e.note = p.note;
  e.reference = p.reference;
  e.direction = p.direction;
  e.amount = p.amount;
  e.currency_code = account->currency_code;
  e.balance_after = balance.value();
  // The number is taken only after the last check, so a refused posting uses none up.
  if (p.receipt) {
    const int year = year_of(now);
    e.receipt_number = receipt_number(year, take_receipt_sequence(db, year));
  }
  e.links = p.links;
  e.created_at = now;
  e.id = insert_entry(db, e);
  // The account's balance and the entry's balance_after are the same value; writing one without
  // the other would break the running balance.
  set_balance(db, account->id, balance.value());
  return std::optional<EntryRow>(std::move(e));
}

Result<std::optional<std::int64_t>> post(db::Connection& db, const Posting& p) {
  auto entry = post_entry(db, p);
  if (!entry) return entry.error();
  if (!*entry) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>((*entry)->id);
}

// Zero is a success with no entry, as post_entry would refuse it, and the account is then not
// checked at all. Otherwise the sign becomes the direction, replacing the one the caller set:
// -1500 posts 1500 as Out.
Status post_signed(db::Connection& db, Posting posting, Money signed_amount) {
  if (signed_amount.is_zero()) return ok_status();
  posting.direction = signed_amount.is_negative() ? Direction::Out : Direction::In;
  if (signed_amount.is_negative()) {
    auto out = signed_amount.negated();
    if (!out) return out.error();
    posting.amount = out.value();
  } else {
    posting.amount = signed_amount;
  }
  if (auto r = post(db, posting); !r) return r.error();
  return ok_status();
}

Result<NewAccount> read_account(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  auto name = in.name("name", "Le nom du compte est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom du compte est obligatoire.");
  auto kind = read_kind(in, body);
  auto code = upper_currency(in, body);
  auto opening = in.money("opening_balance", true);
  auto method = read_method(in, body);
  auto note = in.text("note", 500);
  if (!in.ok()) return in.error();
  // Filled by position, so the order must follow NewAccount's fields. An opening balance left out
  // is zero.
  return NewAccount{
      *name, *kind, *code, opening && *opening ? **opening : Money(), method, note.value_or(std::nullopt)};
}

// A method is collected by one account at most, and in GNF; both rules are tested before the
// insert.
Result<std::int64_t> open_account(db::Connection& db, const NewAccount& account) {
  if (account.payment_method) {
    if (account.currency_code != "GNF") return foreign_collection();
    if (auto owner = method_owner(db, *account.payment_method)) return method_taken(*owner);
  }
  return insert_account(db, account, iso_utc(now_seconds()));
}

// The result is a whole new state, not a list of differences: a field left out takes its default,
// which is GNF for the currency, no note, no method, and active.
Result<AccountChange> read_account_change(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  auto name = in.name("name", "Le nom du compte est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom du compte est obligatoire.");
  auto kind = read_kind(in, body);
  auto code = upper_currency(in, body);
  auto method = read_method(in, body);
  auto note = in.text("note", 500);
  std::optional<bool> active = true;
  if (in.has("is_active")) active = in.boolean("is_active");
  if (!in.ok()) return in.error();
  // Here the note precedes the method, the reverse of NewAccount.
  return AccountChange{*name, *kind, *code, note.value_or(std::nullopt), method, active.value_or(true)};
}

// An account that collects a method must be in GNF and active, so a change that turns it off has
// to drop the method too.
Result<AccountRow> change_account(db::Connection& db, std::int64_t id, const AccountChange& change) {
  if (!load_account(db, id)) return no_account();
  if (change.payment_method) {
    if (change.currency_code != "GNF") return foreign_collection();
    if (!change.is_active) {
      const std::string text = "Retirez d'abord l'encaissement automatique.";
      return Error::invalid(text).field("is_active", text);
    }
    // Passing id leaves this account out of the search; otherwise it would clash with itself when
    // keeping its method.
    if (auto owner = method_owner(db, *change.payment_method, id)) return method_taken(*owner);
  }
  update_account(db, id, change);
  return *load_account(db, id);
}

Result<MovementInput> read_movement(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  auto account = read_id(in, body, "account_id", "Choisissez le compte.");
  auto direction = in.choice("direction", {"in", "out"});
  if (!in.has("direction")) in.refuse("direction", "Choisissez le sens du mouvement.");
  auto amount = read_positive_amount(in, "amount");
  auto note = in.text("note", 500);
  std::optional<bool> receipt = false;
  if (in.has("issue_receipt") && !body["issue_receipt"].is_null()) receipt = in.boolean("issue_receipt");
  if (!in.ok()) return in.error();
  // direction_of is dereferenced on the word of in.choice, so the two texts allowed above must
  // stay known to it.
  return MovementInput{*account, *direction_of(*direction), *amount, note.value_or(std::nullopt),
                       receipt.value_or(false)};
}

// account_id is set here, so post_entry cannot answer with an empty optional and the double
// dereference holds. No date is given: the entry is dated today.
Result<EntryRow> record_movement(db::Connection& db, const MovementInput& m, std::optional<std::int64_t> user) {
  Posting p;
  p.account_id = m.account_id;
  p.direction = m.direction;
  p.amount = m.amount;
  p.piece = PieceType::Manual;
  p.note = m.note;
  p.links.user_id = user;
  p.receipt = m.issue_receipt;
  auto entry = post_entry(db, p);
  if (!entry) return entry.error();
  return std::move(**entry);
}

Result<TransferInput> read_transfer(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  auto from = read_id(in, body, "from_account_id", "Choisissez le compte de départ.");
  auto to = read_id(in, body, "to_account_id", "Choisissez le compte d'arrivée.");
  auto amount = read_positive_amount(in, "amount");
  auto note = in.text("note", 500);
  if (!in.ok()) return in.error();
  return TransferInput{*from, *to, *amount, note.value_or(std::nullopt)};
}

// Writes an Out entry, then an In entry of the same amount, tied by a reference made of the first
// one's id: entry 41 gives VIR-41. Both accounts are checked before the first write, but the
// second post can still refuse, for example when the balance would not fit, so the two belong in
// one transaction.
Result<std::string> record_transfer(db::Connection& db, const TransferInput& t, std::optional<std::int64_t> user) {
  if (t.from_account_id == t.to_account_id)
    return Error::invalid("Choisissez deux comptes différents.")
        .field("to_account_id", "Choisissez deux comptes différents.");
  auto from = load_account(db, t.from_account_id);
  auto to = load_account(db, t.to_account_id);
  if (!from || !to) return no_account();
  if (!from->is_active) return inactive(from->name);
  if (!to->is_active) return inactive(to->name);
  if (from->currency_code != to->currency_code)
    return Error::invalid("Virement impossible entre deux devises : passez par une opération de change.");
  Posting out;
  out.account_id = from->id;
  out.direction = Direction::Out;
  out.amount = t.amount;
  out.piece = PieceType::Transfer;
  out.note = t.note.value_or("Virement vers " + to->name);
  out.links.user_id = user;
  auto first = post(db, out);
  if (!first) return first.error();
  // Both entries carry the reference of the first, which only exists once it is written.
  const std::string reference = "VIR-" + std::to_string(**first);
  db::Statement(db, "UPDATE ledger_entries SET reference = ? WHERE id = ?").bind_all(reference, **first).run();
  // The copy keeps the amount, type and user. A note given by the caller goes on both entries,
  // while the default one names the other account.
  Posting in = out;
  in.account_id = to->id;
  in.direction = Direction::In;
  in.note = t.note.value_or("Virement depuis " + from->name);
  in.reference = reference;
  auto second = post(db, in);
  if (!second) return second.error();
  return reference;
}

// Parameters arrive as raw text, and an empty one counts as absent. The first bad value ends the
// reading.
Result<LedgerFilter> read_ledger_filter(const std::optional<std::string>& account_id,
                                        const std::optional<std::string>& date_from,
                                        const std::optional<std::string>& date_to,
                                        const std::optional<std::string>& limit,
                                        const std::optional<std::string>& offset) {
  LedgerFilter f;
  auto given = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  if (given(account_id)) {
    f.account_id = http::parse_id(*account_id);
    if (!f.account_id) return Error::bad_input("Compte invalide.");
  }
  // Each pair joins a text to the field it fills, so both dates get the same check; their order is
  // not compared.
  for (auto [value, target] : {std::pair{&date_from, &f.date_from}, std::pair{&date_to, &f.date_to}}) {
    if (!given(*value)) continue;
    if (!is_iso_date(**value)) return Error::bad_input("Date invalide : AAAA-MM-JJ attendu.");
    *target = **value;
  }
  if (given(limit)) {
    auto n = http::parse_id(*limit);
    if (!n || *n < 1 || *n > 10000) return Error::bad_input("Limite invalide : de 1 à 10000.");
    f.limit = *n;
  }
  if (given(offset)) {
    // Read as a number with no decimals; 0 is a valid offset, unlike a limit.
    auto n = parse_fixed_point(*offset, 0);
    if (!n || *n < 0) return Error::bad_input("Décalage invalide.");
    f.offset = *n;
  }
  return f;
}

}  // namespace zelko::treasury
