/*
 * Turns HTTP requests about customers, their projects and their credit ledger into calls on the
 * service and record functions, and turns the results into JSON, a PDF or an error reply. Handlers
 * that work on one customer resolve the `id` of the path first, then read the body, then run the
 * operation, and return at the first step that fails. Changes that need the credit right are
 * refused before the customer is looked up. After a ledger operation the customer is read again,
 * since the row loaded at the start still holds the earlier balance. The handlers keep no state
 * between requests; the route tables at the end bind them to paths, roles and modes.
 */
#include "customers/routes.hpp"

#include "core/clock.hpp"
#include "core/money.hpp"
#include "customers/list_cache.hpp"
#include "customers/records.hpp"
#include "customers/service.hpp"
#include "customers/statement.hpp"
#include "http/body.hpp"
#include "loyalty/service.hpp"

namespace zelko::customers {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

constexpr int kSearchLimit = 50;
constexpr const char* kCreditRight = "customers.credit";

// An admin passes on the role alone, whatever the permission list holds; other roles need the
// exact string `customers.credit` in theirs. A request with no principal is refused.
bool may_change_credit(const Request& req) {
  if (!req.principal) return false;
  if (req.principal->role == Role::Admin) return true;
  for (const auto& p : req.principal->permissions)
    if (p == kCreditRight) return true;
  return false;
}

// Who gets recorded as the author of a ledger operation. `user_id()` is asked for only once a
// principal is known to be there; otherwise the operation receives an empty user.
std::optional<std::int64_t> caller(const Request& req) {
  if (!req.principal) return std::nullopt;
  return req.user_id();
}

// Builds a full JSON tree, which is affordable here because the search caps the rows at
// `kSearchLimit`; the complete lists go through `list_text` instead.
Reply list_reply(const std::vector<CustomerRow>& rows) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& c : rows) out.push_back(customer_json(c));
  return Reply::json(std::move(out));
}

// Thousands of customers: written as text straight from the rows and packed at brotli's fast
// quality, and kept packed until a customer changes.
// `fields=list`: the list screen's short form.
Reply list_text(Request& req, ListOrder order) {
  const auto fields = req.query("fields");
  // Only the exact value `list` picks the short form; a missing or different `fields` gives the
  // full records. The client's accepted encodings go along because the packed or plain form is
  // chosen in the callee.
  return customers_list_reply(req.db(), order, fields && *fields == "list", req.header("Accept-Encoding"));
}

// A missing `search` means the whole list, but a present one shorter than two bytes after trimming
// gives an empty array. So `?search=` or `?search=a` answers `[]` and not every customer.
Result<Reply> list(Request& req) {
  const auto search = req.query("search");
  if (!search) return list_text(req, ListOrder::ByName);
  const auto text = http::trim(*search);
  if (text.size() < 2) return Reply::json(nlohmann::json::array());
  return list_reply(search_customers(req.db(), text, kSearchLimit));
}

Result<Reply> debtors(Request& req) { return list_text(req, ListOrder::Debtors); }

Result<Reply> create(Request& req) {
  auto fields = read_customer_fields(req.body);
  if (!fields) return fields.error();
  auto made = create_customer(req.db(), fields.value(), iso_utc(now_seconds()));
  if (!made) return made.error();
  return Reply::json(customer_json(made.value()), 201);
}

Result<Reply> one(Request& req) {
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  return Reply::json(customer_json(c.value()));
}

// The credit right is handed to the service as a flag and not refused here as in `codes`, so a
// caller without it can still reach the ordinary edit; the service decides what the flag allows.
Result<Reply> edit(Request& req) {
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto fields = read_customer_fields(req.body);
  if (!fields) return fields.error();
  auto changed = update_customer(req.db(), c->id, fields.value(), may_change_credit(req));
  if (!changed) return changed.error();
  return Reply::json(customer_json(changed.value()));
}

Result<Reply> codes(Request& req) {
  if (!may_change_credit(req)) return credit_right_refusal();
  return Reply::json({{"assigned", assign_codes(req.db())}});
}

Result<Reply> entries(Request& req) {
  auto c = find_customer(req.db(), req.param("id"));
  // An absent or empty `limit` falls through to the whole ledger below, while one that does not
  // parse is an error and does not silently send everything.
  if (!c) return c.error();
  // The newest page alone, so that a page draws its first rows before the whole ledger is in.
  if (auto l = req.query("limit"); l && !l->empty()) {
    const auto n = http::parse_id(*l);
    if (!n) return Error::bad_input("Paramètre « limit » invalide.");
    // The text is already serialised JSON, so it leaves as a file with a JSON content type;
    // `Reply::json` would need a document tree.
    return Reply::file(entries_json_text(req.db(), c->id, *n), "application/json; charset=utf-8");
  }
  return entries_reply(req.db(), c->id, req.header("Accept-Encoding"));
}

