#include "customers/service.hpp"

#include "http/body.hpp"
#include "payroll/records.hpp"

namespace zelko::customers {

namespace {

constexpr std::size_t kNameMax = 200;
constexpr std::size_t kPhoneMax = 40;
constexpr std::size_t kAddressMax = 300;
constexpr std::size_t kReferenceMax = 60;
constexpr std::size_t kNoteMax = 500;

// Gathers the refusals of one body, each under its field.
class Refusals {
 public:
  void add(const std::string& field, const std::string& message) {
    fields_[field].push_back(message);
    if (first_.empty()) first_ = message;
  }
  bool any() const { return !first_.empty(); }
  Error error() const {
    Error e = Error::invalid(first_);
    e.fields = fields_;
    return e;
  }

 private:
  nlohmann::json fields_ = nlohmann::json::object();
  std::string first_;
};

// A text key: absent → nullopt; null or blank → an inner nullopt; else the trimmed text.
std::optional<std::optional<std::string>> text_key(const nlohmann::json& body, const char* name, std::size_t max,
                                                   const char* label, Refusals& refusals) {
  if (!body.contains(name)) return std::nullopt;
  const auto& v = body[name];
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) {
    refusals.add(name, std::string(label) + " doit être un texte.");
    return std::nullopt;
  }
  auto t = http::trim(v.get<std::string>());
  if (auto problem = http::text_problem(t, max, label, http::lines_of(name))) {
    refusals.add(name, *problem);
    return std::nullopt;
  }
  if (t.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(t));
}

std::optional<bool> bool_key(const nlohmann::json& body, const char* name, Refusals& refusals) {
  if (!body.contains(name)) return std::nullopt;
  if (!body[name].is_boolean()) {
    refusals.add(name, "Ce champ doit valoir true ou false.");
    return std::nullopt;
  }
  return body[name].get<bool>();
}

// An amount of 0 or more; "" or null count as 0 (the forms send "0" when empty).
std::optional<Money> amount_key(const nlohmann::json& body, const char* name, const char* negative,
                                Refusals& refusals) {
  if (!body.contains(name)) return std::nullopt;
  const auto& v = body[name];
  if (v.is_null() || (v.is_string() && http::trim(v.get<std::string>()).empty())) return Money();
  auto m = http::money_value(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v,
                             "Montant invalide : un nombre décimal est attendu (ex. 300000).");
  if (!m) {
    refusals.add(name, m.error().message);
    return std::nullopt;
  }
  if (m->is_negative()) {
    refusals.add(name, negative);
    return std::nullopt;
  }
  return m.value();
}

std::optional<std::int64_t> terms_key(const nlohmann::json& body, Refusals& refusals) {
  const char* name = "payment_terms_days";
  if (!body.contains(name)) return std::nullopt;
  const auto& v = body[name];
  if (v.is_null()) return 0;
  std::optional<std::int64_t> days;
  if (v.is_number_integer()) days = v.get<std::int64_t>();
  if (v.is_string()) {
    const auto t = http::trim(v.get<std::string>());
    days = t.empty() ? std::optional<std::int64_t>(0) : parse_fixed_point(t, 0);
  }
  if (!days || *days < 0 || *days > 365) {
    refusals.add(name, "Le délai de paiement doit être un nombre entier de jours, de 0 à 365.");
    return std::nullopt;
  }
  return days;
}

std::optional<std::int64_t> rate_key(const nlohmann::json& body, Refusals& refusals) {
  const char* name = "discount_rate";
  if (!body.contains(name)) return std::nullopt;
  const auto& v = body[name];
  if (v.is_null() || (v.is_string() && http::trim(v.get<std::string>()).empty())) return 0;
  // A per cent with two decimals at most, read as an amount is.
  auto rate = Money::from_json(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v);
  if (!rate || rate->is_negative() || *rate > Money::from_units(100)) {
    refusals.add(name, "La remise doit être un pourcentage de 0 à 100.");
    return std::nullopt;
  }
  return rate->cents();
}

Status check_recruiter(db::Connection& db, const std::optional<std::optional<std::int64_t>>& recruiter) {
  if (!recruiter || !*recruiter) return ok_status();
  if (!payroll::employee_exists(db, **recruiter))
    return Error::invalid("Employé introuvable.").field("recruited_by_employee_id", "Employé introuvable.");
  return ok_status();
}

void apply(CustomerRow& c, const CustomerFields& f) {
  if (f.full_name) c.full_name = *f.full_name;
  if (f.phone) c.phone = *f.phone;
  if (f.contact_name) c.contact_name = *f.contact_name;
  if (f.email) c.email = *f.email;
  if (f.address) c.address = *f.address;
  if (f.customer_type) c.customer_type = *f.customer_type;
  if (f.discount_rate) c.discount_rate = *f.discount_rate;
  if (f.credit_limit) c.credit_limit = *f.credit_limit;
  if (f.payment_terms_days) c.payment_terms_days = *f.payment_terms_days;
  if (f.whatsapp_opt_in) c.whatsapp_opt_in = *f.whatsapp_opt_in;
  if (f.is_active) c.is_active = *f.is_active;
  if (f.recruited_by_employee_id)
    c.recruited_by_employee_id = *f.recruited_by_employee_id
                                     ? std::optional<std::string>(std::to_string(**f.recruited_by_employee_id))
                                     : std::nullopt;
}

}  // namespace

