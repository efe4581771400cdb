/*
 * Stores and reads back deals, positions, party balances and ledger entries, and turns deals and
 * entries into JSON. Each query lists its columns, and a private reader turns the current row into
 * a struct by column name. Queries that show a party's name share one SQL expression whose two
 * parameters come before those of the WHERE clause, so the order of binding matters. Nothing here
 * computes an amount or ties tables together: inserting an entry leaves the balance as it was, and
 * inserting a deal leaves the position, so a caller has to save both, best in one transaction.
 */
#include "fx/records.hpp"

#include "core/json.hpp"

namespace zelko::fx {

namespace {

// read_deal looks its values up by name, so a column taken out here must also go there.
constexpr const char* kDealColumns =
    "SELECT id, reference, deal_date, direction, currency_code, fx_amount, rate, gnf_amount, gnf_account_id,"
    " fx_account_id, third_party_id, note, user_id, created_at FROM fx_deals";

// The Buy fallback only unwraps the optional: the CHECK on fx_deals admits the same two words that
// direction_of knows.
DealRow read_deal(const db::Statement& q) {
  DealRow d;
  d.id = q.get_int("id");
  d.reference = q.get_text("reference");
  d.deal_date = q.get_text("deal_date");
  d.direction = direction_of(q.get_text("direction")).value_or(Direction::Buy);
  d.currency_code = q.get_text("currency_code");
  d.fx_amount = q.get_money("fx_amount");
  d.rate = Rate{q.get_int("rate")};
  d.gnf_amount = q.get_money("gnf_amount");
  d.gnf_account_id = q.get_int("gnf_account_id");
  d.fx_account_id = q.get_int("fx_account_id");
  d.third_party_id = q.get_optional_int("third_party_id");
  d.note = q.get_optional_text("note");
  d.user_id = q.get_optional_int("user_id");
  d.created_at = q.get_text("created_at");
  return d;
}

// The braces fill Position by place, so this order must follow its members. Most are Money, and
// two of them swapped would still compile.
Position read_position(const db::Statement& q) {
  return {q.get_money("position"),  Rate{q.get_int("avg_buy_rate")}, q.get_money("realized_margin"),
          q.get_money("bought_fx"), q.get_money("bought_gnf"),       q.get_money("sold_fx"),
          q.get_money("sold_gnf")};
}

// The party's name, whichever family keeps it; the codes are bound.
constexpr const char* kNameOf =
    "CASE %s WHEN ? THEN (SELECT s.name FROM suppliers s WHERE s.id = %s)"
    " WHEN ? THEN (SELECT c.full_name FROM customers c WHERE c.id = %s)"
    " ELSE (SELECT t.name FROM third_parties t WHERE t.id = %s) END";

// Fills the four gaps of kNameOf from left to right, first the type and then the id three times;
// each pass replaces the first "%s" still left. The arguments become part of the SQL text, so they
// must be column names or "?", not values. Two parameters stay open in the result, the supplier
// code and then the customer code, and any other type falls to the ELSE and is looked up among the
// third parties.
std::string name_of(const std::string& type_column, const std::string& id_column) {
  std::string sql = kNameOf;
  for (const auto* column : {&type_column, &id_column, &id_column, &id_column}) sql.replace(sql.find("%s"), 2, *column);
  return sql;
}

// Shared by balances and entries, since both tables name these four columns alike. Their CHECK
// constraints allow only words the two parsers know, so the fallbacks are not expected to show.
BalanceKey read_key(const db::Statement& q) {
  return {party_type_of(q.get_text("party_type")).value_or(PartyType::Customer), q.get_int("party_id"),
          side_of(q.get_text("side")).value_or(Side::Receivable), q.get_text("currency_code")};
}

// The name expression brings two parameters in the SELECT list, so whoever appends a WHERE must
// bind the supplier and customer codes before its own values.
std::string entry_columns() {
  return "SELECT e.id, e.party_type, e.party_id, e.side, e.currency_code, e.kind, e.entry_date, e.fx_amount, e.rate,"
         " e.gnf_value, e.book_released, e.gain_loss, e.balance_fx, e.book_after, e.account_id, e.ledger_entry_id,"
         " e.note, e.user_id, e.created_at, " +
         name_of("e.party_type", "e.party_id") + " AS party_name FROM fx_party_entries e";
}

EntryRow read_entry(const db::Statement& q) {
  EntryRow e;
  e.id = q.get_int("id");
  e.key = read_key(q);
  e.kind = entry_kind_of(q.get_text("kind")).value_or(EntryKind::Charge);
  e.entry_date = q.get_text("entry_date");
  e.fx_amount = q.get_money("fx_amount");
  e.rate = Rate{q.get_int("rate")};
  e.gnf_value = q.get_money("gnf_value");
  // Null and zero differ here: a charge has no gain or loss, while a settlement may have one of
  // exactly 0.
  e.book_released = q.get_optional_money("book_released");
  e.gain_loss = q.get_optional_money("gain_loss");
  e.balance_fx = q.get_money("balance_fx");
  e.book_after = q.get_money("book_after");
  e.account_id = q.get_optional_int("account_id");
  e.ledger_entry_id = q.get_optional_int("ledger_entry_id");
  e.note = q.get_optional_text("note");
  e.user_id = q.get_optional_int("user_id");
  e.created_at = q.get_text("created_at");
  e.party_name = q.get_optional_text("party_name").value_or("");
  return e;
}

}  // namespace

// The id in the row given is ignored, as the table assigns it. The new id is read from the
// connection, so no other insert may come between the two statements.
std::int64_t insert_deal(db::Connection& db, const DealRow& d) {
  db::Statement(db,
                "INSERT INTO fx_deals (reference, deal_date, direction, currency_code, fx_amount, rate, gnf_amount,"
                " gnf_account_id, fx_account_id, third_party_id, note, user_id, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(d.reference, d.deal_date, code(d.direction), d.currency_code, d.fx_amount, d.rate.micro, d.gnf_amount,
                d.gnf_account_id, d.fx_account_id, d.third_party_id, d.note, d.user_id, d.created_at)
      .run();
  return db.last_insert_id();
}

std::vector<DealRow> all_deals(db::Connection& db) {
  db::Statement q(db, std::string(kDealColumns) + " ORDER BY id DESC");
  std::vector<DealRow> out;
  while (q.step()) out.push_back(read_deal(q));
  return out;
}

// Ids leave as text, so a reader that keeps numbers as doubles cannot round a large one. The user
// and the creation time are left out.
nlohmann::json deal_json(const DealRow& d) {
  return {{"id", std::to_string(d.id)},
          {"deal_date", d.deal_date},
          {"reference", d.reference},
          {"direction", code(d.direction)},
          {"currency_code", d.currency_code},
          {"fx_amount", money_json(d.fx_amount)},
          {"rate", suppliers::rate_text(d.rate)},
          {"gnf_amount", money_json(d.gnf_amount)},
          {"gnf_account_id", std::to_string(d.gnf_account_id)},
          {"fx_account_id", std::to_string(d.fx_account_id)},
          {"third_party_id", id_or_null(d.third_party_id)},
          {"note", text_or_null(d.note)}};
}

std::optional<Position> load_position(db::Connection& db, const std::string& currency) {
  db::Statement q(db,
                  "SELECT position, avg_buy_rate, realized_margin, bought_fx, bought_gnf, sold_fx, sold_gnf"
                  " FROM fx_positions WHERE currency_code = ?");
  q.bind(1, currency);
  if (!q.step()) return std::nullopt;
  return read_position(q);
}

// Inserts the currency's first row or overwrites the one it has. The figures are new totals, not
// amounts to add: a caller loads the position, works out the next one and saves it whole, and a
// deal saved by someone else in between would be lost.
void save_position(db::Connection& db, const std::string& currency, const Position& p) {
  db::Statement(db,
                "INSERT INTO fx_positions (currency_code, position, avg_buy_rate, realized_margin, bought_fx,"
                " bought_gnf, sold_fx, sold_gnf) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                " ON CONFLICT (currency_code) DO UPDATE SET position = excluded.position,"
                " avg_buy_rate = excluded.avg_buy_rate, realized_margin = excluded.realized_margin,"
                " bought_fx = excluded.bought_fx, bought_gnf = excluded.bought_gnf, sold_fx = excluded.sold_fx,"
                " sold_gnf = excluded.sold_gnf")
      .bind_all(currency, p.position, p.avg_buy_rate.micro, p.realized_margin, p.bought_fx, p.bought_gnf, p.sold_fx,
                p.sold_gnf)
      .run();
}

std::vector<std::pair<std::string, Position>> all_positions(db::Connection& db) {
  db::Statement q(db,
                  "SELECT currency_code, position, avg_buy_rate, realized_margin, bought_fx, bought_gnf, sold_fx,"
                  " sold_gnf FROM fx_positions ORDER BY currency_code");
  std::vector<std::pair<std::string, Position>> out;
  while (q.step()) out.emplace_back(q.get_text("currency_code"), read_position(q));
  return out;
}

// A missing row gives the key with untouched amounts, so a caller can post a first charge without
// a special case. The party's name is not looked up and stays empty.
BalanceRow load_balance(db::Connection& db, const BalanceKey& k) {
  db::Statement q(db,
                  "SELECT fx_balance, book_gnf FROM fx_party_balances"
                  " WHERE party_type = ? AND party_id = ? AND side = ? AND currency_code = ?");
  q.bind_all(code(k.party_type), k.party_id, code(k.side), k.currency_code);
  BalanceRow b;
  b.key = k;
  if (q.step()) {
    b.fx_balance = q.get_money("fx_balance");
    b.book_gnf = q.get_money("book_gnf");
  }
  return b;
}

// Replaces both amounts with the new totals. A settled balance is kept as a row at 0, which
// open_balances leaves out, and an fx_balance below 0 is refused by the table's CHECK.
void save_balance(db::Connection& db, const BalanceKey& k, Money fx_balance, Money book_gnf) {
  db::Statement(db,
                "INSERT INTO fx_party_balances (party_type, party_id, side, currency_code, fx_balance, book_gnf)"
                " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (party_type, party_id, side, currency_code)"
                " DO UPDATE SET fx_balance = excluded.fx_balance, book_gnf = excluded.book_gnf")
      .bind_all(code(k.party_type), k.party_id, code(k.side), k.currency_code, fx_balance, book_gnf)
      .run();
}

std::vector<BalanceRow> open_balances(db::Connection& db, std::optional<PartyType> type) {
  std::string sql = "SELECT party_type, party_id, side, currency_code, fx_balance, book_gnf, " +
                    name_of("party_type", "party_id") + " AS party_name FROM fx_party_balances WHERE fx_balance > 0";
  if (type) sql += " AND party_type = ?";
  // SQLite sorts nulls first, so a balance whose party no longer has a row comes at the top, with
  // an empty name. For one party and currency, payable precedes receivable.
  sql += " ORDER BY party_name COLLATE NOCASE, currency_code, side";
  db::Statement q(db, sql);
  // Parameters 1 and 2 belong to the name expression in the SELECT list, which is why the optional
  // filter is bound at 3.
  q.bind_all(code(PartyType::Supplier), code(PartyType::Customer));
  if (type) q.bind(3, code(*type));
  std::vector<BalanceRow> out;
  while (q.step()) {
    out.push_back({read_key(q), q.get_money("fx_balance"), q.get_money("book_gnf"),
                   q.get_optional_text("party_name").value_or("")});
  }
  return out;
}

// Here the type and the id are parameters too, so six are bound in the order of the text: the
// type, the supplier code, the id, the customer code, the id, and the id again for third parties.
std::optional<std::string> party_name(db::Connection& db, PartyType type, std::int64_t id) {
  db::Statement q(db, "SELECT " + name_of("?", "?") + " AS name");
  q.bind_all(code(type), code(PartyType::Supplier), id, code(PartyType::Customer), id, id);
  // A SELECT without FROM yields one row whatever the id, so an unknown party shows as a null name
  // and not as a missing row.
  if (!q.step()) return std::nullopt;
  return q.get_optional_text("name");
}

// The entry is written as given: balance_fx and book_after must already hold the state after it,
// and party_name is not stored because it is looked up on each read.
std::int64_t insert_entry(db::Connection& db, const EntryRow& e) {
  db::Statement(db,
                "INSERT INTO fx_party_entries (party_type, party_id, side, currency_code, kind, entry_date, fx_amount,"
                " rate, gnf_value, book_released, gain_loss, balance_fx, book_after, account_id, ledger_entry_id, note,"
                " user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(code(e.key.party_type), e.key.party_id, code(e.key.side), e.key.currency_code, code(e.kind),
                e.entry_date, e.fx_amount, e.rate.micro, e.gnf_value, e.book_released, e.gain_loss, e.balance_fx,
                e.book_after, e.account_id, e.ledger_entry_id, e.note, e.user_id, e.created_at)
      .run();
  return db.last_insert_id();
}

// Ordered by id and not by entry_date, because balance_fx was recorded in the order of posting:
// sorted by date, a backdated entry would make the running balance jump.
std::vector<EntryRow> statement(db::Connection& db, PartyType type, std::int64_t party_id,
                                const std::string& currency) {
  db::Statement q(db,
                  entry_columns() + " WHERE e.party_type = ? AND e.party_id = ? AND e.currency_code = ? ORDER BY e.id");
  // The first two codes serve the party name, the third is the filter on the party.
  q.bind_all(code(PartyType::Supplier), code(PartyType::Customer), code(type), party_id, currency);
  std::vector<EntryRow> out;
  while (q.step()) out.push_back(read_entry(q));
  return out;
}

std::vector<EntryRow> settlements(db::Connection& db) {
  db::Statement q(db, entry_columns() + " WHERE e.kind = ? ORDER BY e.id DESC");
  q.bind_all(code(PartyType::Supplier), code(PartyType::Customer), code(EntryKind::Settlement));
  std::vector<EntryRow> out;
  while (q.step()) out.push_back(read_entry(q));
  return out;
}

// Rows of both sides can stand in one statement, so each carries its side, and balance_fx runs for
// that side alone. The gain or loss is null for a charge.
nlohmann::json statement_row_json(const EntryRow& e) {
  return {{"id", std::to_string(e.id)},
          {"entry_date", e.entry_date},
          {"kind", code(e.kind)},
          {"side", code(e.key.side)},
          {"note", text_or_null(e.note)},
          {"fx_amount", money_json(e.fx_amount)},
          {"currency_code", e.key.currency_code},
          {"rate", suppliers::rate_text(e.rate)},
          {"gnf_value", money_json(e.gnf_value)},
          {"gain_loss_gnf", money_or_null(e.gain_loss)},
          {"balance_fx", money_json(e.balance_fx)}};
}

}  // namespace zelko::fx
