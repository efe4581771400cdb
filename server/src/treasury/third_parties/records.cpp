/*
 * Moves third parties and their account entries between the database, the row structs and the JSON
 * replies. Reads hand each row to a reader that turns stored codes back into enums; writes bind
 * the codes given by code(), so that function and its reverse lookups must agree on the spelling.
 * Balances are stored as given: the caller works out balance_after, inserts the entry, then sets
 * the party's balance.
 */
#include "treasury/third_parties/records.hpp"

#include "core/json.hpp"

namespace zelko::treasury {

namespace {

// Callers append their own WHERE or ORDER BY. read_party looks columns up by name, so one removed
// here must leave the reader too.
constexpr const char* kPartyColumns =
    "SELECT id, kind, name, phone, address, mobile_money_account, note, is_active, linked_user_id, balance"
    " FROM third_parties";

// Expects a statement whose step() has just answered a row. A kind the code doesn't know reads as
// Other instead of failing the whole list.
PartyRow read_party(const db::Statement& q) {
  PartyRow p;
  p.id = q.get_int("id");
  // Filled by position, in the order PartyFields declares its members. Four of them in a row are
  // optional strings, so a swap would still compile and mix up, say, phone and address.
  p.fields = {party_kind_of(q.get_text("kind")).value_or(PartyKind::Other),
              q.get_text("name"),
              q.get_optional_text("phone"),
              q.get_optional_text("address"),
              q.get_optional_text("mobile_money_account"),
              q.get_optional_text("note"),
              q.get_bool("is_active")};
  p.linked_user_id = q.get_optional_int("linked_user_id");
  p.balance = q.get_money("balance");
  return p;
}

PartyEntryRow read_party_entry(const db::Statement& q) {
  PartyEntryRow e;
  e.id = q.get_int("id");
  e.third_party_id = q.get_int("third_party_id");
  // An unknown type reads as Adjustment; amount and balance_change are still those stored.
  e.entry_type = entry_type_of(q.get_text("entry_type")).value_or(EntryType::Adjustment);
  e.amount = q.get_money("amount");
  e.balance_change = q.get_money("balance_change");
  e.balance_after = q.get_money("balance_after");
  if (auto d = q.get_optional_text("cash_direction")) e.cash_direction = direction_of(*d);
  // An unknown code leaves settled_in empty, just as a missing one does.
  if (auto s = q.get_optional_text("settled_in")) e.settled_in = settled_in_of(*s);
  e.fx_currency = q.get_optional_text("fx_currency");
  e.fx_amount = q.get_optional_money("fx_amount");
  e.fx_rate = q.get_optional_int("fx_rate");
  e.note = q.get_optional_text("note");
  e.entry_date = q.get_text("entry_date");
  e.ledger_entry_id = q.get_optional_int("ledger_entry_id");
  e.user_id = q.get_optional_int("user_id");
  e.created_at = q.get_text("created_at");
  return e;
}

}  // namespace

// These words are both stored and sent to clients. Renaming one would make the rows already saved
// under the old word read back as Other.
std::string_view code(PartyKind k) {
  switch (k) {
    case PartyKind::OmAgent:
      return "om_agent";
    case PartyKind::MoneyChanger:
      return "money_changer";
    case PartyKind::Introducer:
      return "introducer";
    case PartyKind::Other:
      return "other";
  }
  return {};
}

std::optional<PartyKind> party_kind_of(std::string_view t) {
  // Compares with code() for each value, so every spelling is written once; the match is exact,
  // case included. A new kind must join this list, or its own stored text would no longer be
  // recognised.
  for (auto k : {PartyKind::OmAgent, PartyKind::MoneyChanger, PartyKind::Introducer, PartyKind::Other})
    if (code(k) == t) return k;
  return std::nullopt;
}

std::string_view code(SettledIn s) {
  switch (s) {
    case SettledIn::Cash:
      return "cash";
    case SettledIn::Bank:
      return "bank";
    case SettledIn::Emoney:
      return "emoney";
    case SettledIn::Goods:
      return "goods";
    case SettledIn::Other:
      return "other";
  }
  return {};
}

std::optional<SettledIn> settled_in_of(std::string_view t) {
  // As for the kinds, a new value belongs in this list as well as in code().
  for (auto s : {SettledIn::Cash, SettledIn::Bank, SettledIn::Emoney, SettledIn::Goods, SettledIn::Other})
    if (code(s) == t) return s;
  return std::nullopt;
}

// The placeholder and its bind depend on the same test and must stay paired. Active parties come
// first, then names regardless of ASCII case, and the id settles equal names so that the order is
// stable.
std::vector<PartyRow> find_parties(db::Connection& db, std::optional<PartyKind> kind) {
  std::string sql = kPartyColumns;
  if (kind) sql += " WHERE kind = ?";
  sql += " ORDER BY is_active DESC, name COLLATE NOCASE, id";
  db::Statement q(db, sql);
  if (kind) q.bind(1, code(*kind));
  std::vector<PartyRow> out;
  while (q.step()) out.push_back(read_party(q));
  return out;
}

std::optional<PartyRow> load_party(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kPartyColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_party(q);
}

nlohmann::json party_json(const PartyRow& p) {
  return {{"id", std::to_string(p.id)},
          {"kind", code(p.fields.kind)},
          {"name", p.fields.name},
          {"phone", text_or_null(p.fields.phone)},
          {"address", text_or_null(p.fields.address)},
          {"mobile_money_account", text_or_null(p.fields.mobile_money_account)},
          {"note", text_or_null(p.fields.note)},
          {"is_active", p.fields.is_active},
          {"linked_user_id", id_or_null(p.linked_user_id)},
          {"balance", money_json(p.balance)}};
}

// linked_user_id and balance are not in the column list, so a new row takes the table's defaults
// for them.
std::int64_t insert_party(db::Connection& db, const PartyFields& f, const std::string& now) {
  db::Statement(db,
                "INSERT INTO third_parties (kind, name, phone, address, mobile_money_account, note, is_active,"
                " created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(code(f.kind), f.name, f.phone, f.address, f.mobile_money_account, f.note, f.is_active, now)
      .run();
  // Has to be read before anything else is inserted on this connection.
  return db.last_insert_id();
}

// Replaces all seven fields, so an optional left empty does not keep its earlier value. The
// balance is left alone. An id that matches no row changes nothing and raises no error, which is
// why change_party looks the party up first.
void update_party(db::Connection& db, std::int64_t id, const PartyFields& f) {
  db::Statement(db,
                "UPDATE third_parties SET kind = ?, name = ?, phone = ?, address = ?, mobile_money_account = ?,"
                " note = ?, is_active = ? WHERE id = ?")
      .bind_all(code(f.kind), f.name, f.phone, f.address, f.mobile_money_account, f.note, f.is_active, id)
      .run();
}

// Stores an absolute balance, not a difference: the caller adds the change to a balance it has
// just loaded.
void set_party_balance(db::Connection& db, std::int64_t id, Money balance) {
  db::Statement(db, "UPDATE third_parties SET balance = ? WHERE id = ?").bind_all(balance, id).run();
}

std::int64_t insert_party_entry(db::Connection& db, const PartyEntryRow& e) {
  // The fifteen values follow the column order. The casts to an optional string_view give both
  // arms of each conditional a common type. e.id is ignored, since the database assigns it.
  db::Statement(db,
                "INSERT INTO third_party_entries (third_party_id, entry_type, amount, balance_change, balance_after,"
                " cash_direction, settled_in, fx_currency, fx_amount, fx_rate, note, entry_date, ledger_entry_id,"
                " user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(e.third_party_id, code(e.entry_type), e.amount, e.balance_change, e.balance_after,
                e.cash_direction ? std::optional<std::string_view>(code(*e.cash_direction)) : std::nullopt,
                e.settled_in ? std::optional<std::string_view>(code(*e.settled_in)) : std::nullopt, e.fx_currency,
                e.fx_amount, e.fx_rate, e.note, e.entry_date, e.ledger_entry_id, e.user_id, e.created_at)
      .run();
  return db.last_insert_id();
}

// Sorted by id, not by entry_date, because balance_after follows the order of writing. Changes of
// +500 then -200 from 0 store 500 and 300; a back-dated second entry sorted by date would show 300
// before 500.
std::vector<PartyEntryRow> party_entries(db::Connection& db, std::int64_t party_id, bool oldest_first) {
  db::Statement q(db, std::string("SELECT id, third_party_id, entry_type, amount, balance_change, balance_after,"
                                  " cash_direction, settled_in, fx_currency, fx_amount, fx_rate, note, entry_date,"
                                  " ledger_entry_id, user_id, created_at FROM third_party_entries"
                                  " WHERE third_party_id = ? ORDER BY id ") +
                          (oldest_first ? "ASC" : "DESC"));
  q.bind(1, party_id);
  std::vector<PartyEntryRow> out;
  while (q.step()) out.push_back(read_party_entry(q));
  return out;
}

// balance_change, settled_in, third_party_id and user_id are not part of the reply. A default
// nlohmann::json() is null, so a missing direction or rate is sent as null rather than left out.
nlohmann::json party_entry_json(const PartyEntryRow& e) {
  return {{"id", std::to_string(e.id)},
          {"created_at", e.created_at},
          {"entry_date", e.entry_date},
          {"entry_type", code(e.entry_type)},
          {"amount", money_json(e.amount)},
          {"cash_direction", e.cash_direction ? nlohmann::json(code(*e.cash_direction)) : nlohmann::json()},
          {"fx_currency", text_or_null(e.fx_currency)},
          {"fx_amount", money_or_null(e.fx_amount)},
          {"fx_rate", e.fx_rate ? nlohmann::json(rate_text(*e.fx_rate)) : nlohmann::json()},
          {"balance_after", money_json(e.balance_after)},
          {"note", text_or_null(e.note)},
          {"ledger_entry_id", id_or_null(e.ledger_entry_id)}};
}

}  // namespace zelko::treasury