Error credit_right_refusal() { return Error::forbidden("Action réservée aux responsables."); }

Result<CustomerFields> read_customer_fields(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  CustomerFields f;
  if (auto name = text_key(body, "full_name", kNameMax, "Le nom du client", r)) {
    if (!*name)
      r.add("full_name", "Le nom du client est obligatoire.");
    else
      f.full_name = **name;
  }
  if (auto phone = text_key(body, "phone", kPhoneMax, "Le téléphone", r)) {
    if (!*phone)
      r.add("phone", "Le téléphone du client est obligatoire.");
    else
      f.phone = **phone;
  }
  f.contact_name = text_key(body, "contact_name", kNameMax, "L'interlocuteur", r);
  if (auto email = text_key(body, "email", kNameMax, "L'adresse e-mail", r)) {
    if (*email && !looks_like_email(**email))
      r.add("email", "Adresse e-mail invalide.");
    else
      f.email = *email;
  }
  f.address = text_key(body, "address", kAddressMax, "L'adresse", r);
  if (body.contains("customer_type")) {
    const auto& t = body["customer_type"];
    if (t.is_string() && (t == "retail" || t == "b2b"))
      f.customer_type = t.get<std::string>();
    else
      r.add("customer_type", "Type de client inconnu : « retail » ou « b2b ».");
  }
  f.discount_rate = rate_key(body, r);
  f.credit_limit = amount_key(body, "credit_limit", "Le plafond de crédit ne peut pas être négatif.", r);
  f.payment_terms_days = terms_key(body, r);
  f.whatsapp_opt_in = bool_key(body, "whatsapp_opt_in", r);
  f.is_active = bool_key(body, "is_active", r);
  if (body.contains("recruited_by_employee_id")) {
    const auto& v = body["recruited_by_employee_id"];
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
      f.recruited_by_employee_id = std::optional<std::int64_t>{};
    } else if (auto id = http::id_field(body, "recruited_by_employee_id")) {
      f.recruited_by_employee_id = std::optional<std::int64_t>(*id);
    } else {
      r.add("recruited_by_employee_id", "Employé introuvable.");
    }
  }
  if (r.any()) return r.error();
  return f;
}

Result<CustomerRow> find_customer(db::Connection& db, std::string_view id_text) {
  const auto id = http::parse_id(id_text);
  if (!id) return Error::not_found("Client introuvable.");
  auto c = load_customer(db, *id);
  if (!c) return Error::not_found("Client introuvable.");
  return *c;
}

Result<CustomerRow> create_customer(db::Connection& db, const CustomerFields& fields, const std::string& now,
                                    std::optional<std::string> code, std::int64_t loyalty_points) {
  Refusals r;
  if (!fields.full_name) r.add("full_name", "Le nom du client est obligatoire.");
  if (!fields.phone) r.add("phone", "Le téléphone du client est obligatoire.");
  if (r.any()) return r.error();
  if (auto s = check_recruiter(db, fields.recruited_by_employee_id); !s) return s.error();
  CustomerRow c;
  c.code = std::move(code);
  apply(c, fields);
  c.id = insert_customer(db, c, loyalty_points, now);
  return find_customer(db, std::to_string(c.id));
}

Result<CustomerRow> update_customer(db::Connection& db, std::int64_t id, const CustomerFields& fields,
                                    bool may_change_credit) {
  auto c = load_customer(db, id);
  if (!c) return Error::not_found("Client introuvable.");
  if (fields.credit_limit && *fields.credit_limit != c->credit_limit && !may_change_credit)
    return credit_right_refusal();
  if (auto s = check_recruiter(db, fields.recruited_by_employee_id); !s) return s.error();
  apply(*c, fields);
  update_customer(db, *c);
  return find_customer(db, std::to_string(id));
}

int assign_codes(db::Connection& db) {
  std::int64_t next = 1;
  int given = 0;
  for (const auto id : uncoded_customers(db)) {
    auto code = customer_code(next++);
    while (code_taken(db, code)) code = customer_code(next++);
    set_code(db, id, code);
    ++given;
  }
  return given;
}

NewEntry sale_entry(std::int64_t customer_id, EntryType type, Money change, std::int64_t sale_id,
                    std::optional<std::int64_t> payment_id, std::optional<std::int64_t> user, std::string now) {
  NewEntry e;
  e.customer_id = customer_id;
  e.type = type;
  e.change = change;
  e.sale_id = sale_id;
  e.payment_id = payment_id;
  e.user_id = user;
  e.created_at = std::move(now);
  return e;
}

