/*
 * Moves treasury accounts and ledger entries between their tables, C++ rows and JSON. Enumerations
 * are stored as short text codes, and each read turns the code back through the same function that
 * wrote it. An entry has a direction and an unsigned amount in memory but a single signed amount
 * in the table, so the sign is split on reading and put back on writing. Writing an entry and
 * setting its account's balance are separate calls, and nothing here ties them together: the
 * caller must make both, with the same resulting balance.
 */
#include "treasury/records.hpp"

#include "core/json.hpp"
#include "http/json_text.hpp"
#include "invoicing/records.hpp"

#include <array>

namespace zelko::treasury {

namespace {

// Searched by account_kind_of. A kind missing here can still be written through code(), but would
// be read back as Other.
constexpr std::array kKinds{AccountKind::Cash, AccountKind::MobileMoney, AccountKind::Bank, AccountKind::FxVault,
                            AccountKind::Other};

// Searched by piece_type_of. A piece type left out would still be stored, then read back as Manual
// in both the row and the JSON text, so a new type goes here, in code() and in the table's check.
constexpr std::array kPieces{PieceType::Sale,
                             PieceType::Expense,
                             PieceType::Transfer,
                             PieceType::ThirdPartyMovement,
                             PieceType::Manual,
                             PieceType::Opening,
                             PieceType::ThirdPartySettlement,
                             PieceType::AgentSwap,
                             PieceType::SupplierPayment,
                             PieceType::CustomerDeposit,
                             PieceType::CustomerWithdrawal,
                             PieceType::FxDeal,
                             PieceType::Payroll,
                             PieceType::Commission,
                             PieceType::CreditNote};

// Shared by the single and the list query. Columns are read by name in read_account_row, so a
// field added there must be selected here too.
constexpr const char* kAccountColumns =
    "SELECT id, name, kind, currency_code, current_balance, opening_balance, payment_method_key, note, is_active"
    " FROM treasury_accounts";

AccountRow read_account_row(const db::Statement& q) {
  const auto method = q.get_optional_text("payment_method_key");
  return {q.get_int("id"),
          q.get_text("name"),
          account_kind_of(q.get_text("kind")).value_or(AccountKind::Other),
          q.get_text("currency_code"),
          q.get_money("current_balance"),
          q.get_money("opening_balance"),
          method ? pos::payment_method_of(*method) : std::nullopt,
          q.get_optional_text("note"),
          q.get_bool("is_active")};
}

// The join brings in the account's name; account_id is NOT NULL and references the accounts, so it
// drops no entry.
constexpr const char* kEntryColumns =
    "SELECT l.id, l.entry_date, l.account_id, a.name AS account_name, l.piece_type, l.note, l.reference, l.amount,"
    " l.currency_code, l.balance_after, l.receipt_number, l.sale_id, l.payment_id, l.cash_session_id, l.user_id,"
    " l.third_party_id, l.customer_id, l.employee_id, l.expense_id, l.commission_id, l.supplier_id,"
    " l.created_at"
    " FROM ledger_entries l JOIN treasury_accounts a ON a.id = l.account_id";

EntryRow read_entry_row(const db::Statement& q) {
  EntryRow e;
  e.id = q.get_int("id");
  e.entry_date = q.get_text("entry_date");
  e.account_id = q.get_int("account_id");
  e.account_name = q.get_text("account_name");
  e.piece = piece_type_of(q.get_text("piece_type")).value_or(PieceType::Manual);
  e.note = q.get_optional_text("note");
  e.reference = q.get_optional_text("reference");
  // The sign becomes the direction and the amount loses it: a stored -2500 reads as Out with 2500,
  // and a stored 2500 as In with 2500. insert_entry does the reverse.
  const auto signed_amount = q.get_money("amount");
  e.direction = signed_amount.is_negative() ? Direction::Out : Direction::In;
  // Stored amounts stay within the amount bound, so their opposite is one too.
  e.amount = signed_amount.is_negative() ? signed_amount.negated().value() : signed_amount;
  e.currency_code = q.get_text("currency_code");
  e.balance_after = q.get_money("balance_after");
  e.receipt_number = q.get_optional_text("receipt_number");
  e.links = {q.get_optional_int("sale_id"),         q.get_optional_int("payment_id"),
             q.get_optional_int("cash_session_id"), q.get_optional_int("user_id"),
             q.get_optional_int("third_party_id"),  q.get_optional_int("customer_id"),
             q.get_optional_int("employee_id"),     q.get_optional_int("expense_id"),
             q.get_optional_int("commission_id"),   q.get_optional_int("supplier_id")};
  e.created_at = q.get_text("created_at");
  return e;
}

}  // namespace

// These texts are stored and must stay within the check on treasury_accounts.kind; changing one
// would make existing rows read as Other.
std::string_view code(AccountKind kind) {
  switch (kind) {
    case AccountKind::Cash:
      return "cash";
    case AccountKind::MobileMoney:
      return "mobile_money";
    case AccountKind::Bank:
      return "bank";
    case AccountKind::FxVault:
      return "fx_vault";
    case AccountKind::Other:
      return "other";
  }
  return {};
}

std::optional<AccountKind> account_kind_of(std::string_view text) {
  for (const auto kind : kKinds)
    if (code(kind) == text) return kind;
  return std::nullopt;
}

// Stored in piece_type and sent in the JSON, so the same texts must appear in the check on
// ledger_entries. The switch has no default, which lets a compiler warn about a type without a
// code.
std::string_view code(PieceType piece) {
  switch (piece) {
    case PieceType::Sale:
      return "sale";
    case PieceType::Expense:
      return "expense";
    case PieceType::Transfer:
      return "transfer";
    case PieceType::ThirdPartyMovement:
      return "third_party_movement";
    case PieceType::Manual:
      return "manual";
    case PieceType::Opening:
      return "opening";
    case PieceType::ThirdPartySettlement:
      return "third_party_settlement";
    case PieceType::AgentSwap:
      return "agent_swap";
    case PieceType::SupplierPayment:
      return "supplier_payment";
    case PieceType::CustomerDeposit:
      return "customer_deposit";
    case PieceType::CustomerWithdrawal:
      return "customer_withdrawal";
    case PieceType::FxDeal:
      return "fx_deal";
    case PieceType::Payroll:
      return "payroll";
    case PieceType::Commission:
      return "commission";
    case PieceType::CreditNote:
      return "credit_note";
  }
  return {};
}

std::optional<PieceType> piece_type_of(std::string_view text) {
  for (const auto piece : kPieces)
    if (code(piece) == text) return piece;
  return std::nullopt;
}

std::string_view code(Direction direction) { return direction == Direction::In ? "in" : "out"; }

std::optional<Direction> direction_of(std::string_view text) {
  if (text == "in") return Direction::In;
  if (text == "out") return Direction::Out;
  return std::nullopt;
}

// One row at most can match, as a unique index covers the methods that are set. An inactive
// account keeps its method but is not returned, so the result can be nullopt although method_owner
// names an owner.
std::optional<std::int64_t> account_for_method(db::Connection& db, pos::PaymentMethod method) {
  db::Statement q(db, "SELECT id FROM treasury_accounts WHERE payment_method_key = ? AND is_active = 1");
  q.bind(1, pos::code(method));
  if (!q.step()) return std::nullopt;
  return q.get_int("id");
}

// Finds inactive accounts as well; active_account_exists is the stricter test.
bool account_exists(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM treasury_accounts WHERE id = ?");
  q.bind(1, id);
  return q.step();
}

bool active_account_exists(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT 1 FROM treasury_accounts WHERE id = ? AND is_active = 1");
  q.bind(1, id);
  return q.step();
}

std::vector<AccountRow> all_accounts(db::Connection& db) {
  // Active accounts come first, then names regardless of ASCII case; the id settles equal names so
  // that the order stays the same between calls.
  db::Statement q(db, std::string(kAccountColumns) + " ORDER BY is_active DESC, name COLLATE NOCASE, id");
  std::vector<AccountRow> out;
  while (q.step()) out.push_back(read_account_row(q));
  return out;
}

std::optional<AccountRow> load_account(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kAccountColumns) + " WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_account_row(q);
}

