#include "treasury/records.hpp"

#include "core/json.hpp"

#include <array>

namespace zelko::treasury {

namespace {

constexpr std::array kKinds{AccountKind::Cash, AccountKind::MobileMoney, AccountKind::Bank, AccountKind::FxVault,
                            AccountKind::Other};

}  // namespace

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

std::string_view code(LedgerSource source) {
  switch (source) {
    case LedgerSource::SalePayment:
      return "sale_payment";
    case LedgerSource::SaleExpense:
      return "sale_expense";
    case LedgerSource::SaleRefund:
      return "sale_refund";
    case LedgerSource::SaleReturn:
      return "sale_return";
    case LedgerSource::CustomerRepayment:
      return "customer_repayment";
    case LedgerSource::CustomerDeposit:
      return "customer_deposit";
    case LedgerSource::CustomerWithdrawal:
      return "customer_withdrawal";
    case LedgerSource::Payroll:
      return "payroll";
    case LedgerSource::SupplierPayment:
      return "supplier_payment";
  }
  return {};
}

Status post_entry(db::Connection& db, const LedgerEntry& e, std::optional<std::int64_t> customer_id) {
  if (e.amount.is_zero()) return ok_status();
  // The new balance is added here, checked: SQLite would turn an overflowing sum into a REAL.
  Money balance;
  {
    db::Statement q(db, "SELECT current_balance FROM treasury_accounts WHERE id = ?");
    q.bind(1, e.account_id);
    if (q.step()) balance = q.get_money("current_balance");
  }
  auto moved = balance.plus(e.amount);
  if (!moved) return Error::invalid("Le solde du compte de trésorerie dépasserait ce que la caisse peut enregistrer.");
  db::Statement(db,
                "INSERT INTO ledger_entries (account_id, amount, label, source, sale_id, payment_id, cash_session_id,"
                " user_id, created_at, customer_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(e.account_id, e.amount, e.label, code(e.source), e.sale_id, e.payment_id, e.cash_session_id, e.user_id,
                e.created_at, customer_id)
      .run();
  db::Statement(db, "UPDATE treasury_accounts SET current_balance = ? WHERE id = ?")
      .bind_all(moved.value(), e.account_id)
      .run();
  return ok_status();
}

std::optional<std::int64_t> account_for_method(db::Connection& db, pos::PaymentMethod method) {
  db::Statement q(db, "SELECT id FROM treasury_accounts WHERE payment_method_key = ? AND is_active = 1");
  q.bind(1, pos::code(method));
  if (!q.step()) return std::nullopt;
  return q.get_int("id");
}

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
  db::Statement q(db,
                  "SELECT id, name, kind, currency_code, current_balance, opening_balance, payment_method_key, note,"
                  " is_active FROM treasury_accounts ORDER BY is_active DESC, name COLLATE NOCASE, id");
  std::vector<AccountRow> out;
  while (q.step()) {
    const auto method = q.get_optional_text("payment_method_key");
    out.push_back({q.get_int("id"), q.get_text("name"),
                   account_kind_of(q.get_text("kind")).value_or(AccountKind::Other), q.get_text("currency_code"),
                   q.get_money("current_balance"), q.get_money("opening_balance"),
                   method ? pos::payment_method_of(*method) : std::nullopt, q.get_optional_text("note"),
                   q.get_bool("is_active")});
  }
  return out;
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

std::optional<std::string> method_owner(db::Connection& db, pos::PaymentMethod method) {
  db::Statement q(db, "SELECT name FROM treasury_accounts WHERE payment_method_key = ?");
  q.bind(1, pos::code(method));
  if (!q.step()) return std::nullopt;
  return q.get_text("name");
}

std::int64_t insert_account(db::Connection& db, const NewAccount& a, const std::string& now) {
  db::Statement(db,
                "INSERT INTO treasury_accounts (name, kind, currency_code, opening_balance, current_balance,"
                " payment_method_key, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(a.name, code(a.kind), a.currency_code, a.opening_balance, a.opening_balance,
                a.payment_method ? std::optional<std::string_view>(pos::code(*a.payment_method)) : std::nullopt, a.note,
                now)
      .run();
  return db.last_insert_id();
}

}  // namespace zelko::treasury
