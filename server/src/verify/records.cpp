/*
 * Keeps one database row per printed document under a random token, and reads it back for the
 * public page. issue_verification writes the row, update_verification_status later changes only
 * its status and tone, and load_verification rebuilds the document. The document's lines travel as
 * a JSON array in one text column, so writer and reader must agree on its keys: label, quantity,
 * amount.
 */
#include "verify/records.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/json.hpp"
#include "local/sync/records.hpp"

namespace zelko::verify {

std::string issue_verification(db::Connection& db, const VerifiableDocument& d) {
  const auto token = crypto::random_token(20);
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& l : d.lines)
    lines.push_back({{"label", l.label}, {"quantity", l.quantity}, {"amount", money_or_null(l.amount)}});
  // The `replace` handler swaps invalid UTF-8 in a label for U+FFFD; the default handler would
  // throw and no token would be issued.
  db::Statement(db,
                "INSERT INTO verification_tokens (token, kind_label, number, date, party, amount, currency, status,"
                " tone, lines, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(token, d.kind_label, d.number, d.date, d.party, d.amount, d.currency, d.status, d.tone,
                lines.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), iso_utc(now_seconds()))
      .run();
  return token;
}

// An unknown token matches no row and goes unreported. The table's CHECK accepts four tones only:
// success, warning, danger, neutral.
void update_verification_status(db::Connection& db, const std::string& token, const std::string& status,
                                const std::string& tone) {
  db::Statement(db, "UPDATE verification_tokens SET status = ?, tone = ? WHERE token = ?")
      .bind_all(status, tone, token)
      .run();
}

std::optional<VerifiableDocument> load_verification(db::Connection& db, const std::string& token) {
  db::Statement q(db,
                  "SELECT kind_label, number, date, party, amount, currency, status, tone, lines"
                  " FROM verification_tokens WHERE token = ?");
  q.bind(1, token);
  if (!q.step()) return std::nullopt;
  VerifiableDocument d;
  d.kind_label = q.get_text("kind_label");
  d.number = q.get_optional_text("number");
  d.date = q.get_optional_text("date");
  d.party = q.get_optional_text("party");
  d.amount = q.get_optional_money("amount");
  d.currency = q.get_text("currency");
  d.status = q.get_text("status");
  d.tone = q.get_text("tone");
  // With exceptions off, unreadable text gives a discarded value, which is not an array: the
  // document then loads without lines.
  const auto lines = nlohmann::json::parse(q.get_text("lines"), nullptr, false);
  if (lines.is_array()) {
    for (const auto& line : lines) {
      if (!line.is_object()) continue;
      DocumentLine l;
      l.label = line.value("label", "");
      l.quantity = line.value("quantity", "");
      if (auto a = line.find("amount"); a != line.end()) l.amount = Money::from_json(*a);
      d.lines.push_back(std::move(l));
    }
  }
  return d;
}

std::string address_base(db::Connection& db, const std::string& host) {
  if (const auto t = local::sync::load_terminal(db); t && !t->central_url.empty()) {
    // Trailing slashes go, so that a path starting with "/" can be appended without doubling them.
    std::string url = t->central_url;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
  }
  return "http://" + (host.empty() ? std::string("localhost") : host);
}

// None when the tenant row is absent; the public reply then has no issuer.
std::optional<std::string> issuer_name(db::Connection& db) {
  db::Statement t(db, "SELECT name FROM tenant WHERE id = 1");
  if (!t.step()) return std::nullopt;
  return t.get_text("name");
}

}  // namespace zelko::verify
