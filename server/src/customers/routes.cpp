#include "customers/routes.hpp"

#include "core/money.hpp"
#include "http/body.hpp"

namespace zelko::customers {

namespace {

using http::Access;
using http::Method;
using http::Reply;
using http::Request;

constexpr int kSearchLimit = 50;
constexpr const char* kColumns =
    "id, code, full_name, phone, customer_type, discount_rate, loyalty_points, address, credit_balance,"
    " recruited_by_employee_id, whatsapp_opt_in";

nlohmann::json text_or_null(const db::Statement& q, int column) {
  auto v = q.get_optional_text(column);
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json customer_json(const db::Statement& q) {
  return {
      {"id", std::to_string(q.get_int(0))},
      {"code", text_or_null(q, 1)},
      {"full_name", q.get_text(2)},
      {"phone", q.get_text(3)},
      {"customer_type", q.get_text(4)},
      {"discount_rate", format_fixed_point(q.get_int(5), 2, 0)},
      {"loyalty_points", q.get_int(6)},
      {"address", text_or_null(q, 7)},
      {"credit_balance", Money::from_cents(q.get_int(8)).to_string()},
      {"recruited_by_employee_id", text_or_null(q, 9)},
      {"whatsapp_opt_in", q.get_int(10) != 0},
  };
}

// LIKE pattern for "contains", with the user's % and _ taken literally.
std::string contains_pattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

Result<Reply> list(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  const auto search = req.query("search");
  if (!search) {
    db::Statement q(req.db, std::string("SELECT ") + kColumns + " FROM customers ORDER BY full_name COLLATE NOCASE, id");
    while (q.step()) out.push_back(customer_json(q));
    return Reply::json(out);
  }
  const auto text = http::trim(*search);
  if (text.size() < 2) return Reply::json(out);
  // A phone is matched on its digits, whatever spaces either side holds.
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  db::Statement q(req.db,
                  std::string("SELECT ") + kColumns +
                      " FROM customers WHERE full_name LIKE ?1 ESCAPE '\\' OR code LIKE ?1 ESCAPE '\\'"
                      " OR (length(?2) >= 2 AND replace(replace(replace(phone, ' ', ''), '-', ''), '.', '') LIKE ?3)"
                      " ORDER BY (full_name LIKE ?4 ESCAPE '\\') DESC, full_name COLLATE NOCASE, id LIMIT ?5");
  q.bind_all(contains_pattern(text), digits, "%" + digits + "%", contains_pattern(text).substr(1), kSearchLimit);
  while (q.step()) out.push_back(customer_json(q));
  return Reply::json(out);
}

}  // namespace

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/customers", list, Access::role("agent")}};
}

}  // namespace zelko::customers
