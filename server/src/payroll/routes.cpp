/*
 * Serves payroll over HTTP: each handler turns a request into calls on the service and record
 * functions, and their result into a JSON or PDF reply. The table in routes() binds the handlers
 * to paths, access rules and a read or write mode. A typical write resolves the id in the path,
 * lets the service read the body and apply the change, and passes any error back unchanged, so the
 * refusals are decided below this layer. The handlers keep no state of their own: connection,
 * caller and parameters come from the request.
 */
#include "payroll/routes.hpp"

#include "core/clock.hpp"
#include "http/body.hpp"
#include "payroll/records.hpp"
#include "payroll/service.hpp"

namespace zelko::payroll {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// The pickers of the counter (a customer's recruiter, a courier) need who the employees are; what
// they are paid stays with payroll users.
bool sees_pay(const Request& req) {
  // Without a principal there is no role or permission to look at, and the lines below dereference
  // it.
  if (!req.principal) return false;
  if (req.principal->role == Role::Admin) return true;
  // An admin has already passed without needing the right; anyone else must hold it explicitly.
  // Those who don't still get an answer, cut down by employee_json.
  for (const auto& p : req.principal->permissions)
    if (p == kPayrollRight) return true;
  return false;
}

// Null when the request has no principal, so user_id() is asked for only once there is one. The
// handlers for advances, run creation and payments pass it on to the service.
std::optional<std::int64_t> caller(const Request& req) {
  if (!req.principal) return std::nullopt;
  return req.user_id();
}

std::string now() { return iso_utc(now_seconds()); }

Reply done() { return Reply::json({{"ok", true}}); }

// The optional `employee_id` filter of the lists; an unknown one lists nothing.
std::optional<std::int64_t> employee_filter(const Request& req, bool& none) {
  // Null comes back in two cases with opposite meanings, no filter and an unreadable one; the flag
  // tells them apart, so callers must test it before using the id.
  const auto q = req.query("employee_id");
  none = false;
  // An empty value, as in "?employee_id=", counts as no filter and lists everyone's rows.
  if (!q || q->empty()) return std::nullopt;
  auto id = http::parse_id(*q);
  // For "employee_id=abc" the id is null, which the list functions would take as no filter; the
  // flag keeps that from returning every employee's rows.
  if (!id) none = true;
  return id;
}

// Shared body of the bonus, attendance and advance lists. Row has to be named by the caller
// because it appears in no parameter, while the two functions are deduced. An unreadable filter
// gives an empty array, not an error, and the query is not run.
template <class Row, class List, class Json>
Reply list_of(Request& req, List list, Json json) {
  bool none = false;
  const auto employee = employee_filter(req, none);
  nlohmann::json out = nlohmann::json::array();
  if (!none)
    for (const Row& row : list(req.db(), employee)) out.push_back(json(row));
  return Reply::json(std::move(out));
}

// Open to staff without the payroll right, so the pay flag must reach employee_json for each row.
// It depends on the caller alone and is worked out once, before the loop.
Result<Reply> list_employees(Request& req) {
  const bool pay = sees_pay(req);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : all_employees(req.db())) out.push_back(employee_json(e, pay));
  return Reply::json(std::move(out));
}

// Same rule as the list: the route admits any agent, and sees_pay decides how much of the record
// is returned.
Result<Reply> one_employee(Request& req) {
  auto e = find_employee(req.db(), req.param("id"));
  if (!e) return e.error();
  return Reply::json(employee_json(e.value(), sees_pay(req)));
}

// The body is read in full before anything is written. The reply can include pay unconditionally
// because the route itself demands the payroll right.
Result<Reply> post_employee(Request& req) {
  auto fields = read_employee_fields(req.body);
  if (!fields) return fields.error();
  auto made = create_employee(req.db(), fields.value(), now());
  if (!made) return made.error();
  return Reply::json(employee_json(made.value(), true), 201);
}

// The employee is looked up first, so an unknown id is reported even when the body is bad too. The
// body goes through the same reader as a creation.
Result<Reply> edit_employee(Request& req) {
  auto e = find_employee(req.db(), req.param("id"));
  if (!e) return e.error();
  auto fields = read_employee_fields(req.body);
  if (!fields) return fields.error();
  auto changed = update_employee(req.db(), e->id, fields.value());
  if (!changed) return changed.error();
  return Reply::json(employee_json(changed.value(), true));
}

Result<Reply> employee_rubric_list(Request& req) {
  auto e = find_employee(req.db(), req.param("id"));
  if (!e) return e.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& a : employee_rubrics(req.db(), e->id)) out.push_back(assignment_json(a));
  return Reply::json(std::move(out));
}