Status record_entry(db::Connection& db, const NewEntry& entry) {
  if (entry.change.is_zero()) return ok_status();
  if (!change_fits(entry.type, entry.change)) return Error::internal();
  auto customer = load_customer(db, entry.customer_id);
  if (!customer) return Error::not_found("Client introuvable.");
  auto balance = customer->credit_balance.plus(entry.change);
  if (!balance) return balance.error();
  if (entry.project_id) {
    auto project = load_project(db, *entry.project_id);
    if (!project || project->customer_id != entry.customer_id)
      return Error::invalid("Ce chantier n'appartient pas à ce client.")
          .field("project_id", "Ce chantier n'appartient pas à ce client.");
    auto project_balance = project->credit_balance.plus(entry.change);
    if (!project_balance) return project_balance.error();
    set_project_balance(db, project->id, project_balance.value());
  }
  set_balance(db, entry.customer_id, balance.value());
  insert_entry(
      db, {0, entry.customer_id, entry.type, entry.change, balance.value(), entry.note, entry.project_id, entry.sale_id,
           entry.payment_id, entry.sales_order_id, entry.sales_order_invoice_id, entry.user_id, entry.created_at});
  return ok_status();
}

Result<ProjectInput> read_project(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  ProjectInput p;
  auto name = text_key(body, "name", kNameMax, "Le nom du chantier", r);
  if (name && *name)
    p.name = **name;
  else if (name || !body.contains("name"))
    r.add("name", "Le nom du chantier est obligatoire.");
  if (auto ref = text_key(body, "reference", kReferenceMax, "La référence", r)) p.reference = *ref;
  if (auto limit = amount_key(body, "credit_limit", "Le plafond du chantier ne peut pas être négatif.", r))
    p.credit_limit = *limit;
  if (r.any()) return r.error();
  return p;
}

Result<ProjectRow> create_project(db::Connection& db, std::int64_t customer_id, const ProjectInput& input,
                                  const std::string& now) {
  const auto key = name_key(input.name);
  if (project_name_taken(db, customer_id, key))
    return Error::invalid("Ce chantier existe déjà.").field("name", "Ce chantier existe déjà.");
  ProjectRow p{0, customer_id, input.name, input.reference, input.credit_limit, Money()};
  p.id = insert_project(db, p, key, now);
  return p;
}

Result<Money> read_project_limit(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  auto limit = amount_key(body, "credit_limit", "Le plafond du chantier ne peut pas être négatif.", r);
  if (!limit && !r.any()) r.add("credit_limit", "Indiquez le plafond du chantier (0 pour aucune limite).");
  if (r.any()) return r.error();
  return *limit;
}

Status set_project_limit(db::Connection& db, std::int64_t customer_id, std::string_view project_id_text, Money limit) {
  const auto id = http::parse_id(project_id_text);
  auto project = id ? load_project(db, *id) : std::nullopt;
  if (!project || project->customer_id != customer_id) return Error::not_found("Chantier introuvable.");
  set_project_limit(db, project->id, limit);
  return ok_status();
}

Result<OpeningBalance> read_opening_balance(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  OpeningBalance o;
  auto amount = amount_key(body, "amount", "Un solde d'ouverture ne peut pas être négatif.", r);
  if (!amount && !r.any()) r.add("amount", "Indiquez le montant du solde d'ouverture.");
  if (amount) o.amount = *amount;
  if (body.contains("project_id") && !body["project_id"].is_null() && body["project_id"] != "") {
    o.project_id = http::id_field(body, "project_id");
    if (!o.project_id) r.add("project_id", "Ce chantier n'appartient pas à ce client.");
  }
  if (auto note = text_key(body, "note", kNoteMax, "La note", r)) o.note = *note;
  if (r.any()) return r.error();
  return o;
}

Status post_opening_balance(db::Connection& db, std::int64_t customer_id, const OpeningBalance& input,
                            std::optional<std::int64_t> user, const std::string& now) {
  if (input.project_id) {
    // Checked before the amount, so that a sub-account of another customer is refused even at 0.
    auto project = load_project(db, *input.project_id);
    if (!project || project->customer_id != customer_id)
      return Error::invalid("Ce chantier n'appartient pas à ce client.")
          .field("project_id", "Ce chantier n'appartient pas à ce client.");
  }
  NewEntry e;
  e.customer_id = customer_id;
  e.type = EntryType::Adjustment;
  e.change = input.amount;
  e.note = input.note.value_or("Solde d'ouverture");
  e.project_id = input.project_id;
  e.user_id = user;
  e.created_at = now;
  return record_entry(db, e);
}

}  // namespace zelko::customers