Result<Reply> projects(Request& req) {
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& p : list_projects(req.db(), c->id)) out.push_back(project_json(p));
  return Reply::json(std::move(out));
}

Result<Reply> add_project(Request& req) {
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto input = read_project(req.body);
  if (!input) return input.error();
  auto made = create_project(req.db(), c->id, input.value(), iso_utc(now_seconds()));
  if (!made) return made.error();
  return Reply::json(project_json(made.value()), 201);
}

// The project is named by the path and checked by the service together with the customer's id. The
// reply is then picked from the customer's own projects as read after the write, so it shows the
// stored limit.
Result<Reply> project_limit(Request& req) {
  if (!may_change_credit(req)) return credit_right_refusal();
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto limit = read_project_limit(req.body);
  if (!limit) return limit.error();
  if (auto s = set_project_limit(req.db(), c->id, req.param("projectId"), limit.value()); !s) return s.error();
  // Ids are compared as text: the decimal form of each project's id against the raw path
  // parameter.
  for (const auto& p : list_projects(req.db(), c->id))
    if (std::to_string(p.id) == req.param("projectId")) return Reply::json(project_json(p));
  return Error::not_found("Chantier introuvable.");
}

Result<Reply> opening_balance(Request& req) {
  if (!may_change_credit(req)) return credit_right_refusal();
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto input = read_opening_balance(req.body);
  if (!input) return input.error();
  if (auto s = post_opening_balance(req.db(), c->id, input.value(), caller(req), iso_utc(now_seconds())); !s)
    return s.error();
  // `c` was read before the posting, so its balance is out of date for the reply.
  auto after = find_customer(req.db(), req.param("id"));
  if (!after) return after.error();
  return Reply::json(customer_json(after.value()));
}

Result<Reply> settlement_list(Request& req) {
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  return Reply::file(settlement_json_text(settlement(req.db(), c.value())), "application/json; charset=utf-8");
}

Result<Reply> repayment(Request& req) {
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto input = read_repayment(req.body);
  if (!input) return input.error();
  if (auto s = repay(req.db(), c.value(), input.value(), caller(req), iso_utc(now_seconds())); !s) return s.error();
  return Reply::json(customer_json(find_customer(req.db(), req.param("id")).value()), 201);
}

// A deposit or a withdrawal: the same body, but a withdrawal has no sub-account.
template <Status (*Operation)(db::Connection&, const CustomerRow&, const MoneyMove&, std::optional<std::int64_t>,
                              const std::string&),
          bool WithProject>
Result<Reply> money_move(Request& req) {
  // The operation and the project flag are template arguments, so each instantiation is a plain
  // function taking a `Request&`, which the route table can hold like the other handlers.
  // `money_move<withdraw, false>` tells the body reader that no project is expected.
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto input = read_money_move(req.body, WithProject);
  if (!input) return input.error();
  if (auto s = Operation(req.db(), c.value(), input.value(), caller(req), iso_utc(now_seconds())); !s) return s.error();
  return Reply::json(customer_json(find_customer(req.db(), req.param("id")).value()), 201);
}

Result<Reply> adjustment(Request& req) {
  if (!may_change_credit(req)) return credit_right_refusal();
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto input = read_adjustment(req.body);
  if (!input) return input.error();
  if (auto s = adjust(req.db(), c.value(), input.value(), caller(req), iso_utc(now_seconds())); !s) return s.error();
  return Reply::json(customer_json(find_customer(req.db(), req.param("id")).value()), 201);
}

Result<Reply> statement(Request& req) {
  auto c = find_customer(req.db(), req.param("id"));
  if (!c) return c.error();
  auto reply = Reply::file(statement_pdf(req.db(), c.value(), iso_utc(now_seconds())), "application/pdf");
  // A customer without a code is named by id: id 42 gives `releve-42.pdf`.
  const auto name = c->code.value_or(std::to_string(c->id));
  reply.headers.emplace_back("Content-Disposition", "inline; filename=\"releve-" + name + ".pdf\"");
  return reply;
}

