#include "pos/payments/service.hpp"

#include "http/body.hpp"
#include "pos/handlers.hpp"
#include "pos/rules.hpp"

namespace zelko::pos {

namespace {

Money loyalty_step(db::Connection& db) {
  db::Statement q(db, "SELECT value FROM settings WHERE key = 'loyalty_gnf_per_point'");
  if (q.step())
    if (auto m = Money::parse(q.get_text("value"))) return *m;
  return Money::from_units(1000);
}

}  // namespace

Result<PaymentInput> read_payment(const nlohmann::json& body) {
  PaymentInput in;
  const auto method = http::text_field(body, "method");
  if (!method || !is_payment_method(*method)) return field_error("method", "Moyen de paiement inconnu.");
  in.method = *method;
  if (!body.contains("amount") || body["amount"].is_null() || body["amount"] == "")
    return field_error("amount", "Indiquez le montant du paiement.");
  auto amount = Money::from_json(body["amount"]);
  if (!amount) return field_error("amount", "Montant invalide : chiffres et au plus 2 décimales.");
  in.amount = *amount;
  const auto key = http::trimmed_field(body, "idempotency_key");
  if (!key || key->empty() || http::char_count(*key) > 120)
    return field_error("idempotency_key", "Clé d'idempotence absente ou invalide.");
  in.idempotency_key = *key;
  in.credit_note_id = http::id_field(body, "external_reference");
  return in;
}

Result<SaleRow> add_payment(db::Connection& db, SaleId sale_id, const PaymentInput& payment,
                            std::optional<std::int64_t> user) {
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  const auto& method = payment.method;
  const auto amount = payment.amount;

  // A key names one payment: its replay answers the sale as it stands, anything else under it is a conflict.
  {
    db::Statement q(db, "SELECT sale_id, method, amount FROM sale_payments WHERE idempotency_key = ?");
    q.bind(1, payment.idempotency_key);
    if (q.step()) {
      if (q.get_int("sale_id") == sale->id && q.get_text("method") == method && q.get_money("amount") == amount)
        return sale;
      return Error::conflict("Cette clé de paiement a déjà servi pour un autre paiement.");
    }
  }
  if (!is_open_status(sale->status))
    return Error::conflict("Cette vente est clôturée : elle ne reçoit plus de paiement.");

  PaymentAsk ask{method, amount, sale->balance_due(), sale->customer_id.has_value(), std::nullopt, false};
  std::optional<std::int64_t> note_id;
  std::optional<std::string> reference;
  if (method == "credit_note") {
    if (!payment.credit_note_id) return field_error("external_reference", "Choisissez l'avoir à utiliser.");
    db::Statement q(db, "SELECT id, customer_id, balance FROM credit_notes WHERE id = ?");
    q.bind(1, *payment.credit_note_id);
    if (!q.step()) return Error::not_found("Avoir introuvable.");
    note_id = q.get_int("id");
    reference = std::to_string(*note_id);
    ask.credit_note_balance = q.get_money("balance");
    ask.credit_note_matches = sale->customer_id && q.get_optional_int("customer_id") == sale->customer_id;
  }
  auto outcome = accept_payment(ask);
  if (!outcome) return outcome.error();

  const auto now = now_text();
  std::optional<std::int64_t> account;
  if (is_treasury_method(method)) account = account_for_method(db, method);
  db::Statement(db,
                "INSERT INTO sale_payments (sale_id, method, amount, change_given, external_reference, credit_note_id,"
                " idempotency_key, treasury_account_id, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(sale->id, method, amount, outcome->change, reference, note_id, payment.idempotency_key, account, user,
                now)
      .run();
  const auto payment_id = db.last_insert_id();
  const auto session = user ? open_session_of(db, *user) : std::nullopt;
  if (account.has_value())
    post_ledger(db, account.value_or(0), outcome->collected, "Encaissement vente " + std::to_string(sale->id),
                "sale_payment", sale->id, payment_id, session, user, now);
  if (method == "credit") {
    db::Statement(db, "UPDATE customers SET credit_balance = credit_balance + ? WHERE id = ?")
        .bind_all(amount, *sale->customer_id)
        .run();
    db::Statement(db, "INSERT INTO customer_credit_entries (customer_id, amount, sale_id, payment_id, created_at)"
                      " VALUES (?, ?, ?, ?, ?)")
        .bind_all(*sale->customer_id, amount, sale->id, payment_id, now)
        .run();
  }
  if (note_id)
    db::Statement(db, "UPDATE credit_notes SET balance = balance - ? WHERE id = ?").bind_all(amount, *note_id).run();
  if (sale->status == "draft")
    db::Statement(db, "UPDATE sales SET status = 'awaiting_payment' WHERE id = ?").bind(1, sale->id).run();
  update_totals(db, sale->id);
  return load_sale(db, sale->id);
}

Result<Delivery> read_delivery(const nlohmann::json& body) {
  if (!body.is_object() || !body.contains("delivery") || body["delivery"].is_null()) return Delivery::Now;
  const auto d = http::text_field(body, "delivery");
  if (d == "now") return Delivery::Now;
  if (d == "later") return Delivery::Later;
  return field_error("delivery", "Choix de livraison inconnu : « now » ou « later ».");
}

Result<SaleRow> check_out(db::Connection& db, SaleId sale_id, Delivery delivery, std::optional<std::int64_t> user) {
  auto sale = load_sale(db, sale_id);
  if (!sale) return sale.error();
  if (!is_open_status(sale->status)) return Error::conflict("Cette vente n'est plus ouverte : rien à encaisser.");
  const auto items = load_items(db, sale->id);
  if (items.empty()) return Error::invalid("La vente n'a aucun article.");
  if (sale->balance_due() > Money())
    return Error::invalid("Il reste " + sale->balance_due().to_string() + " GNF à payer avant d'encaisser.");

  const auto now = now_text();
  const auto session = user ? open_session_of(db, *user) : std::nullopt;
  db::Statement(db,
                "INSERT INTO receipt_counters (store_id, last_number) VALUES (?, 1)"
                " ON CONFLICT (store_id) DO UPDATE SET last_number = last_number + 1")
      .bind(1, sale->store_id)
      .run();
  std::int64_t sequence = 1;
  {
    db::Statement q(db, "SELECT last_number FROM receipt_counters WHERE store_id = ?");
    q.bind(1, sale->store_id);
    if (q.step()) sequence = q.get_int("last_number");
  }
  const auto number = receipt_number(sale->store_id, sequence);
  if (delivery == Delivery::Now) {
    for (const auto& item : items) {
      if (!item.is_misc && item.variant_id)
        stock_out(db, sale->store_id, *item.variant_id, stock_units(item.quantity, item.packaging_factor), sale->id,
                  user, now);
    }
    db::Statement(db, "UPDATE sale_items SET delivered_qty = quantity WHERE sale_id = ?").bind(1, sale->id).run();
  } else {
    // Free lines hold no stock: they count as handed over at once.
    db::Statement(db, "UPDATE sale_items SET delivered_qty = quantity WHERE sale_id = ? AND is_misc = 1")
        .bind(1, sale->id)
        .run();
  }
  // What the shop paid itself for a free line leaves the account named for it.
  for (const auto& item : items)
    if (item.is_misc && item.expense_account_id && item.expense_amount)
      post_ledger(db, *item.expense_account_id, -*item.expense_amount, "Dépense : " + item.label, "sale_expense",
                  sale->id, std::nullopt, session, user, now);
  std::int64_t points = 0;
  if (sale->customer_id) {
    points = loyalty_points(sale->total, loyalty_step(db));
    if (points > 0) {
      db::Statement(db, "UPDATE customers SET loyalty_points = loyalty_points + ? WHERE id = ?")
          .bind_all(points, *sale->customer_id)
          .run();
      db::Statement(db, "INSERT INTO loyalty_entries (customer_id, sale_id, points, created_at) VALUES (?, ?, ?, ?)")
          .bind_all(*sale->customer_id, sale->id, points, now)
          .run();
    }
  }
  db::Statement(db,
                "UPDATE sales SET status = 'paid', receipt_number = ?, stock_mode = ?, loyalty_points_earned = ?,"
                " cash_session_id = ?, paid_at = ? WHERE id = ?")
      .bind_all(number, delivery == Delivery::Now ? "at_checkout" : "on_delivery", points, session, now, sale->id)
      .run();
  return load_sale(db, sale->id);
}

}  // namespace zelko::pos
