/*
 * Turns an Error into what the client receives: the HTTP status of its kind and a JSON body.
 */
#include "core/result.hpp"

namespace zelko {

int http_status(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::BadInput:
      return 400;
    case ErrorKind::Invalid:
      return 422;
    case ErrorKind::Unauthenticated:
      return 401;
    case ErrorKind::Forbidden:
      return 403;
    case ErrorKind::NotFound:
      return 404;
    case ErrorKind::Conflict:
      return 409;
    case ErrorKind::Throttled:
      return 429;
    case ErrorKind::TooLarge:
      return 413;
    case ErrorKind::Upstream:
      return 502;
    case ErrorKind::Internal:
      return 500;
  }
  return 500;
}

nlohmann::json Error::body() const {
  nlohmann::json out = {{"message", message}};
  // Left out when no field was refused; an error on "amount" gives {"errors": {"json": {"amount":
  // ["..."]}}} beside the message.
  if (!fields.empty()) out["errors"] = {{"json", fields}};
  return out;
}

}  // namespace zelko