nlohmann::json account_json(const AccountRow& a) {
  return {{"id", std::to_string(a.id)},
          {"name", a.name},
          {"kind", code(a.kind)},
          {"currency_code", a.currency_code},
          {"current_balance", money_json(a.current_balance)},
          {"opening_balance", money_json(a.opening_balance)},
          {"payment_method_key", a.payment_method ? nlohmann::json(pos::code(*a.payment_method)) : nlohmann::json()},
          {"note", text_or_null(a.note)},
          {"is_active", a.is_active}};
}

std::optional<std::string> method_owner(db::Connection& db, pos::PaymentMethod method,
                                        std::optional<std::int64_t> except) {
  // IS NOT rather than <>, because the excepted id may be NULL: "id IS NOT NULL" holds for each
  // account, whereas "id <> NULL" would match none. Inactive accounts count too, since the unique
  // index on methods also covers them.
  db::Statement q(db, "SELECT name FROM treasury_accounts WHERE payment_method_key = ? AND id IS NOT ?");
  q.bind_all(pos::code(method), except);
  if (!q.step()) return std::nullopt;
  return q.get_text("name");
}

namespace {

// An account without a method must be stored as NULL, not as an empty text, which the column's
// check would refuse.
std::optional<std::string_view> method_code(const std::optional<pos::PaymentMethod>& m) {
  if (!m) return std::nullopt;
  return pos::code(*m);
}

}  // namespace