// The rubric comes from the body and the employee from the path. The reply is only an
// acknowledgement and doesn't carry the new assignment.
Result<Reply> assign(Request& req) {
  auto e = find_employee(req.db(), req.param("id"));
  if (!e) return e.error();
  if (auto s = assign_rubric(req.db(), e->id, req.body); !s) return s.error();
  return Reply::json({{"ok", true}}, 201);
}

// The id here is the assignment's own, not the employee's or the rubric's: the path is
// /employee-rubrics/{id}.
Result<Reply> unassign(Request& req) {
  if (auto s = remove_assignment(req.db(), req.param("id")); !s) return s.error();
  return done();
}

Result<Reply> rubric_list(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& r : all_rubrics(req.db())) out.push_back(rubric_json(r));
  return Reply::json(std::move(out));
}

Result<Reply> post_rubric(Request& req) {
  auto rubric = read_rubric(req.body);
  if (!rubric) return rubric.error();
  if (auto s = create_rubric(req.db(), rubric.value(), now()); !s) return s.error();
  return Reply::json({{"ok", true}}, 201);
}

// Nothing is read from the body, and the seeding reports no outcome to check, so the reply is a
// plain acknowledgement.
Result<Reply> seed_rubrics(Request& req) {
  seed_default_rubrics(req.db(), now());
  return done();
}

// The functions are passed by bare name, which works only while list_bonuses and bonus_json each
// have a single overload in scope; a second one would stop the deduction in list_of.
Result<Reply> bonus_list(Request& req) { return list_of<BonusRow>(req, list_bonuses, bonus_json); }

Result<Reply> create_bonus(Request& req) {
  auto e = find_employee(req.db(), req.param("id"));
  if (!e) return e.error();
  if (auto s = add_bonus(req.db(), e->id, req.body, now()); !s) return s.error();
  return Reply::json({{"ok", true}}, 201);
}

// The path's id is the bonus's. Passing it as text picks the delete_bonus overload that returns a
// status; the record-level one takes a number and returns nothing, so it could report no refusal.
Result<Reply> remove_bonus(Request& req) {
  if (auto s = delete_bonus(req.db(), req.param("id")); !s) return s.error();
  return done();
}

Result<Reply> bonus_balance(Request& req) {
  auto e = find_employee(req.db(), req.param("id"));
  if (!e) return e.error();
  return Reply::json(bonus_balance_json(req.db(), e->id));
}

Result<Reply> attendance_list(Request& req) { return list_of<AttendanceRow>(req, list_attendance, attendance_json); }

Result<Reply> create_attendance(Request& req) {
  auto e = find_employee(req.db(), req.param("id"));
  if (!e) return e.error();
  if (auto s = add_attendance(req.db(), e->id, req.body, now()); !s) return s.error();
  return Reply::json({{"ok", true}}, 201);
}

// As with bonuses, the text id selects the overload that can refuse, not the record-level delete.
Result<Reply> remove_attendance(Request& req) {
  if (auto s = delete_attendance(req.db(), req.param("id")); !s) return s.error();
  return done();
}

Result<Reply> advance_list(Request& req) { return list_of<AdvanceRow>(req, list_advances, advance_json); }

Result<Reply> create_advance(Request& req) {
  auto e = find_employee(req.db(), req.param("id"));
  if (!e) return e.error();
  if (auto s = add_advance(req.db(), e->id, req.body, caller(req), now()); !s) return s.error();
  return Reply::json({{"ok", true}}, 201);
}

// Unlike the removal of a bonus or attendance, this hands the caller and the time to the service
// along with the id.
Result<Reply> remove_advance(Request& req) {
  if (auto s = cancel_advance(req.db(), req.param("id"), caller(req), now()); !s) return s.error();
  return done();
}

Result<Reply> run_list(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& r : list_runs(req.db())) out.push_back(run_json(r));
  return Reply::json(std::move(out));
}

Result<Reply> one_run(Request& req) {
  auto run = find_run(req.db(), req.param("id"));
  if (!run) return run.error();
  return Reply::json(run_json(run.value()));
}

// The reply holds the whole generated run, so the client needs no second request to show it.
Result<Reply> create_run(Request& req) {
  auto run = generate_run(req.db(), req.body, caller(req), now());
  if (!run) return run.error();
  return Reply::json(run_json(run.value()), 201);
}

// DELETE goes through cancel_run, not a record-level delete.
Result<Reply> remove_run(Request& req) {
  if (auto s = cancel_run(req.db(), req.param("id")); !s) return s.error();
  return done();
}