// The same message is carried twice, as the error's general text and attached to the field.
Error test_field_error(const char* field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

// A customer put in with what a test needs beyond the screens' fields: a code, loyalty points; no
// phone required.
Result<Reply> make_customer(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  CustomerRow c;
  c.full_name = http::trimmed_field(req.body, "full_name").value_or("");
  if (c.full_name.empty()) return test_field_error("full_name", "Le nom du client est obligatoire.");
  c.phone = http::trimmed_field(req.body, "phone").value_or("");
  c.customer_type = http::text_field(req.body, "customer_type").value_or("retail");
  if (c.customer_type != "retail" && c.customer_type != "b2b")
    return test_field_error("customer_type", "Type de client inconnu.");
  // A blank code is treated as none and leaves the column empty, so such a customer is among those
  // `uncoded_customers` finds. A given code is checked before anything is inserted.
  if (auto code = http::trimmed_field(req.body, "code"); code && !code->empty()) {
    if (code_taken(req.db(), *code)) return Error::conflict("Ce code client existe déjà.");
    c.code = *code;
  }
  if (req.body.contains("discount_rate")) {
    auto rate = Money::from_json(req.body["discount_rate"]);  // a per cent with two decimals, like an amount
    if (!rate || rate->is_negative() || *rate > Money::from_units(100))
      return test_field_error("discount_rate", "Remise invalide.");
    // The amount's cents are the hundredths of a per cent that the row stores: 12.50 becomes 1250,
    // and the highest accepted rate, 100, becomes 10000.
    c.discount_rate = rate->cents();
  }
  std::int64_t points = 0;
  if (req.body.contains("loyalty_points")) {
    if (!req.body["loyalty_points"].is_number_integer() || req.body["loyalty_points"].get<std::int64_t>() < 0)
      return test_field_error("loyalty_points", "Points de fidélité invalides.");
    points = req.body["loyalty_points"].get<std::int64_t>();
  }
  const auto now = iso_utc(now_seconds());
  // The customer goes in with 0 points and the requested ones are posted through the loyalty
  // service, the one writer of that column. Both writes share the same `now`.
  const auto id = insert_customer(req.db(), c, 0, now);
  if (auto s = loyalty::record_points(req.db(), {id, loyalty::EntryType::Adjustment, points, std::nullopt, now}); !s)
    return s.error();
  // Read back because `c` has neither the new id nor the points just recorded.
  auto made = find_customer(req.db(), std::to_string(id));
  if (!made) return made.error();
  return Reply::json(customer_json(made.value()), 201);
}

}  // namespace

std::vector<http::Route> routes() {
  // Cashiers settle debts at the counter and agents look customers up: the family is open to staff;
  // ceilings, codes and balances are checked against `customers.credit` in the handlers.
  const auto staff = Access::at_least(Role::Agent);
  // `Mode::Write` goes with the handlers that change data, `Mode::Read` with those that only
  // fetch; a handler that starts writing needs its mode changed here too.
  return {
      {Method::Get, "/api/v1/customers", list, staff, Mode::Read},
      {Method::Post, "/api/v1/customers", create, staff, Mode::Write},
      {Method::Get, "/api/v1/customers/debtors", debtors, staff, Mode::Read},
      {Method::Post, "/api/v1/customers/assign-codes", codes, staff, Mode::Write},
      {Method::Get, "/api/v1/customers/{id}", one, staff, Mode::Read},
      {Method::Patch, "/api/v1/customers/{id}", edit, staff, Mode::Write},
      {Method::Get, "/api/v1/customers/{id}/entries", entries, staff, Mode::Read},
      {Method::Get, "/api/v1/customers/{id}/projects", projects, staff, Mode::Read},
      {Method::Post, "/api/v1/customers/{id}/projects", add_project, staff, Mode::Write},
      {Method::Patch, "/api/v1/customers/{id}/projects/{projectId}", project_limit, staff, Mode::Write},
      {Method::Post, "/api/v1/customers/{id}/opening-balance", opening_balance, staff, Mode::Write},
      {Method::Get, "/api/v1/customers/{id}/settlement", settlement_list, staff, Mode::Read},
      {Method::Post, "/api/v1/customers/{id}/repayments", repayment, staff, Mode::Write},
      {Method::Post, "/api/v1/customers/{id}/deposits", money_move<deposit, true>, staff, Mode::Write},
      {Method::Post, "/api/v1/customers/{id}/withdrawals", money_move<withdraw, false>, staff, Mode::Write},
      {Method::Post, "/api/v1/customers/{id}/adjustments", adjustment, staff, Mode::Write},
      {Method::Get, "/api/v1/customers/{id}/statement.pdf", statement, staff, Mode::Read},
  };
}

// Kept apart from `routes()`, so registering that table alone does not expose this path. It asks
// for a manager, where the others ask for an agent.
std::vector<http::Route> test_routes() {
  return {{Method::Post, "/api/v1/test/customers", make_customer, Access::at_least(Role::Manager), Mode::Write}};
}

}  // namespace zelko::customers