// The opening balance is bound twice, so a new account's current balance equals it before the
// first entry. The account starts active through the column's default.
std::int64_t insert_account(db::Connection& db, const NewAccount& a, const std::string& now) {
  db::Statement(db,
                "INSERT INTO treasury_accounts (name, kind, currency_code, opening_balance, current_balance,"
                " payment_method_key, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(a.name, code(a.kind), a.currency_code, a.opening_balance, a.opening_balance,
                method_code(a.payment_method), a.note, now)
      .run();
  return db.last_insert_id();
}

// Writes all the editable fields at once: an absent note or method clears the stored one, so the
// caller passes the full wanted state. The balances are not touched, and an unknown id changes
// nothing without an error.
void update_account(db::Connection& db, std::int64_t id, const AccountChange& c) {
  db::Statement(db,
                "UPDATE treasury_accounts SET name = ?, kind = ?, currency_code = ?, note = ?, payment_method_key = ?,"
                " is_active = ? WHERE id = ?")
      .bind_all(c.name, code(c.kind), c.currency_code, c.note, method_code(c.payment_method), c.is_active, id)
      .run();
}

// Takes the new balance itself, not a difference, so the caller must work it out from the current
// one without another posting in between.
void set_balance(db::Connection& db, std::int64_t account_id, Money balance) {
  db::Statement(db, "UPDATE treasury_accounts SET current_balance = ? WHERE id = ?")
      .bind_all(balance, account_id)
      .run();
}

// The amount must come in above zero, as the direction alone gives the sign: Out with 2500 is
// stored as -2500. Zero is refused by the table's check. The id and account name in the row are
// ignored, and balance_after is stored as given, without being computed or compared here.
std::int64_t insert_entry(db::Connection& db, const EntryRow& e) {
  // Stored signed, so that a balance is the opening balance plus the sum of its entries.
  const Money signed_amount = e.direction == Direction::Out ? e.amount.negated().value() : e.amount;
  const auto& k = e.links;
  db::Statement(db,
                "INSERT INTO ledger_entries (account_id, piece_type, entry_date, amount, balance_after, currency_code,"
                " note, reference, receipt_number, sale_id, payment_id, cash_session_id, user_id, third_party_id,"
                " customer_id, employee_id, expense_id, commission_id, supplier_id, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(e.account_id, code(e.piece), e.entry_date, signed_amount, e.balance_after, e.currency_code, e.note,
                e.reference, e.receipt_number, k.sale_id, k.payment_id, k.cash_session_id, k.user_id, k.third_party_id,
                k.customer_id, k.employee_id, k.expense_id, k.commission_id, k.supplier_id, e.created_at)
      .run();
  return db.last_insert_id();
}

