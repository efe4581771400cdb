/*
 * Answers the public page's question about a token with the document's details, names and labels
 * masked. A request passes the throttle, then the token's shape check, then the database, and only
 * a document that was found is turned into JSON.
 */
#include "verify/routes.hpp"

#include "auth/throttle.hpp"
#include "core/json.hpp"
#include "verify/records.hpp"
#include "verify/rules.hpp"

namespace zelko::verify {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

auth::Throttle& lookups() {
  static auth::Throttle t(30, std::chrono::minutes(1));
  return t;
}

Result<Reply> lookup(Request& req) {
  const std::string address = req.client_address();
  if (lookups().blocked(address)) return Error::throttled("Trop de vérifications. Réessayez dans une minute.");
  // Recorded before the token is looked at, so malformed and unknown tokens count too, while a
  // blocked call adds nothing.
  lookups().record(address);
  const auto token = req.param("token");
  const char* unknown = "Ce document est introuvable ou n'est pas authentique.";
  // A malformed token skips the database and gets the same answer as an unknown one.
  const auto d = plausible_token(token) ? load_verification(req.db(), token) : std::nullopt;
  if (!d) return Error::not_found(unknown);

  nlohmann::json out = {
      {"kind_label", d->kind_label},
      {"amount", money_or_null(d->amount)},
      {"currency", d->currency},
      {"status", d->status},
      {"tone", d->tone},
      {"lines", nlohmann::json::array()},
  };
  // Number, date, party and issuer are left out when absent, whereas a missing amount is sent as
  // null.
  if (d->number) out["number"] = *d->number;
  if (d->date) out["date"] = *d->date;
  if (d->party) out["party"] = mask_name(*d->party);
  for (const auto& l : d->lines)
    out["lines"].push_back(
        {{"label", mask_label(l.label)}, {"quantity", l.quantity}, {"amount", money_or_null(l.amount)}});
  if (auto issuer = issuer_name(req.db())) out["issuer"] = *issuer;
  return Reply::json(out);
}

}  // namespace

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/public/verify/{token}", lookup, Access::public_route(), Mode::Read}};
}

}  // namespace zelko::verify
