/*
 * Issues verification tokens for printed documents and serves the public route that looks them up.
 * issue_verification stores the document unmasked under a new token; lookup finds the row by that
 * token and masks the party and the line labels while building the reply. A later change of state
 * reaches the page through update_verification_status, which touches the same row. Lookups are
 * throttled by client address through one counter shared by all requests.
 */
#include "verify/verification.hpp"

#include "auth/throttle.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"

namespace zelko::verify {

namespace {

using http::Access;
using http::Method;
using http::Reply;
using http::Request;

const char* kBullet = "\u2022";

// Splits UTF-8 text into code points (bytes of each), so masking never cuts a letter in two.
std::vector<std::string> code_points(std::string_view word) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < word.size();) {
    const auto c = static_cast<unsigned char>(word[i]);
    const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // substr stops at the end of the text, so a sequence cut short gives a shorter last piece
    // instead of reading past it.
    out.emplace_back(word.substr(i, len));
    i += len;
  }
  return out;
}

// `keep` receives a word's code points and returns how many leading ones stay readable; each of
// the others becomes one bullet, so the word's length still shows. Only the space separates words,
// and repeated spaces are kept because the empty words between them add nothing.
template <class Keep>
std::string mask_words(std::string_view text, Keep keep) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const auto cps = code_points(text.substr(start, end - start));
    const std::size_t kept = keep(cps);
    for (std::size_t i = 0; i < cps.size(); ++i) out += i < kept ? cps[i] : kBullet;
    if (end == text.size()) break;
    out += ' ';
    start = end + 1;
  }
  return out;
}

// True for an empty word as well; mask_label tests the length first, so that case does not depend
// on it.
bool all_digits(const std::vector<std::string>& cps) {
  for (const auto& c : cps)
    if (c.size() != 1 || c[0] < '0' || c[0] > '9') return false;
  return true;
}

bool plausible_token(const std::string& token) {
  if (token.size() < 16 || token.size() > 64) return false;
  // The cast matters: isalnum is undefined for a negative char, which a non-ASCII byte can be.
  for (char c : token)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

auth::Throttle& lookups() {
  // A function-local static, built on first use and kept for the life of the process, so counts
  // carry over from one request to the next.
  static auth::Throttle t(30, std::chrono::minutes(1));
  return t;
}

// The column holds hundredths: 150000 is read as cents and stands for 1500.00. NULL becomes a JSON
// null, so the key stays in the reply.
nlohmann::json money_or_null(const db::Statement& q, int column) {
  auto v = q.get_optional_int(column);
  return v ? nlohmann::json(Money::from_cents(*v).to_string()) : nlohmann::json(nullptr);
}

nlohmann::json text_or_null(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

Result<Reply> lookup(Request& req) {
  const std::string address = req.client_address();
  if (lookups().blocked(address)) return Error::throttled("Trop de vérifications. Réessayez dans une minute.");
  lookups().record(address);
  const auto token = req.param("token");
  const char* unknown = "Ce document est introuvable ou n'est pas authentique.";
  if (!plausible_token(token)) return Error::not_found(unknown);
  // The reply below reads these columns by position, from kind_label at 0 to lines at 8;
  // reordering the SELECT means renumbering them.
  db::Statement q(req.db,
                  "SELECT kind_label, number, date, party, amount, currency, status, tone, lines"
                  " FROM verification_tokens WHERE token = ?");
  q.bind(1, token);
  if (!q.step()) return Error::not_found(unknown);

  nlohmann::json out = {
      {"kind_label", q.get_text(0)},
      {"amount", money_or_null(q, 4)},
      {"currency", q.get_text(5)},
      {"status", q.get_text(6)},
      {"tone", q.get_text(7)},
      {"lines", nlohmann::json::array()},
  };
  if (auto v = q.get_optional_text(1)) out["number"] = *v;
  if (auto v = q.get_optional_text(2)) out["date"] = *v;
  if (auto v = q.get_optional_text(3)) out["party"] = mask_name(*v);
  // The text is the array issue_verification wrote, or the column's default "[]", for which
  // nothing is added. Line amounts were stored as formatted text and are copied unchanged, unlike
  // the document's amount, which is converted from cents.
  for (const auto& line : nlohmann::json::parse(q.get_text(8))) {
    out["lines"].push_back({{"label", mask_label(line.value("label", ""))},
                            {"quantity", line.value("quantity", "")},
                            {"amount", line.contains("amount") ? line["amount"] : nlohmann::json(nullptr)}});
  }
  db::Statement t(req.db, "SELECT name FROM tenant WHERE id = 1");
  if (t.step()) out["issuer"] = t.get_text(0);
  return Reply::json(out);
}

}  // namespace

std::string mask_name(std::string_view text) {
  return mask_words(text, [](const std::vector<std::string>& cps) { return std::min<std::size_t>(1, cps.size()); });
}

std::string mask_label(std::string_view text) {
  return mask_words(text, [](const std::vector<std::string>& cps) {
    // Short words such as "kg" and whole numbers stay readable. Others keep half, rounded up:
    // "Clou" keeps (4 + 1) / 2 = 2 letters.
    if (cps.size() <= 3 || all_digits(cps)) return cps.size();
    return (cps.size() + 1) / 2;
  });
}

// 20 random bytes make 27 base64url characters, within the 16 to 64 that plausible_token accepts;
// a change of size must stay in that range or lookups would refuse the tokens.
std::string issue_verification(db::Connection& db, const VerifiableDocument& d) {
  const auto token = crypto::random_token(20);
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& l : d.lines)
    lines.push_back({{"label", l.label},
                     {"quantity", l.quantity},
                     {"amount", l.amount ? nlohmann::json(l.amount->to_string()) : nlohmann::json(nullptr)}});
  db::Statement(db,
                "INSERT INTO verification_tokens (token, kind_label, number, date, party, amount, currency, status,"
                " tone, lines, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(token, d.kind_label, d.number, d.date, d.party,
                d.amount ? std::optional<std::int64_t>(d.amount->cents()) : std::nullopt, d.currency, d.status,
                d.tone, lines.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), iso_utc(now_seconds()))
      .run();
  return token;
}

void update_verification_status(db::Connection& db, const std::string& token, const std::string& status,
                                const std::string& tone) {
  db::Statement(db, "UPDATE verification_tokens SET status = ?, tone = ? WHERE token = ?")
      .bind_all(status, tone, token)
      .run();
}

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/public/verify/{token}", lookup, Access::public_route()}};
}

}  // namespace zelko::verify
