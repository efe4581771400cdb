/*
 * Turns JSON requests into payroll records and treasury postings, from staff, rubrics, bonuses,
 * attendance and advances up to runs and their payment. Most entry points parse the body, gather
 * refusals by field, check against the database and then write. A run collects what its employees
 * have pending, has compute_pay work out each pay, stores one item per paid employee and ties the
 * consumed bonuses, attendance and advances to it; while tied, these are refused for deletion or
 * cancellation. Payment posts to the treasury before marking an item paid. No transaction is
 * opened in these functions, so undoing earlier writes after a late error falls to the caller.
 */
#include "payroll/service.hpp"

#include "http/body.hpp"
#include "payroll/payslip.hpp"
#include "payroll/rules.hpp"
#include "stores/records.hpp"
#include "treasury/records.hpp"
#include "treasury/service.hpp"

#include <array>
#include <cctype>
#include <cstdio>

namespace zelko::payroll {

namespace {

constexpr std::size_t kNameMax = 200;
constexpr std::size_t kTextMax = 120;
constexpr std::size_t kNoteMax = 300;

// Gathers the refusals of one body, each under its field.
class Refusals {
 public:
  // Messages pile up in an array per field: two refusals on `name` give {"name": [a, b]}. Indexing
  // a new field creates a null that push_back turns into an array. The first message overall is
  // kept apart as the headline of the error.
  void add(const std::string& field, const std::string& message) {
    fields_[field].push_back(message);
    if (first_.empty()) first_ = message;
  }
  // Relies on refusal messages being non-empty, since an empty first message would leave this
  // false.
  bool any() const { return !first_.empty(); }
  // Meaningful once any() is true: the headline is the earliest refusal, and `fields` carries the
  // whole set.
  Error error() const {
    Error e = Error::invalid(first_);
    e.fields = fields_;
    return e;
  }