std::optional<EntryRow> load_entry(db::Connection& db, std::int64_t id) {
  db::Statement q(db, std::string(kEntryColumns) + " WHERE l.id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_entry_row(q);
}

// The account's name and the links to sales, customers and others are left out. A key added or
// renamed here must be changed in ledger_json_text as well.
nlohmann::json entry_json(const EntryRow& e) {
  return {{"id", std::to_string(e.id)},
          {"entry_date", e.entry_date},
          {"account_id", std::to_string(e.account_id)},
          {"piece_type", code(e.piece)},
          {"note", text_or_null(e.note)},
          {"reference", text_or_null(e.reference)},
          {"direction", code(e.direction)},
          {"amount", money_json(e.amount)},
          {"currency_code", e.currency_code},
          {"balance_after", money_json(e.balance_after)},
          {"receipt_number", text_or_null(e.receipt_number)},
          {"created_at", e.created_at}};
}

namespace {

// Only the filters given are written, so that the planner sees which index serves the call.
db::Statement filtered(db::Connection& db, std::string sql, const LedgerFilter& f) {
  // An always true condition, so that each filter can start with AND whether or not another one
  // precedes it.
  sql += " WHERE 1";
  if (f.account_id) sql += " AND l.account_id = ?";
  if (f.date_from) sql += " AND l.entry_date >= ?";
  if (f.date_to) sql += " AND l.entry_date <= ?";
  // The order is that of posting, not of entry_date, so that successive rows of one account follow
  // its running balance_after even when an entry is dated earlier.
  sql += " ORDER BY l.id DESC LIMIT ? OFFSET ?";
  db::Statement q(db, sql);
  // Values are bound in the order their placeholders were added. With only date_to given, it takes
  // position 1, the limit 2 and the offset 3; a new filter must therefore sit at the same place in
  // both lists.
  int i = 0;
  if (f.account_id) q.bind(++i, *f.account_id);
  if (f.date_from) q.bind(++i, *f.date_from);
  if (f.date_to) q.bind(++i, *f.date_to);
  // SQLite reads a negative LIMIT as no limit, and its grammar needs a LIMIT before OFFSET, so -1
  // stands for an absent one.
  q.bind(++i, f.limit.value_or(-1));
  q.bind(++i, f.offset);
  return q;
}

}  // namespace

// Builds the array as text while stepping through the rows, so no JSON tree or EntryRow is made
// for each. It does not join the accounts, which lets the index on one account's rows answer the
// query alone. An empty ledger gives "[]".
std::string ledger_json_text(db::Connection& db, const LedgerFilter& f) {
  // Columns in the order they are read below, so that each is found by name at once.
  auto q = filtered(db,
                    "SELECT l.amount, l.account_id, l.balance_after, l.created_at, l.currency_code, l.entry_date,"
                    " l.id, l.note, l.piece_type, l.receipt_number, l.reference FROM ledger_entries l",
                    f);
  std::string out = "[";
  bool first = true;
  while (q.step()) {
    if (!first) out += ',';
    first = false;
    const auto signed_amount = q.get_money("amount");
    const bool out_going = signed_amount.is_negative();
    // Keys in the order nlohmann-json writes `entry_json`, so that both give the same bytes.
    out += R"({"account_id":")";
    // Ids and amounts are written between quotes, as entry_json writes them; these texts need no
    // escaping, so the quotes are part of the literals around them.
    out += std::to_string(q.get_int("account_id"));
    out += R"(","amount":")";
    out += (out_going ? signed_amount.negated().value() : signed_amount).to_string();
    out += R"(","balance_after":")";
    out += q.get_money("balance_after").to_string();
    out += R"(","created_at":)";
    // The literal before it ends without a quote because this call writes the quotes along with
    // the escaped text; the nullable fields do the same, or write null.
    http::append_json_string(out, q.get_text("created_at"));
    out += R"(,"currency_code":)";
    http::append_json_string(out, q.get_text("currency_code"));
    out += R"(,"direction":")";
    out += code(out_going ? Direction::Out : Direction::In);
    out += R"(","entry_date":)";
    http::append_json_string(out, q.get_text("entry_date"));
    out += R"(,"id":")";
    out += std::to_string(q.get_int("id"));
    out += R"(","note":)";
    http::append_json_text_or_null(out, q.get_optional_text("note"));
    out += R"(,"piece_type":")";
    // Goes through the enumeration instead of copying the column, so that an unknown text gives
    // "manual" here just as it does in read_entry_row.
    out += code(piece_type_of(q.get_text("piece_type")).value_or(PieceType::Manual));
    out += R"(","receipt_number":)";
    http::append_json_text_or_null(out, q.get_optional_text("receipt_number"));
    out += R"(,"reference":)";
    http::append_json_text_or_null(out, q.get_optional_text("reference"));
    out += '}';
  }
  out += ']';
  return out;
}

// Uses the prefix under which migration 151 placed the former receipt counters, so the numbering
// goes on from them. Another prefix would start a separate sequence.
std::int64_t take_receipt_sequence(db::Connection& db, int year) { return invoicing::next_sequence(db, "RC", year); }

}  // namespace zelko::treasury
