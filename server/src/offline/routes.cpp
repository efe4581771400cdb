#include "offline/routes.hpp"

#include "core/clock.hpp"
#include "http/body.hpp"
#include "pos/records.hpp"
#include "pos/payments/service.hpp"

#include <cstdio>

namespace zelko::offline {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;
using nlohmann::json;

Error field_error(const std::string& field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

bool is_device_key(const std::string& k) {
  if (k.size() != 32) return false;
  for (char c : k)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string current_year() { return iso_utc(now_seconds()).substr(0, 4); }

// "FCT-2026-T01-00042" of terminal T01 → 42 in 2026; anything else is not one of its numbers.
std::optional<std::int64_t> sequence_of(const std::string& number, const std::string& year, const std::string& code) {
  const std::string prefix = "FCT-" + year + "-" + code + "-";
  if (number.rfind(prefix, 0) != 0) return std::nullopt;
  const auto digits = number.substr(prefix.size());
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoll(digits);
}

json terminal_json(db::Connection& db, std::int64_t id) {
  db::Statement q(db, "SELECT id, code, store_id, name FROM offline_terminals WHERE id = ?");
  q.bind(1, id);
  q.step();
  db::Statement n(db, "SELECT COALESCE(MAX(invoice_sequence), 0) FROM offline_uploads WHERE terminal_id = ? AND invoice_year = ?");
  n.bind_all(id, current_year());
  n.step();
  return {{"id", std::to_string(q.get_int(0))},
          {"code", q.get_text(1)},
          {"store_id", std::to_string(q.get_int(2))},
          {"name", q.get_text(3)},
          {"last_numbers", {{"sale_invoice", n.get_int(0)}}}};
}

Result<Reply> register_terminal(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  const auto key = http::text_field(req.body, "device_key");
  if (!key || !is_device_key(*key)) return field_error("device_key", "Clé d'appareil invalide : 32 caractères hexadécimaux.");
  const auto store = http::id_field(req.body, "store_id");
  if (!store) return field_error("store_id", "Choisissez le magasin du terminal.");
  auto name = http::trimmed_field(req.body, "name").value_or("");
  if (name.empty()) name = "Caisse";
  name = http::cut(name, 120);
  const auto platform = http::cut(http::trimmed_field(req.body, "platform").value_or("web"), 40);
  db::Statement s(req.db(), "SELECT 1 FROM stores WHERE id = ? AND is_active = 1");
  s.bind(1, *store);
  if (!s.step()) return Error::not_found("Magasin introuvable.");
  const auto now = iso_utc(now_seconds());
  db::Statement found(req.db(), "SELECT id, is_active FROM offline_terminals WHERE device_key = ?");
  found.bind(1, *key);
  if (found.step()) {
    const auto id = found.get_int(0);
    if (found.get_int(1) == 0) return Error::forbidden("Ce terminal est désactivé : il ne peut plus numéroter de ventes.");
    db::Statement(req.db(), "UPDATE offline_terminals SET store_id = ?, name = ?, platform = ?, last_seen_at = ? WHERE id = ?")
        .bind_all(*store, name, platform, now, id)
        .run();
    return Reply::json(terminal_json(req.db(), id));
  }
  db::Statement(req.db(),
                "INSERT INTO offline_terminals (device_key, code, name, platform, store_id, created_at, last_seen_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(*key, "tmp-" + *key, name, platform, *store, now, now)
      .run();
  const auto id = req.db().last_insert_id();
  // Short codes from the id: unique as the ids are, and readable inside an invoice number.
  char code[24];
  std::snprintf(code, sizeof code, "T%02lld", static_cast<long long>(id));
  db::Statement(req.db(), "UPDATE offline_terminals SET code = ? WHERE id = ?").bind_all(std::string(code), id).run();
  return Reply::json(terminal_json(req.db(), id));
}

// Never a 5xx for what the device sent: the queue retries those for ever. Every refusal here is a
// 4xx it keeps with its message.
Result<Reply> upload(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  const auto reference = http::text_field(req.body, "client_reference");
  if (!reference || reference->empty() || http::char_count(*reference) > 100)
    return field_error("client_reference", "Référence de la vente hors ligne manquante.");
  {
    db::Statement q(req.db(), "SELECT sale_id FROM offline_uploads WHERE client_reference = ?");
    q.bind(1, *reference);
    if (q.step()) return Reply::json(pos::sale_json(req.db(), q.get_int(0)));  // already received
  }
  std::optional<std::int64_t> terminal;
  std::string terminal_code;
  if (req.body.contains("terminal_id") && !req.body["terminal_id"].is_null()) {
    terminal = http::id_field(req.body, "terminal_id");
    if (!terminal) return field_error("terminal_id", "Terminal invalide.");
    db::Statement t(req.db(), "SELECT code, is_active FROM offline_terminals WHERE id = ?");
    t.bind(1, *terminal);
    if (!t.step()) return Error::not_found("Terminal inconnu.");
    if (t.get_int(1) == 0) return Error::forbidden("Ce terminal est désactivé : ses ventes hors ligne sont refusées.");
    terminal_code = t.get_text(0);
  }
  std::optional<std::string> invoice;
  if (req.body.contains("invoice_number") && !req.body["invoice_number"].is_null()) {
    invoice = http::trimmed_field(req.body, "invoice_number");
    if (!invoice || invoice->empty() || http::char_count(*invoice) > 60) return field_error("invoice_number", "Numéro de facture invalide.");
  }
  const auto draft_text = req.body.contains("draft_sale_id") && req.body["draft_sale_id"].is_string()
                              ? req.body["draft_sale_id"].get<std::string>()
                              : (req.body.contains("draft_sale_id") ? req.body["draft_sale_id"].dump() : std::string());
  auto sale = pos::load_sale(req.db(), draft_text);
  if (!sale) return sale.error();
  if (sale->status == "cancelled" || sale->status == "refunded")
    return Error::conflict("La vente " + sale->receipt_number.value_or(std::to_string(sale->id)) +
                           " a été annulée ou remboursée : la vente hors ligne ne peut pas être enregistrée.");
  if (invoice) {
    db::Statement q(req.db(), "SELECT 1 FROM sales WHERE invoice_number = ? AND id <> ?");
    q.bind_all(*invoice, sale->id);
    if (q.step()) return Error::conflict("Le numéro de facture " + *invoice + " est déjà attribué à une autre vente.");
  }
  const json pending = req.body.value("pending_payments", json::array());
  if (!pending.is_array()) return field_error("pending_payments", "Paiements en attente invalides.");
  const auto delivery = http::text_field(req.body, "delivery").value_or("now");
  if (delivery != "now" && delivery != "later") return field_error("delivery", "Choix de livraison inconnu : « now » ou « later ».");

  if (sale->status == "paid") {
    // The checkout went through and its reply was lost: fine when every pending payment is this sale's.
    for (const auto& p : pending) {
      const auto key = p.is_object() ? http::text_field(p, "idempotency_key") : std::nullopt;
      db::Statement q(req.db(), "SELECT sale_id FROM sale_payments WHERE idempotency_key = ?");
      q.bind(1, key.value_or(""));
      if (!q.step() || q.get_int(0) != sale->id)
        return Error::conflict("Cette vente est déjà encaissée : un paiement hors ligne n'y figure pas.");
    }
  } else {
    const auto user = req.principal ? std::optional<std::int64_t>(req.user_id()) : std::nullopt;
    for (const auto& p : pending) {
      if (!p.is_object()) return field_error("pending_payments", "Paiement en attente invalide.");
      auto payment = pos::read_payment(p);
      if (!payment) return payment.error();
      auto paid = pos::add_payment(req.db(), sale->id, payment.value(), user);
      if (!paid) return paid.error();
    }
    auto now_sale = pos::load_sale(req.db(), sale->id);
    if (!now_sale) return now_sale.error();
    if (now_sale->balance_due() > Money())
      return Error::invalid("Il reste " + now_sale->balance_due().to_string() +
                            " GNF à payer : la vente hors ligne ne peut pas être clôturée.");
    auto done = pos::check_out(req.db(), sale->id, delivery == "later" ? pos::Delivery::Later : pos::Delivery::Now, user);
    if (!done) return done.error();
  }
  std::optional<std::int64_t> sequence;
  std::optional<std::string> year;
  if (invoice) {
    db::Statement(req.db(), "UPDATE sales SET invoice_number = ? WHERE id = ?").bind_all(*invoice, sale->id).run();
    if (terminal && invoice->size() > 9) {
      year = invoice->substr(4, 4);
      sequence = sequence_of(*invoice, *year, terminal_code);
      if (!sequence) year.reset();
    }
  }
  db::Statement(req.db(),
                "INSERT INTO offline_uploads (client_reference, sale_id, terminal_id, invoice_number, invoice_year,"
                " invoice_sequence, received_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind_all(*reference, sale->id, terminal, invoice, year, sequence, iso_utc(now_seconds()))
      .run();
  return Reply::json(pos::sale_json(req.db(), sale->id));
}

Result<Reply> set_active(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  if (!id || !req.body.is_object() || !req.body.contains("active") || !req.body["active"].is_boolean())
    return Error::bad_input("{active: true|false} attendu.");
  db::Statement(req.db(), "UPDATE offline_terminals SET is_active = ? WHERE id = ?")
      .bind_all(req.body["active"].get<bool>() ? 1 : 0, *id)
      .run();
  if (req.db().changes() == 0) return Error::not_found("Terminal inconnu.");
  return Reply::json(terminal_json(req.db(), *id));
}

}  // namespace

std::vector<http::Route> routes() {
  const auto seller = Access::at_least(Role::Agent);
  return {
      {Method::Post, "/api/v1/offline/terminals/register", register_terminal, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/offline", upload, seller, Mode::Write},
  };
}

std::vector<http::Route> test_routes() {
  return {{Method::Post, "/api/v1/test/offline-terminals/{id}/active", set_active, Access::at_least(Role::Agent), Mode::Write}};
}

// Append only: a migration that has run is never edited.
std::vector<db::Migration> migrations() {
  return {
      {21, "offline terminals and the sales they uploaded", R"sql(
        CREATE TABLE offline_terminals (
          id            INTEGER PRIMARY KEY,
          device_key    TEXT NOT NULL UNIQUE,
          code          TEXT NOT NULL UNIQUE,
          name          TEXT NOT NULL,
          platform      TEXT NOT NULL,
          store_id      INTEGER NOT NULL REFERENCES stores(id),
          is_active     INTEGER NOT NULL DEFAULT 1,
          created_at    TEXT NOT NULL,
          last_seen_at  TEXT NOT NULL
        ) STRICT;
        -- One row per queued sale received: a second upload of the same reference changes nothing.
        CREATE TABLE offline_uploads (
          id                INTEGER PRIMARY KEY,
          client_reference  TEXT NOT NULL UNIQUE,
          sale_id           INTEGER NOT NULL REFERENCES sales(id),
          terminal_id       INTEGER REFERENCES offline_terminals(id),
          invoice_number    TEXT UNIQUE,
          invoice_year      TEXT,
          invoice_sequence  INTEGER,
          received_at       TEXT NOT NULL
        ) STRICT;
        CREATE INDEX offline_uploads_terminal ON offline_uploads(terminal_id, invoice_year);
        CREATE UNIQUE INDEX sales_invoice_number ON sales(invoice_number) WHERE invoice_number IS NOT NULL;
      )sql"},
  };
}

}  // namespace zelko::offline