// Both ids go to the service together, the run's and the item's. The answer is the run, not the
// item alone.
Result<Reply> pay_one_item(Request& req) {
  auto run = pay_item(req.db(), req.param("id"), req.param("itemId"), req.body, caller(req), now());
  if (!run) return run.error();
  return Reply::json(run_json(run.value()));
}

Result<Reply> pay_whole_run(Request& req) {
  auto run = pay_rest(req.db(), req.param("id"), req.body, caller(req), now());
  if (!run) return run.error();
  return Reply::json(run_json(run.value()));
}

// An error from payslip_pdf is returned before any file reply or header is built.
Result<Reply> payslip(Request& req) {
  auto pdf = payslip_pdf(req.db(), req.param("id"), req.param("itemId"));
  if (!pdf) return pdf.error();
  auto reply = Reply::file(std::move(pdf.value()), "application/pdf");
  // "inline" asks the browser to show the document instead of downloading it; item 42 is offered
  // as bulletin-42.pdf.
  reply.headers.emplace_back("Content-Disposition", "inline; filename=\"bulletin-" + req.param("itemId") + ".pdf\"");
  return reply;
}

Result<Reply> payslips(Request& req) {
  auto e = find_employee(req.db(), req.param("id"));
  if (!e) return e.error();
  return Reply::json(payslips_json(req.db(), e->id));
}

}  // namespace

std::vector<http::Route> routes() {
  // Used only for the two employee reads, the list and the single record, whose handlers trim pay
  // themselves. A handler that returns pay without calling sees_pay must be registered with the
  // payroll permission instead.
  const auto staff = Access::at_least(Role::Agent);
  const auto pay = Access::with_permission(kPayrollRight, "Action réservée à la paie.");
  const std::string p = "/api/v1/payroll";
  // The names in braces must match what the handlers pass to req.param: {id} and {itemId}. What
  // {id} refers to depends on the path before it. Every GET is registered as Read and every other
  // method as Write, so a handler that starts writing needs its mode changed too.
  return {
      {Method::Get, p + "/employees", list_employees, staff, Mode::Read},
      {Method::Post, p + "/employees", post_employee, pay, Mode::Write},
      {Method::Get, p + "/employees/{id}", one_employee, staff, Mode::Read},
      {Method::Patch, p + "/employees/{id}", edit_employee, pay, Mode::Write},
      {Method::Get, p + "/employees/{id}/rubrics", employee_rubric_list, pay, Mode::Read},
      {Method::Post, p + "/employees/{id}/rubrics", assign, pay, Mode::Write},
      {Method::Delete, p + "/employee-rubrics/{id}", unassign, pay, Mode::Write},
      {Method::Get, p + "/rubrics", rubric_list, pay, Mode::Read},
      {Method::Post, p + "/rubrics", post_rubric, pay, Mode::Write},
      {Method::Post, p + "/rubrics/seed-defaults", seed_rubrics, pay, Mode::Write},
      {Method::Get, p + "/bonuses", bonus_list, pay, Mode::Read},
      {Method::Post, p + "/employees/{id}/bonuses", create_bonus, pay, Mode::Write},
      {Method::Delete, p + "/bonuses/{id}", remove_bonus, pay, Mode::Write},
      {Method::Get, p + "/employees/{id}/bonus-balance", bonus_balance, pay, Mode::Read},
      {Method::Get, p + "/attendance", attendance_list, pay, Mode::Read},
      {Method::Post, p + "/employees/{id}/attendance", create_attendance, pay, Mode::Write},
      {Method::Delete, p + "/attendance/{id}", remove_attendance, pay, Mode::Write},
      {Method::Get, p + "/advances", advance_list, pay, Mode::Read},
      {Method::Post, p + "/employees/{id}/advances", create_advance, pay, Mode::Write},
      {Method::Delete, p + "/advances/{id}", remove_advance, pay, Mode::Write},
      {Method::Get, p + "/runs", run_list, pay, Mode::Read},
      {Method::Post, p + "/runs", create_run, pay, Mode::Write},
      {Method::Get, p + "/runs/{id}", one_run, pay, Mode::Read},
      {Method::Delete, p + "/runs/{id}", remove_run, pay, Mode::Write},
      {Method::Post, p + "/runs/{id}/items/{itemId}/pay", pay_one_item, pay, Mode::Write},
      {Method::Post, p + "/runs/{id}/pay", pay_whole_run, pay, Mode::Write},
      {Method::Get, p + "/runs/{id}/items/{itemId}/payslip.pdf", payslip, pay, Mode::Read},
      {Method::Get, p + "/employees/{id}/payslips", payslips, pay, Mode::Read},
  };
}

}  // namespace zelko::payroll
