/*
 * Turns the JSON of a device into the service's input structs, and the service's result into a
 * reply. Handlers check the shape of each field and name the faulty one in the error; whether a
 * terminal, sale or session exists is decided further down, in the service. The route that
 * switches a terminal on or off is returned apart, by test_routes.
 */
#include "offline/routes.hpp"

#include "http/body.hpp"
#include "offline/service.hpp"
#include "pos/handlers.hpp"

namespace zelko::offline {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;
using nlohmann::json;
using pos::field_error;

// Exactly 32 characters among 0-9 and a-f. Uppercase is refused, so the same key cannot arrive in
// two spellings and register two terminals.
bool is_device_key(const std::string& k) {
  if (k.size() != 32) return false;
  for (char c : k)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// An error passes through unchanged. On success the JSON also needs the database, for the
// terminal's last invoice sequence.
Result<Reply> terminal_reply(Request& req, const Result<TerminalRow>& terminal) {
  if (!terminal) return terminal.error();
  return Reply::json(terminal_json(req.db(), terminal.value()));
}

Result<Reply> register_device(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  TerminalInput in;
  const auto key = http::text_field(req.body, "device_key");
  if (!key || !is_device_key(*key))
    return field_error("device_key", "Clé d'appareil invalide : 32 caractères hexadécimaux.");
  in.device_key = *key;
  const auto store = http::id_field(req.body, "store_id");
  if (!store) return field_error("store_id", "Choisissez le magasin du terminal.");
  in.store_id = *store;
  in.name = http::trimmed_field(req.body, "name").value_or("");
  // A missing or blank name falls back to a default, so a terminal is not saved nameless through
  // this route.
  if (in.name.empty()) in.name = "Caisse";
  in.name = http::cut(in.name, 120);
  in.platform = http::cut(http::trimmed_field(req.body, "platform").value_or("web"), 40);
  return terminal_reply(req, offline::register_terminal(req.db(), in));
}

Result<Reply> upload(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  UploadInput in;
  const auto reference = http::text_field(req.body, "client_reference");
  if (!reference || reference->empty() || http::char_count(*reference) > 100)
    return field_error("client_reference", "Référence de la vente hors ligne manquante.");
  in.client_reference = *reference;
  // Absent and null both mean no terminal, but a value that cannot be read as an id is an error.
  // Treating it as absent would skip the service's check that the terminal is active.
  if (req.body.contains("terminal_id") && !req.body["terminal_id"].is_null()) {
    in.terminal_id = http::id_field(req.body, "terminal_id");
    if (!in.terminal_id) return field_error("terminal_id", "Terminal invalide.");
  }
  if (req.body.contains("invoice_number") && !req.body["invoice_number"].is_null()) {
    in.invoice_number = http::trimmed_field(req.body, "invoice_number");
    if (!in.invoice_number || in.invoice_number->empty() || http::char_count(*in.invoice_number) > 60)
      return field_error("invoice_number", "Numéro de facture invalide.");
  }
  // A string is taken as it is and another JSON value is dumped to text, so 42 and "42" name the
  // same draft.
  if (req.body.contains("draft_sale_id"))
    in.draft_sale_id = req.body["draft_sale_id"].is_string() ? req.body["draft_sale_id"].get<std::string>()
                                                             : req.body["draft_sale_id"].dump();
  if (req.body.contains("cash_session_id") && !req.body["cash_session_id"].is_null()) {
    in.cash_session_id = http::id_field(req.body, "cash_session_id");
    if (!in.cash_session_id) return field_error("cash_session_id", "Session de caisse invalide.");
  }
  // The default applies only when the key is absent. An explicit null stays null and fails the
  // array check below. The elements themselves are checked by upload_sale.
  in.pending_payments = req.body.value("pending_payments", json::array());
  if (!in.pending_payments.is_array()) return field_error("pending_payments", "Paiements en attente invalides.");
  // A missing choice counts as "now"; other words are refused rather than guessed.
  const auto delivery = http::text_field(req.body, "delivery").value_or("now");
  if (delivery != "now" && delivery != "later")
    return field_error("delivery", "Choix de livraison inconnu : « now » ou « later ».");
  in.delivery = delivery == "later" ? pos::Delivery::Later : pos::Delivery::Now;
  return pos::sale_reply(req, upload_sale(req.db(), in, pos::caller(req)));
}

Result<Reply> set_active(Request& req) {
  const auto id = http::parse_id(req.param("id"));
  // `active` must be a real JSON boolean: "true" in quotes or 1 is refused.
  if (!id || !req.body.is_object() || !req.body.contains("active") || !req.body["active"].is_boolean())
    return Error::bad_input("{active: true|false} attendu.");
  // The update comes first because its result proves the row exists, which is what allows
  // load_terminal's optional to be dereferenced on the next line.
  if (!set_terminal_active(req.db(), *id, req.body["active"].get<bool>())) return Error::not_found("Terminal inconnu.");
  return terminal_reply(req, *load_terminal(req.db(), *id));
}

}  // namespace

std::vector<http::Route> routes() {
  const auto seller = Access::at_least(Role::Agent);
  return {
      {Method::Post, "/api/v1/offline/terminals/register", register_device, seller, Mode::Write},
      {Method::Post, "/api/v1/pos/sales/offline", upload, seller, Mode::Write},
  };
}

std::vector<http::Route> test_routes() {
  return {{Method::Post, "/api/v1/test/offline-terminals/{id}/active", set_active, Access::at_least(Role::Agent),
           Mode::Write}};
}

}  // namespace zelko::offline