 private:
  nlohmann::json fields_ = nlohmann::json::object();
  std::string first_;
};

// Shared by the readers, which test for an object before they look up a key.
Error not_object() { return Error::bad_input("Le corps de la requête doit être un objet JSON."); }

// Absent → nullopt; null or blank → an inner nullopt; else the trimmed text.
std::optional<std::optional<std::string>> text_key(const nlohmann::json& body, const char* name, std::size_t max,
                                                   const char* label, Refusals& r) {
  // The presence test must come first: operator[] on a const JSON object is undefined for an
  // absent key.
  if (!body.contains(name)) return std::nullopt;
  const auto& v = body[name];
  if (v.is_null()) return std::optional<std::string>{};
  // A refused value returns the same outer nullopt as an absent key. The difference lies in `r`
  // alone, so callers must test r.any() before using the result.
  if (!v.is_string()) {
    r.add(name, std::string(label) + " doit être un texte.");
    return std::nullopt;
  }
  auto t = http::trim(v.get<std::string>());
  if (auto problem = http::text_problem(t, max, label, http::lines_of(name))) {
    r.add(name, *problem);
    return std::nullopt;
  }
  // Tested after the trim, so "   " clears the field just as null does.
  if (t.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(t));
}

// Folds absent, blank and refused into one nullopt, for creations, where there is no stored value
// that an absent key would have to preserve.
std::optional<std::string> optional_text(const nlohmann::json& body, const char* name, std::size_t max,
                                         const char* label, Refusals& r) {
  auto t = text_key(body, name, max, label, r);
  return t ? *t : std::nullopt;
}

// An amount; "" or null → nullopt. `bad` when it is not a number.
Result<std::optional<Money>> amount_key(const nlohmann::json& body, const char* name) {
  if (!body.contains(name)) return std::optional<Money>{};
  const auto& v = body[name];
  if (v.is_null() || (v.is_string() && http::trim(v.get<std::string>()).empty())) return std::optional<Money>{};
  // Text is trimmed and wrapped again as JSON, so " 300000 " and the number 300000 go through the
  // same parser.
  auto m = http::money_value(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v,
                             "Montant invalide : un nombre décimal est attendu (ex. 300000).");
  // A malformed amount comes back as an error at once instead of joining the gathered refusals, so
  // callers return it directly. The sign is not checked here; each caller applies its own rule.
  if (!m) return Error(m.error()).field(name, m.error().message);
  return std::optional<Money>(m.value());
}

// An id key: absent → nullopt; null or "" → inner nullopt.
std::optional<std::optional<std::int64_t>> id_key(const nlohmann::json& body, const char* name, const char* unknown,
                                                  Refusals& r) {
  if (!body.contains(name)) return std::nullopt;
  const auto& v = body[name];
  // An explicit null or "" means "no link", which an update must tell apart from a key that was
  // not sent.
  if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return std::optional<std::int64_t>{};
  if (auto id = http::id_field(body, name)) return std::optional<std::int64_t>(*id);
  r.add(name, unknown);
  return std::nullopt;
}

// Checks the AAAA-MM-JJ shape, then month 1 to 12 and day 1 to 31. The length test comes first
// because the later steps index fixed positions.
bool is_iso_date(const std::string& t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  // std::stoi cannot throw here, as both pieces are already known to be two digits.
  const int month = std::stoi(t.substr(5, 2)), day = std::stoi(t.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Same approach as is_iso_date for AAAA-MM: seven characters, a dash at index 4, month 1 to 12.
// Month 00 or 13 is refused.
bool is_period(const std::string& t) {
  if (t.size() != 7 || t[4] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  const int month = std::stoi(t.substr(5, 2));
  return month >= 1 && month <= 12;
}

// A date key: absent, null or "" → today.
std::optional<std::string> date_key(const nlohmann::json& body, const char* name, const std::string& now, Refusals& r) {
  auto t = text_key(body, name, 10, "La date", r);
  // `now` must start with AAAA-MM-JJ, since its first ten characters serve as today's date. A
  // value refused by text_key also lands here and yields today, but its refusal is in `r`, so
  // callers stop before storing it.
  if (!t || !*t) return now.substr(0, 10);
  if (!is_iso_date(**t)) {
    r.add(name, "Date invalide : AAAA-MM-JJ attendu.");
    return std::nullopt;
  }
  return **t;
}

// Text that is no id gets the same "not found" answer as an id without a record, with the wording
// of the caller.
Result<std::int64_t> path_id(std::string_view text, const char* missing) {
  auto id = http::parse_id(text);
  if (!id) return Error::not_found(missing);
  return *id;
}

// Every payroll movement of money goes through here, to the treasury's one posting function.
Status post_money(db::Connection& db, std::int64_t account_id, Money amount, std::string label,
                  std::optional<std::int64_t> user, const std::string& now) {
  treasury::Posting p;
  p.account_id = account_id;
  p.piece = treasury::PieceType::Payroll;
  p.note = std::move(label);
  p.date = now.substr(0, 10);
  p.links.user_id = user;
  // The sign carries the direction: callers pass a negative amount for salaries and advances paid
  // out, and a positive one when an advance is cancelled.
  return treasury::post_signed(db, std::move(p), amount);
}

// An active account in GNF, else the refusal `wrong`.
Status check_gnf_account(db::Connection& db, std::int64_t account_id, const char* wrong) {
  for (const auto& a : treasury::all_accounts(db))
    if (a.id == account_id) {
      // Activity is tested before currency, so an inactive account in another currency is reported
      // as inactive.
      if (!a.is_active) return Error::invalid("Ce compte de trésorerie est inactif.").field("account_id", "Inactif.");
      if (a.currency_code != "GNF") return Error::invalid(wrong).field("account_id", wrong);
      return ok_status();
    }
  return Error::invalid("Compte de trésorerie introuvable.").field("account_id", "Compte de trésorerie introuvable.");
}

// One user account belongs to at most one employee. A holder equal to `employee_id` passes, so
// saving an employee again with an unchanged link is no conflict.
Status check_user_link(db::Connection& db, std::optional<std::int64_t> user_id, std::int64_t employee_id) {
  if (!user_id) return ok_status();
  if (!user_exists(db, *user_id))
    return Error::invalid("Compte utilisateur introuvable.").field("user_id", "Compte utilisateur introuvable.");
  if (auto holder = employee_of_user(db, *user_id); holder && *holder != employee_id)
    return Error::conflict("Ce compte utilisateur est déjà lié à un autre employé.");
  return ok_status();
}

// Database checks shared by creation and update. They run on the merged row, so values that an
// edit left untouched are checked again too: an employee whose store has since become inactive is
// refused until the store is changed or cleared.
Status check_employee(db::Connection& db, const EmployeeRow& e) {
  if (e.matricule && matricule_taken(db, *e.matricule, e.id))
    return Error::conflict("Le matricule « " + *e.matricule + " » est déjà attribué.");
  if (e.store_id && !stores::is_active_store(db, *e.store_id))
    return Error::invalid("Magasin introuvable ou inactif.").field("store_id", "Magasin introuvable ou inactif.");
  return check_user_link(db, e.user_id, e.id);
}

// Copies the fields that were sent. For the nullable ones the outer optional means "sent" and the
// inner one is the new value, so a sent null clears the column while an absent key leaves it
// alone.
void apply(EmployeeRow& e, const EmployeeFields& f) {
  if (f.name) e.name = *f.name;
  if (f.matricule) e.matricule = *f.matricule;
  if (f.role_label) e.role_label = *f.role_label;
  if (f.phone) e.phone = *f.phone;
  if (f.cnss_number) e.cnss_number = *f.cnss_number;
  if (f.pay_details) e.pay_details = *f.pay_details;
  if (f.contract_type) e.contract_type = *f.contract_type;
  if (f.pay_method) e.pay_method = *f.pay_method;
  if (f.base_salary) e.base_salary = *f.base_salary;
  if (f.daily_rate) e.daily_rate = *f.daily_rate;
  if (f.store_id) e.store_id = *f.store_id;
  if (f.user_id) e.user_id = *f.user_id;
  if (f.is_active) e.is_active = *f.is_active;
}

// Pads to at least four digits without cutting longer numbers: 7 gives EMP-0007 and 12345 gives
// EMP-12345.
std::string matricule_text(std::int64_t n) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "EMP-%04lld", static_cast<long long>(n));
  return buffer;
}

// An employee's rows of one kind in a run's sources; none when the employee has none of that kind.
template <class Row>
const std::vector<Row>& rows_of(const std::unordered_map<std::int64_t, std::vector<Row>>& grouped, std::int64_t id) {
  // Static because the function returns a reference; a local empty vector would be gone by the
  // time the caller reads it.
  static const std::vector<Row> none;
  const auto it = grouped.find(id);
  return it == grouped.end() ? none : it->second;
}

// Keeps the user's side of the link in step with the employee's. The former user is released
// before the new one is set, and an unchanged link writes nothing. The employee row needs its id
// by then.
void follow_user_link(db::Connection& db, std::optional<std::int64_t> before, const EmployeeRow& e) {
  if (before == e.user_id) return;
  if (before) set_user_employee(db, *before, std::nullopt);
  if (e.user_id) set_user_employee(db, *e.user_id, e.id);
}

}  // namespace

// Reads a creation or an edit alike: absent keys stay unset, and whether a name is required is
// left to create_employee. A wrong JSON type for is_active or a malformed amount returns at once,
// while the other problems are gathered and returned together.
Result<EmployeeFields> read_employee_fields(const nlohmann::json& body) {
  if (!body.is_object()) return not_object();
  if (body.contains("is_active") && !body["is_active"].is_boolean())
    return Error::bad_input("« is_active » doit valoir true ou false.").field("is_active", "true ou false attendu.");
  Refusals r;
  EmployeeFields f;
  // An absent name is accepted here; one sent as null or blank is refused, because a name can be
  // replaced but not cleared.
  if (auto name = text_key(body, "name", kNameMax, "Le nom", r)) {
    if (!*name)
      r.add("name", "Le nom de l'employé est obligatoire.");
    else
      f.name = **name;
  }
  f.matricule = text_key(body, "matricule", 40, "Le matricule", r);
  f.role_label = text_key(body, "role_label", kTextMax, "La fonction", r);
  f.phone = text_key(body, "phone", 40, "Le téléphone", r);
  f.cnss_number = text_key(body, "cnss_number", 40, "Le numéro CNSS", r);
  f.pay_details = text_key(body, "pay_details", kTextMax, "Les coordonnées de paiement", r);
  if (body.contains("contract_type")) {
    const auto& v = body["contract_type"];
    // A value that is not text takes the same path as an unknown code, which keeps
    // get<std::string>() from throwing on a number or null.
    if (auto c = v.is_string() ? contract_of(v.get<std::string>()) : std::nullopt)
      f.contract_type = *c;
    else
      r.add("contract_type", "Type de contrat inconnu.");
  }
  if (body.contains("pay_method")) {
    const auto& v = body["pay_method"];
    if (auto m = v.is_string() ? pay_method_of(v.get<std::string>()) : std::nullopt)
      f.pay_method = *m;
    else
      r.add("pay_method", "Mode de paiement inconnu.");
  }
  // Both amounts follow one rule through a pointer to their field: absent leaves it unset, null or
  // "" sets it to zero, and a negative value is refused.
  for (auto [name, out] : {std::pair{"base_salary", &f.base_salary}, std::pair{"daily_rate", &f.daily_rate}}) {
    if (!body.contains(name)) continue;
    auto m = amount_key(body, name);
    if (!m) return m.error();
    if (m.value() && m.value()->is_negative())
      r.add(name, "Le montant ne peut pas être négatif.");
    else
      *out = m.value().value_or(Money());
  }
  f.store_id = id_key(body, "store_id", "Magasin introuvable ou inactif.", r);
  f.user_id = id_key(body, "user_id", "Compte utilisateur introuvable.", r);
  if (body.contains("is_active")) f.is_active = body["is_active"].get<bool>();
  // Must stay after the last reader that takes `r`, since a refused field looks absent in `f`.
  if (r.any()) return r.error();
  return f;
}

// Unreadable and unknown ids end in the same refusal, so the caller has a single case to handle.
Result<EmployeeRow> find_employee(db::Connection& db, std::string_view id_text) {
  const auto id = http::parse_id(id_text);
  auto e = id ? load_employee(db, *id) : std::nullopt;
  if (!e) return Error::not_found("Employé introuvable.");
  return *e;
}

// Checks the row, gives it a matricule if none was sent, inserts it, then links the user. The
// returned row carries its new id.
Result<EmployeeRow> create_employee(db::Connection& db, const EmployeeFields& fields, const std::string& now) {
  if (!fields.name)
    return Error::invalid("Le nom de l'employé est obligatoire.").field("name", "Le nom de l'employé est obligatoire.");
  EmployeeRow e;
  apply(e, fields);
  // Set after apply, so a new employee starts active even when the body says is_active is false.
  e.is_active = true;
  e.hire_date = now.substr(0, 10);
  // Runs before numbering, so a refused creation does not search for a matricule. One typed by the
  // user is checked here, a generated one by the loop below.
  if (auto s = check_employee(db, e); !s) return s.error();
  if (!e.matricule) {
    // The count is just a starting point, as typed matricules may already occupy the next numbers.
    // With 7 employees the search starts at EMP-0008 and moves to EMP-0009 if that one is taken.
    std::int64_t n = employee_count(db) + 1;
    while (matricule_taken(db, matricule_text(n), 0)) ++n;
    e.matricule = matricule_text(n);
  }
  e.id = insert_employee(db, e, now);
  // Has to follow the insert, because the user record is given the id the insert returned.
  follow_user_link(db, std::nullopt, e);
  return e;
}

Result<EmployeeRow> update_employee(db::Connection& db, std::int64_t id, const EmployeeFields& fields) {
  auto e = load_employee(db, id);
  if (!e) return Error::not_found("Employé introuvable.");
  // Remembered before apply overwrites it; follow_user_link needs the old user in order to release
  // it.
  const auto before = e->user_id;
  apply(*e, fields);
  // A matricule cleared by an edit keeps the one it had: the staff number stays.
  if (!e->matricule) e->matricule = load_employee(db, id)->matricule;
  // Comes after the matricule is restored, so the row checked is exactly the row written.
  if (auto s = check_employee(db, *e); !s) return s.error();
  update_employee(db, *e);
  follow_user_link(db, before, *e);
  return *e;
}

// Builds a rubric from a body without touching the database; whether the code is free is left to
// create_rubric.
Result<RubricRow> read_rubric(const nlohmann::json& body) {
  if (!body.is_object()) return not_object();
  Refusals r;
  RubricRow rubric;
  // The code is stored in capitals, so "transport" and "TRANSPORT" meet the same uniqueness check.
  auto code_text = optional_text(body, "code", 30, "Le code", r);
  if (!code_text)
    r.add("code", "Le code de la rubrique est obligatoire.");
  else
    for (char c : *code_text) rubric.code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto label = optional_text(body, "label", kTextMax, "Le libellé", r);
  if (!label)
    r.add("label", "Le libellé de la rubrique est obligatoire.");
  else
    rubric.label = *label;
  // An absent key is replaced by a JSON null, which fails the is_string test and ends as an
  // unknown kind. The const reference keeps the temporary alive.
  const auto& kind = body.contains("kind") ? body["kind"] : nlohmann::json();
  if (auto k = kind.is_string() ? rubric_kind_of(kind.get<std::string>()) : std::nullopt)
    rubric.kind = *k;
  else
    r.add("kind", "Type de rubrique inconnu.");
  if (body.contains("is_percent")) {
    if (!body["is_percent"].is_boolean())
      return Error::bad_input("« is_percent » doit valoir true ou false.")
          .field("is_percent", "true ou false attendu.");
    rubric.is_percent = body["is_percent"].get<bool>();
  }
  auto amount = amount_key(body, "default_amount");
  if (!amount) return amount.error();
  // An absent or blank amount means zero; the real figure can then be given for each employee in
  // assign_rubric.
  rubric.default_amount = amount.value().value_or(Money());
  // A rate shares the Money type with amounts, in hundredths of a per cent: 5.5 is held as 550,
  // and the ceiling of 100 units is 10000. The ceiling applies to percentages alone.
  if (rubric.default_amount.is_negative())
    r.add("default_amount", "Le montant ne peut pas être négatif.");
  else if (rubric.is_percent && rubric.default_amount > Money::from_units(100))
    r.add("default_amount", "Un taux doit être compris entre 0 et 100.");
  if (r.any()) return r.error();
  return rubric;
}

Status create_rubric(db::Connection& db, const RubricRow& rubric, const std::string& now) {
  if (rubric_code_taken(db, rubric.code))
    return Error::conflict("Le code de rubrique « " + rubric.code + " » existe déjà.");
  insert_rubric(db, rubric, now);
  return ok_status();
}

// Can be run again: a code already present is skipped, so amounts or labels changed since are not
// overwritten.
void seed_default_rubrics(db::Connection& db, const std::string& now) {
  struct Default {
    const char* code;
    const char* label;
    RubricKind kind;
    std::int64_t amount;  // hundredths
    bool percent;
  };
  // For the percentages, 500 is 5 %, 1800 is 18 % and 600 is 6 %. The two allowances start at 0,
  // to be set on the rubric or per employee.
  static constexpr std::array kDefaults{
      Default{"TRANSPORT", "Indemnité de transport", RubricKind::Allowance, 0, false},
      Default{"LOGEMENT", "Indemnité de logement", RubricKind::Allowance, 0, false},
      Default{"CNSS_SAL", "CNSS part salariale", RubricKind::Deduction, 500, true},
      Default{"CNSS_PAT", "CNSS part patronale", RubricKind::EmployerCharge, 1800, true},
      Default{"VF", "Versement forfaitaire", RubricKind::EmployerCharge, 600, true},
  };
  for (const auto& d : kDefaults) {
    if (rubric_code_taken(db, d.code)) continue;
    insert_rubric(db, {0, d.code, d.label, d.kind, Money::from_cents(d.amount), d.percent, true}, now);
  }
}

// Gives an employee a rubric, at most once each, with an amount of their own if one is sent. The
// limits match those of read_rubric, but the percentage test depends on the stored rubric, which
// is why it is loaded first.
Status assign_rubric(db::Connection& db, std::int64_t employee_id, const nlohmann::json& body) {
  if (!body.is_object()) return not_object();
  const auto rubric_id = http::id_field(body, "rubric_id");
  auto rubric = rubric_id ? load_rubric(db, *rubric_id) : std::nullopt;
  if (!rubric) return Error::invalid("Rubrique introuvable.").field("rubric_id", "Rubrique introuvable.");
  auto amount = amount_key(body, "amount");
  if (!amount) return amount.error();
  if (amount.value()) {
    const Money a = *amount.value();
    if (a.is_negative()) return Error::invalid("Le montant ne peut pas être négatif.").field("amount", "Négatif.");
    if (rubric->is_percent && a > Money::from_units(100))
      return Error::invalid("Un taux doit être compris entre 0 et 100.").field("amount", "Entre 0 et 100.");
  }
  if (assignment_exists(db, employee_id, rubric->id))
    return Error::conflict("La rubrique « " + rubric->label + " » est déjà attribuée à cet employé.");
  // A missing amount is stored as none, not as zero. generate_run then falls back on the rubric's
  // default of that moment, so a later change of default reaches this employee; an explicit 0
  // stays 0.
  insert_assignment(db, employee_id, rubric->id, amount.value());
  return ok_status();
}

// Loaded first so that an unknown id is reported instead of passing as a deletion that removed
// nothing.
Status remove_assignment(db::Connection& db, std::string_view id_text) {
  auto id = path_id(id_text, "Rubrique de l'employé introuvable.");
  if (!id) return id.error();
  if (!load_assignment(db, id.value())) return Error::not_found("Rubrique de l'employé introuvable.");
  delete_assignment(db, id.value());
  return ok_status();
}

Status add_bonus(db::Connection& db, std::int64_t employee_id, const nlohmann::json& body, const std::string& now) {
  if (!body.is_object()) return not_object();
  auto amount = amount_key(body, "amount");
  if (!amount) return amount.error();
  Refusals r;
  // The empty optional is tested first, since the next two tests dereference it.
  if (!amount.value() || !amount.value()->cents() || amount.value()->is_negative())
    r.add("amount", "Le montant de la prime doit être supérieur à 0.");
  BonusRow b;
  b.employee_id = employee_id;
  b.reason = optional_text(body, "reason", kNoteMax, "Le motif", r);
  auto date = date_key(body, "bonus_date", now, r);
  if (r.any()) return r.error();
  // Both dereferences depend on the return above: an empty amount or date has left a refusal by
  // now.
  b.amount = *amount.value();
  b.bonus_date = *date;
  insert_bonus(db, b, now);
  return ok_status();
}

// Bonus computed from a rate and a quantity, for instance 500 × 12 = 6000, dated today and
// carrying the source and reference of the work. Returns the id of the new bonus, or nullopt when
// the total is zero and nothing was stored.
Result<std::optional<std::int64_t>> add_piece_bonus(db::Connection& db, const PieceBonus& piece,
                                                    const std::string& now) {
  if (!employee_exists(db, piece.employee_id)) return Error::invalid("Employé introuvable.");
  auto amount = http::line_total(piece.rate, piece.quantity);
  if (!amount) return amount.error();
  // The product is checked on its own, since two acceptable factors can still multiply into an
  // amount out of bounds.
  if (auto s = http::check_amount(amount.value()); !s) return s.error();
  if (amount->is_negative()) return Error::invalid("Le montant de la prime doit être supérieur à 0.");
  if (amount->is_zero()) return std::optional<std::int64_t>{};
  BonusRow b;
  b.employee_id = piece.employee_id;
  b.bonus_date = now.substr(0, 10);
  b.amount = amount.value();
  b.source = piece.source;
  b.reference = piece.reference;
  return std::optional<std::int64_t>(insert_bonus(db, b, now));
}

// True once a run item holds the bonus. An unknown id gives false, the same as a bonus still free.
bool bonus_taken(db::Connection& db, std::int64_t bonus_id) {
  const auto b = load_bonus(db, bonus_id);
  return b && b->payroll_item_id;
}

// Counterpart of add_piece_bonus for callers that hold an id. A bonus already gone counts as
// success, so calling twice does no harm, whereas delete_bonus below answers "not found".
Status withdraw_bonus(db::Connection& db, std::int64_t bonus_id) {
  const auto b = load_bonus(db, bonus_id);
  if (!b) return ok_status();
  if (b->payroll_item_id) return Error::conflict("Prime déjà rattachée à un cycle de paie.");
  delete_bonus(db, b->id);
  return ok_status();
}

Status delete_bonus(db::Connection& db, std::string_view id_text) {
  auto id = path_id(id_text, "Prime introuvable.");
  if (!id) return id.error();
  auto b = load_bonus(db, id.value());
  if (!b) return Error::not_found("Prime introuvable.");
  // The item's total already includes this bonus, so removing it would leave the pay without its
  // source.
  if (b->payroll_item_id) return Error::conflict("Prime déjà rattachée à un cycle de paie.");
  delete_bonus(db, b->id);
  return ok_status();
}

// Records worked days for a day worker; other contracts are refused before the body's values are
// read.
Status add_attendance(db::Connection& db, std::int64_t employee_id, const nlohmann::json& body,
                      const std::string& now) {
  if (!body.is_object()) return not_object();
  auto e = load_employee(db, employee_id);
  if (!e) return Error::not_found("Employé introuvable.");
  if (e->contract_type != Contract::DayWorker) return Error::invalid("Le pointage concerne les journaliers.");
  Refusals r;
  AttendanceRow a;
  a.employee_id = employee_id;
  const auto& days = body.contains("days") ? body["days"] : nlohmann::json();
  auto q = http::quantity_value(days.is_string() ? nlohmann::json(http::trim(days.get<std::string>())) : days,
                                "Nombre de jours invalide.");
  if (!q) return Error(q.error()).field("days", q.error().message);
  // Quantities are held in thousandths, so half a day is 500. 1.5 days is 1500 and passes; 0.75 is
  // 750, leaves 250 and is refused.
  if (q->is_negative() || q->is_zero() || q->milli() % 500 != 0)
    r.add("days", "Le nombre de jours doit être positif, par demi-journées (0,5).");
  auto rate = amount_key(body, "rate");
  if (!rate) return rate.error();
  if (rate.value() && rate.value()->is_negative()) r.add("rate", "Le taux ne peut pas être négatif.");
  a.note = optional_text(body, "note", kNoteMax, "La note", r);
  auto date = date_key(body, "work_date", now, r);
  if (r.any()) return r.error();
  a.days = q.value();
  // The rate is copied into the row, so a later change of the employee's daily rate does not alter
  // days already recorded. An explicit 0 is kept and does not fall back on the daily rate.
  a.rate = rate.value().value_or(e->daily_rate);
  a.work_date = *date;
  insert_attendance(db, a, now);
  return ok_status();
}

Status delete_attendance(db::Connection& db, std::string_view id_text) {
  auto id = path_id(id_text, "Pointage introuvable.");
  if (!id) return id.error();
  auto a = load_attendance(db, id.value());
  if (!a) return Error::not_found("Pointage introuvable.");
  // Same rule as for bonuses: days counted in an item stay until they are no longer tied to it.
  if (a->payroll_item_id) return Error::conflict("Pointage déjà rattaché à un cycle de paie.");
  delete_attendance(db, a->id);
  return ok_status();
}

// Records an advance and, when an account is named, takes the money out of it. Without an account
// the advance is still stored and later deducted, but no treasury movement is made.
Status add_advance(db::Connection& db, std::int64_t employee_id, const nlohmann::json& body,
                   std::optional<std::int64_t> user, const std::string& now) {
  if (!body.is_object()) return not_object();
  auto e = load_employee(db, employee_id);
  if (!e) return Error::not_found("Employé introuvable.");
  auto amount = amount_key(body, "amount");
  if (!amount) return amount.error();
  Refusals r;
  if (!amount.value() || amount.value()->is_zero() || amount.value()->is_negative())
    r.add("amount", "Le montant de l'avance doit être supérieur à 0.");
  AdvanceRow a;
  a.employee_id = employee_id;
  a.reason = optional_text(body, "reason", kNoteMax, "Le motif", r);
  auto account = id_key(body, "account_id", "Compte de trésorerie introuvable.", r);
  auto date = date_key(body, "advance_date", now, r);
  if (r.any()) return r.error();
  a.amount = *amount.value();
  a.advance_date = *date;
  if (account && *account) {
    // The account is checked and posted to before the advance is inserted, so a refused posting
    // leaves no advance behind. An advance of 50000 is posted as -50000.
    if (auto s = check_gnf_account(db, **account, "Les avances se paient depuis un compte en GNF."); !s)
      return s.error();
    a.account_id = **account;
    if (auto s = post_money(db, **account, Money::from_cents(-a.amount.cents()), "Avance sur salaire — " + e->name,
                            user, now);
        !s)
      return s.error();
  }
  insert_advance(db, a, now);
  return ok_status();
}

// Only a pending advance can be cancelled: a deducted one has already reduced a pay, and a second
// cancellation would return the money twice.
Status cancel_advance(db::Connection& db, std::string_view id_text, std::optional<std::int64_t> user,
                      const std::string& now) {
  auto id = path_id(id_text, "Avance introuvable.");
  if (!id) return id.error();
  auto a = load_advance(db, id.value());
  if (!a) return Error::not_found("Avance introuvable.");
  if (a->status == AdvanceStatus::Deducted) return Error::conflict("Avance déjà récupérée sur un cycle de paie.");
  if (a->status == AdvanceStatus::Cancelled) return Error::conflict("Avance déjà annulée.");
  // Pays the amount back into the account it came from. An advance recorded without an account had
  // no posting, so there is nothing to reverse.
  if (a->account_id) {
    // The name serves the posting's label alone, so a missing employee leaves it blank and does
    // not block the refund.
    auto e = load_employee(db, a->employee_id);
    if (auto s = post_money(db, *a->account_id, a->amount, "Annulation avance — " + (e ? e->name : std::string()), user,
                            now);
        !s)
      return s.error();
  }
  set_advance_status(db, a->id, AdvanceStatus::Cancelled, std::nullopt);
  return ok_status();
}

Result<RunRow> find_run(db::Connection& db, std::string_view id_text) {
  const auto id = http::parse_id(id_text);
  auto run = id ? load_run(db, *id) : std::nullopt;
  if (!run) return Error::not_found("Cycle de paie introuvable.");
  return *run;
}

// Prepares a run for one month, for one store or for all when no store is given. It refuses
// overlaps, loads the sources in bulk, computes and stores each pay, then refreshes the run. No
// money moves until pay_item or pay_rest.
Result<RunRow> generate_run(db::Connection& db, const nlohmann::json& body, std::optional<std::int64_t> user,
                            const std::string& now) {
  if (!body.is_object()) return not_object();
  const auto period = http::text_field(body, "period").value_or("");
  if (!is_period(period))
    return Error::invalid("Période invalide : AAAA-MM attendu.").field("period", "AAAA-MM attendu.");
  Refusals r;
  auto store = id_key(body, "store_id", "Magasin introuvable ou inactif.", r);
  if (r.any()) return r.error();
  const std::optional<std::int64_t> store_id = store ? *store : std::nullopt;
  if (store_id && !stores::is_active_store(db, *store_id))
    return Error::invalid("Magasin introuvable ou inactif.").field("store_id", "Magasin introuvable ou inactif.");
  const Error taken = Error::conflict("Un cycle de paie existe déjà pour la période " + period + ".");
  // Catches a second run of the same period and scope before the staff and their sources are
  // loaded.
  if (run_scope_taken(db, period, store_id)) return taken;

  const auto employees = run_employees(db, store_id);
  const auto sources = run_sources(db, store_id, period);
  // Covers overlaps between scopes: an employee already in a store's run for the month blocks a
  // run over all stores. One such employee refuses the whole run, so nobody is paid twice for a
  // period.
  for (const auto& e : employees)
    if (sources.in_period.contains(e.id)) return taken;

  // Inserted before the items because they carry its id, and after the sources are read. The
  // refusals further down return with this row already written.
  const auto run_id = insert_run(db, period, store_id, user, now);
  RunWriter writer(db);
  std::size_t items = 0;
  for (const auto& e : employees) {
    PayInput in;
    in.employee_name = e.name;
    in.day_worker = e.contract_type == Contract::DayWorker;
    in.base_salary = e.base_salary;
    // Held by reference beside the pay input because the ids are needed again after the
    // computation, to tie each row to its item.
    const auto& attendance = rows_of(sources.attendance, e.id);
    for (const auto& a : attendance) in.attendance.push_back({a.days, a.rate});
    // Inactive rubrics are dropped even when still assigned. The employee's own amount wins over
    // the default, and for a percentage that amount is the rate.
    for (const auto& a : rows_of(sources.rubrics, e.id))
      if (a.rubric.is_active)
        in.rubrics.push_back(
            {a.rubric.kind, a.rubric.label, a.amount.value_or(a.rubric.default_amount), a.rubric.is_percent});
    const auto& bonuses = rows_of(sources.bonuses, e.id);
    for (const auto& b : bonuses)
      in.bonuses.push_back({b.amount, b.reason ? "Prime — " + *b.reason : "Prime du " + b.bonus_date});
    // Order matters: compute_pay takes advances from the front and reports just a count, so this
    // list and in.advances must stay index for index the same, oldest first.
    const auto& advances = rows_of(sources.advances, e.id);
    for (const auto& a : advances) in.advances.push_back({a.amount, "Avance du " + a.advance_date});
    // An employee with nothing to pay gets no item, and any advance they have waits for a later
    // run.
    if (!has_pay(in)) continue;
    auto pay = compute_pay(in);
    // One pay that cannot be computed, such as deductions above the gross, stops the whole run.
    if (!pay) return pay.error();
    ItemRow item;
    item.run_id = run_id;
    item.employee_id = e.id;
    item.employee_name = e.name;
    item.base = pay->base;
    item.allowances_total = pay->allowances_total;
    item.bonuses_total = pay->bonuses_total;
    item.deductions_total = pay->deductions_total;
    item.advances_deducted = pay->advances_deducted;
    item.net_paid = pay->net;
    item.pay_method = e.pay_method;
    std::vector<LineRow> lines;
    lines.reserve(pay->lines.size());
    // The labels are moved out, so pay->lines must not be read for them afterwards.
    for (auto& l : pay->lines) lines.push_back({l.kind, std::move(l.label), l.amount});
    const auto item_id = writer.insert_item(item, lines);
    // Bonuses and attendance are tied in full, as compute_pay counts them all. Rubrics are not
    // tied, since they apply again in the next run.
    for (const auto& b : bonuses) writer.attach_bonus(b.id, item_id);
    for (const auto& a : attendance) writer.attach_attendance(a.id, item_id);
    // Ties just the advances that fitted. With advances of 100, 200 and 50 on a net of 250, the
    // first leaves 150, the second does not fit, so one is deducted and the last two wait, even
    // though 50 would fit.
    for (std::size_t k = 0; k < pay->advances_taken; ++k) writer.deduct_advance(advances[k].id, item_id);
    ++items;
  }
  // Tells an empty run from a valid one: there may be no employees, or none for whom has_pay
  // holds.
  if (items == 0) return Error::invalid("Aucun employé à payer pour la période " + period + ".");
  return refresh_run(db, run_id);
}

Status cancel_run(db::Connection& db, std::string_view id_text) {
  auto run = find_run(db, id_text);
  if (!run) return run.error();
  // Limited to drafts, because once an item is settled the run can no longer be withdrawn as a
  // whole.
  if (run->status != RunStatus::Draft)
    return Error::conflict("Seul un cycle préparé, sans règlement, peut être annulé.");
  release_run(db, run->id);
  set_run_status(db, run->id, RunStatus::Cancelled);
  return ok_status();
}

namespace {

// Conditions common to both ways of paying; returns the account to pay from. The run's state is
// tested before the body, so a closed run is reported as such whatever was sent. A partly settled
// run passes.
Result<std::int64_t> payable(db::Connection& db, const RunRow& run, const nlohmann::json& body) {
  if (run.status == RunStatus::Cancelled) return Error::conflict("Ce cycle de paie est annulé.");
  if (run.status == RunStatus::Paid) return Error::conflict("Ce cycle de paie est déjà réglé.");
  if (!body.is_object()) return not_object();
  const auto account = http::id_field(body, "account_id");
  if (!account)
    return Error::invalid("Choisir un compte de trésorerie.").field("account_id", "Choisir un compte de trésorerie.");
  if (auto s = check_gnf_account(db, *account, "Les salaires se paient depuis un compte en GNF."); !s) return s.error();
  return *account;
}

// Settles one item. The caller must have ruled out an item already paid, as there is no such test
// here and a second call would post the salary again.
Status pay_one(db::Connection& db, const RunRow& run, const ItemRow& item, std::int64_t account,
               std::optional<std::int64_t> user, const std::string& now) {
  // Advances or deductions can absorb the whole pay. Such an item is marked paid without an
  // account and without a posting, so it does not keep the run open.
  if (item.net_paid.is_zero()) {
    set_item_paid(db, item.id, std::nullopt, now);
    return ok_status();
  }
  // Posted before the item is marked, so a refused posting leaves it unpaid. The net is negated
  // because the money leaves the account.
  if (auto s = post_money(db, account, Money::from_cents(-item.net_paid.cents()),
                          "Salaire " + run.period + " — " + item.employee_name, user, now);
      !s)
    return s;
  set_item_paid(db, item.id, account, now);
  return ok_status();
}

}  // namespace

Result<RunRow> pay_item(db::Connection& db, std::string_view run_id, std::string_view item_id,
                        const nlohmann::json& body, std::optional<std::int64_t> user, const std::string& now) {
  auto run = find_run(db, run_id);
  if (!run) return run.error();
  const auto id = http::parse_id(item_id);
  // Looked up within this run, so an item id belonging to another run is answered as not found.
  auto item = id ? load_item(db, run->id, *id) : std::nullopt;
  if (!item) return Error::not_found("Ligne de paie introuvable.");
  if (item->status == ItemStatus::Paid) return Error::conflict("Cette ligne est déjà réglée.");
  auto account = payable(db, run.value(), body);
  if (!account) return account.error();
  if (auto s = pay_one(db, run.value(), *item, account.value(), user, now); !s) return s.error();
  // Refreshed after the payment, so the returned run reflects the item just settled.
  return refresh_run(db, run->id);
}

// Settles what is still unpaid in a run from a single account, skipping items already paid one by
// one through pay_item.
Result<RunRow> pay_rest(db::Connection& db, std::string_view run_id, const nlohmann::json& body,
                        std::optional<std::int64_t> user, const std::string& now) {
  auto run = find_run(db, run_id);
  if (!run) return run.error();
  auto account = payable(db, run.value(), body);
  if (!account) return account.error();
  // Stops at the first refused posting, such as one the treasury will not accept, and returns its
  // error without trying the items that follow.
  for (const auto& item : run->items)
    if (item.status != ItemStatus::Paid)
      if (auto s = pay_one(db, run.value(), item, account.value(), user, now); !s) return s.error();
  return refresh_run(db, run->id);
}

// Gathers the run, the item, its stored lines and the employee for rendering. Amounts come from
// what the run saved and are not recomputed, while the employee record is read as it stands now.
Result<std::string> payslip_pdf(db::Connection& db, std::string_view run_id, std::string_view item_id) {
  auto run = find_run(db, run_id);
  if (!run) return run.error();
  const auto id = http::parse_id(item_id);
  auto item = id ? load_item(db, run->id, *id) : std::nullopt;
  if (!item) return Error::not_found("Ligne de paie introuvable.");
  auto employee = load_employee(db, item->employee_id);
  if (!employee) return Error::not_found("Employé introuvable.");
  return render_payslip(db, run.value(), *item, *employee, item_lines(db, item->id));
}

}  // namespace zelko::payroll
