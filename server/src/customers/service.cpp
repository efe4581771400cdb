/*
 * Reads the JSON bodies of the customers' requests and carries out what they ask on customers,
 * sub-accounts and the credit ledger. The read_ functions gather the refusals of a body and return
 * a typed input; the operations then check it against the database and write. A change of balance
 * goes through write_entry, which checks sign, owner and ceilings before it stores balances,
 * ledger row and document totals. Repayments, deposits and withdrawals post to the treasury last,
 * after the ledger is written, and a refusal there comes back as an error, so the caller must hold
 * these steps in one transaction.
 */
#include "customers/service.hpp"

#include "core/json.hpp"
#include "core/pdf.hpp"
#include "http/body.hpp"
#include "http/json_text.hpp"
#include "payroll/records.hpp"
#include "pos/records.hpp"
#include "pos/service.hpp"
#include "reprise/service.hpp"
#include "treasury/records.hpp"
#include "treasury/service.hpp"

#include <algorithm>
#include <map>

namespace zelko::customers {

namespace {

// Limits on the trimmed text. This one also serves the contact, the e-mail and the name of a
// sub-account.
constexpr std::size_t kNameMax = 200;
constexpr std::size_t kPhoneMax = 40;
constexpr std::size_t kAddressMax = 300;
constexpr std::size_t kReferenceMax = 60;
constexpr std::size_t kNoteMax = 500;

// Gathers the refusals of one body, each under its field.
class Refusals {
 public:
  // The first message becomes the error's main one, and any() tests that text, so a message must
  // not be empty.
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
  // A refused value also returns the outer nullopt below, so a caller that must tell it from an
  // absent key has to look at the body or at the refusals.
  if (!body.contains(name)) return std::nullopt;
  const auto& v = body[name];
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) {
    refusals.add(name, std::string(label) + " doit être un texte.");
    return std::nullopt;
  }
  auto t = http::trim(v.get<std::string>());
  // The length is checked after trimming, so surrounding blanks do not count towards the limit.
  if (auto problem = http::text_problem(t, max, label, http::lines_of(name))) {
    refusals.add(name, *problem);
    return std::nullopt;
  }
  if (t.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(t));
}

std::optional<bool> bool_key(const nlohmann::json& body, const char* name, Refusals& refusals) {
  if (!body.contains(name)) return std::nullopt;
  // null is refused here, whereas the text and amount readers take it as an empty value.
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
  // A text is trimmed and wrapped again as JSON, so that "300000" and 300000 go through the same
  // reader and get the same message.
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
  // A JSON number with a fraction part, even 30.0, is not an integer: `days` stays empty and the
  // value is refused below.
  if (v.is_number_integer()) days = v.get<std::int64_t>();
  if (v.is_string()) {
    const auto t = http::trim(v.get<std::string>());
    // Read with 0 decimals; a blank text means 0 days, like null.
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
  // The rate is kept in hundredths of a per cent: 12.5 becomes 1250, which rate_text turns back
  // into "12.5".
  return rate->cents();
}

Status check_recruiter(db::Connection& db, const std::optional<std::optional<std::int64_t>>& recruiter) {
  // Nothing to look up when the key was not sent, nor when it was sent empty to remove the
  // recruiter.
  if (!recruiter || !*recruiter) return ok_status();
  if (!payroll::employee_exists(db, **recruiter))
    return Error::invalid("Employé introuvable.").field("recruited_by_employee_id", "Employé introuvable.");
  return ok_status();
}

// Copies only the keys that were sent. For a field that may be empty, the outer optional says
// "sent" and the inner one is the new value, so a null in the body clears the field while an
// absent key leaves it.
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
  // The row holds this id as text, hence the conversion; a sent but empty id clears it.
  if (f.recruited_by_employee_id)
    c.recruited_by_employee_id = *f.recruited_by_employee_id
                                     ? std::optional<std::string>(std::to_string(**f.recruited_by_employee_id))
                                     : std::nullopt;
}

}  // namespace

Error credit_right_refusal() { return Error::forbidden("Action réservée aux responsables."); }

// Serves creation and update alike: an absent key is no refusal here, and create_customer asks for
// the name and the phone itself.
Result<CustomerFields> read_customer_fields(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  CustomerFields f;
  if (auto name = text_key(body, "full_name", kNameMax, "Le nom du client", r)) {
    // Sent but blank is refused, so an update cannot erase the name. The phone below follows the
    // same rule.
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
    // A blank address skips the check of its form and clears the field.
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
      // An outer value with nothing inside: the recruiter is to be removed, which differs from
      // leaving the field unset.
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
  // An id that cannot be read gets the same answer as one that matches no customer.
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
  // Returned after both checks, so that a form lacking name and phone shows the two messages at
  // once.
  if (r.any()) return r.error();
  if (auto s = check_recruiter(db, fields.recruited_by_employee_id); !s) return s.error();
  CustomerRow c;
  c.code = std::move(code);
  apply(c, fields);
  c.id = insert_customer(db, c, loyalty_points, now);
  // Read again after the insert, so the answer is the row as the database holds it.
  return find_customer(db, std::to_string(c.id));
}

Result<CustomerRow> update_customer(db::Connection& db, std::int64_t id, const CustomerFields& fields,
                                    bool may_change_credit) {
  auto c = load_customer(db, id);
  if (!c) return Error::not_found("Client introuvable.");
  // Sending back the present ceiling needs no right: a form that posts all its fields can still be
  // saved. Only a different value is refused.
  if (fields.credit_limit && *fields.credit_limit != c->credit_limit && !may_change_credit)
    return credit_right_refusal();
  if (auto s = check_recruiter(db, fields.recruited_by_employee_id); !s) return s.error();
  apply(*c, fields);
  // The overload that takes a row and writes it, not a call of this function.
  update_customer(db, *c);
  return find_customer(db, std::to_string(id));
}

int assign_codes(db::Connection& db) {
  // Each run starts again from 1 and steps over the codes in use. With CL-00001 and CL-00003
  // taken, two customers without a code get CL-00002 and CL-00004.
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

// Only fills the entry. The sign of `change` must suit `type`, above 0 for a charge and below 0
// for a refund; write_entry checks it.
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

namespace {

// Both arguments are taken before the refused charge, so the message states what could still have
// been bought.
Error ceiling_refusal(Money limit, Money balance) {
  return Error::invalid("Plafond de crédit dépassé (disponible : " + pdf::gnf(credit_available(limit, balance)) + ").");
}

// The entry's id, 0 when the change is 0 and nothing was written.
Result<std::int64_t> write_entry(db::Connection& db, const NewEntry& entry) {
  // Comes before the other checks, so a change of 0 succeeds even for an unknown customer or
  // sub-account. A caller that wants those refused at 0 has to check them first.
  if (entry.change.is_zero()) return std::int64_t{0};
  // A wrong sign comes from the calling code and not from what a user typed, hence an internal
  // error without a message for a field.
  if (!change_fits(entry.type, entry.change)) return Error::internal();
  auto customer = load_customer(db, entry.customer_id);
  if (!customer) return Error::not_found("Client introuvable.");
  // The balance is read from the database here and not taken from the caller, whose copy of the
  // row may be older.
  auto balance = customer->credit_balance.plus(entry.change);
  if (!balance) return balance.error();
  // A ceiling of 0 is none; only a charge is held by one.
  const bool charge = entry.type == EntryType::Charge && !entry.ceiling_checked;
  // Reaching the ceiling exactly is allowed: with a ceiling of 100000 and a balance of 90000, a
  // charge of 10000 passes and one of 10001 is refused.
  if (charge && customer->credit_limit.cents() > 0 && balance.value() > customer->credit_limit)
    return ceiling_refusal(customer->credit_limit, customer->credit_balance);
  if (entry.project_id) {
    auto project = load_project(db, *entry.project_id);
    if (!project || project->customer_id != entry.customer_id)
      return Error::invalid("Ce chantier n'appartient pas à ce client.")
          .field("project_id", "Ce chantier n'appartient pas à ce client.");
    auto project_balance = project->credit_balance.plus(entry.change);
    if (!project_balance) return project_balance.error();
    // The sub-account's ceiling is tested against its own balance, in addition to the customer's:
    // a charge has to pass both.
    if (charge && project->credit_limit.cents() > 0 && project_balance.value() > project->credit_limit)
      return ceiling_refusal(project->credit_limit, project->credit_balance);
    // The first write. The checks of owner, ceilings and sums come before it, so a refusal by any
    // of them leaves both balances as they were.
    set_project_balance(db, project->id, project_balance.value());
  }
  set_balance(db, entry.customer_id, balance.value());
  // The row keeps the balance after this change beside the change itself. The leading 0 stands for
  // the id, which the insert returns.
  const auto id = insert_entry(db, {0, entry.customer_id, entry.type, entry.change, balance.value(), entry.note,
                                    entry.project_id, entry.sale_id, entry.payment_id, entry.sales_order_id,
                                    entry.sales_order_invoice_id, entry.user_id, entry.created_at, entry.is_opening});
  // Repayments are not counted here, because repay shares them out with rows of their own. The
  // other types do not touch a document.
  if (entry.type == EntryType::Charge || entry.type == EntryType::Refund) {
    // An entry may carry several links, and counts for one document: the invoice first, then the
    // order, then the sale.
    const auto kind = entry.sales_order_invoice_id ? DocumentKind::OrderInvoice
                      : entry.sales_order_id       ? DocumentKind::Order
                                                   : DocumentKind::Sale;
    // Must follow the same precedence as `kind`, or the id would be filed under another kind of
    // document. Without a link there is no document to update.
    if (const auto document = entry.sales_order_invoice_id ? entry.sales_order_invoice_id
                              : entry.sales_order_id       ? entry.sales_order_id
                                                           : entry.sale_id) {
      const bool charge = entry.type == EntryType::Charge;
      // A refund's change is below 0 and the credited total is kept positive: -5000 adds 5000 to
      // what was credited and 0 to what was charged.
      auto credited = entry.change.negated();
      if (!credited) return credited.error();
      keep_document_change(db, entry.customer_id, kind, *document, charge ? entry.change : Money(),
                           charge ? Money() : credited.value(), entry.created_at);
    }
  }
  // A refund or a charge on a sale changes what it still owes: its verification page follows.
  if (entry.sale_id) pos::follow_verification(db, *entry.sale_id);
  return id;
}

}  // namespace

// For callers that have no use for the entry's id, which repay needs for its allocations.
Status record_entry(db::Connection& db, const NewEntry& entry) {
  auto id = write_entry(db, entry);
  if (!id) return id.error();
  return ok_status();
}

Result<ProjectInput> read_project(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  ProjectInput p;
  // A name of the wrong type has its refusal already and comes back as nullopt. Testing the body
  // below keeps "obligatoire" for a name that is absent or blank, so the field does not get two
  // messages.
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
  // Names are compared by key within one customer, so "Dépôt Nord" and "DÉPÔT NORD" clash. The key
  // is stored beside the name, which keeps its own capitals.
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
  // Asked for only when no refusal was noted, since a malformed amount also comes back empty.
  // Here, unlike at creation, the ceiling must be sent.
  if (!limit && !r.any()) r.add("credit_limit", "Indiquez le plafond du chantier (0 pour aucune limite).");
  if (r.any()) return r.error();
  return *limit;
}

Status set_project_limit(db::Connection& db, std::int64_t customer_id, std::string_view project_id_text, Money limit) {
  const auto id = http::parse_id(project_id_text);
  auto project = id ? load_project(db, *id) : std::nullopt;
  // A sub-account of another customer gets the same answer as one that does not exist.
  if (!project || project->customer_id != customer_id) return Error::not_found("Chantier introuvable.");
  // The overload that takes a project's id and writes the ceiling. The present balance is not
  // compared with it: a lower ceiling holds back later charges.
  set_project_limit(db, project->id, limit);
  return ok_status();
}

Result<OpeningBalance> read_opening_balance(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  OpeningBalance o;
  auto amount = amount_key(body, "amount", "Un solde d'ouverture ne peut pas être négatif.", r);
  // An amount that was sent but refused already has its message; this one is for an absent key. An
  // empty amount counts as 0.
  if (!amount && !r.any()) r.add("amount", "Indiquez le montant du solde d'ouverture.");
  if (amount) o.amount = *amount;
  // null and "" mean the customer's main account; any other value must read as an id.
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
  // Comes first, so nothing is looked up or written once opening balances are refused.
  if (auto open = reprise::ensure_open(db); !open) return open;
  if (input.project_id) {
    // Checked before the amount, so that a sub-account of another customer is refused even at 0.
    auto project = load_project(db, *input.project_id);
    if (!project || project->customer_id != customer_id)
      return Error::invalid("Ce chantier n'appartient pas à ce client.")
          .field("project_id", "Ce chantier n'appartient pas à ce client.");
  }
  NewEntry e;
  e.customer_id = customer_id;
  // An adjustment is held by no ceiling, so a debt carried over may exceed the customer's. It is
  // tied to no document either; settlement lists it apart.
  e.type = EntryType::Adjustment;
  e.change = input.amount;
  e.note = input.note.value_or("Solde d'ouverture");
  e.project_id = input.project_id;
  e.user_id = user;
  e.created_at = now;
  e.is_opening = true;
  // With an amount of 0 this succeeds and writes no row.
  return record_entry(db, e);
}

namespace {

// A decimal text or a JSON number; a French 422 when absent, malformed or not above 0.
std::optional<Money> positive_amount(const nlohmann::json& body, const char* name, const char* missing,
                                     Refusals& refusals) {
  // The key is tested before it is read: on a const JSON object, operator[] requires that the key
  // exists.
  const auto* v = body.contains(name) ? &body[name] : nullptr;
  if (!v || v->is_null() || (v->is_string() && http::trim(v->get<std::string>()).empty())) {
    refusals.add(name, missing);
    return std::nullopt;
  }
  auto m = http::money_value(v->is_string() ? nlohmann::json(http::trim(v->get<std::string>())) : *v,
                             "Montant invalide : un nombre décimal est attendu (ex. 300000).");
  if (!m) {
    refusals.add(name, m.error().message);
    return std::nullopt;
  }
  // Refuses what amount_key accepts, an explicit 0, since a move of no money would leave no ledger
  // entry.
  if (m->cents() <= 0) {
    refusals.add(name, "Le montant doit être supérieur à 0.");
    return std::nullopt;
  }
  return m.value();
}

// An optional id: absent, null or "" is none; anything else must read as an id.
std::optional<std::int64_t> optional_id(const nlohmann::json& body, const char* name, const char* unknown,
                                        Refusals& refusals) {
  if (!body.contains(name) || body[name].is_null() || body[name] == "") return std::nullopt;
  auto id = http::id_field(body, name);
  // An unreadable id returns nullopt just as an absent one does; the refusal noted here is what
  // tells them apart.
  if (!id) refusals.add(name, unknown);
  return id;
}

constexpr const char* kUnknownAccount = "Compte de trésorerie introuvable.";
constexpr const char* kForeignProject = "Ce chantier n'appartient pas à ce client.";

void read_move_fields(const nlohmann::json& body, bool with_project, MoneyMove& m, Refusals& r) {
  if (auto note = text_key(body, "note", kNoteMax, "La note", r)) m.note = *note;
  m.account_id = optional_id(body, "account_id", kUnknownAccount, r);
  // When sub-accounts do not apply, a project_id in the body is passed over without a refusal.
  if (with_project) m.project_id = optional_id(body, "project_id", kForeignProject, r);
  // The method is checked and not kept: absent, null and "cash" all lead to the same move.
  if (body.contains("method") && !body["method"].is_null() && body["method"] != "cash")
    r.add("method", "Moyen de paiement inconnu : seules les espèces passent par ce compte.");
}

// The account and the sub-account named exist, the sub-account is the customer's.
Status check_move(db::Connection& db, std::int64_t customer_id, const MoneyMove& m) {
  // Runs before the ledger is written, so a wrong account is refused under its own field and not
  // at the posting.
  if (m.account_id && !treasury::active_account_exists(db, *m.account_id))
    return Error::invalid(kUnknownAccount).field("account_id", kUnknownAccount);
  if (m.project_id) {
    auto project = load_project(db, *m.project_id);
    if (!project || project->customer_id != customer_id)
      return Error::invalid(kForeignProject).field("project_id", kForeignProject);
  }
  return ok_status();
}

// The money through the treasury account, when one is named: above 0 in, below 0 out.
Status post_treasury(db::Connection& db, const CustomerRow& customer, const MoneyMove& m, Money signed_amount,
                     treasury::PieceType piece, const std::string& label, std::optional<std::int64_t> user,
                     const std::string& now) {
  // Without an account the customer's ledger alone moves, and the operation still succeeds.
  if (!m.account_id) return ok_status();
  treasury::Posting p;
  p.account_id = *m.account_id;
  p.piece = piece;
  p.note = label + " " + customer.full_name;
  // The first 10 characters of `now` are its date, so the posting falls on the same day as the
  // ledger entry.
  p.date = now.substr(0, 10);
  // Ties the posting to the cash session the user has open; without a user there is none to look
  // for.
  p.links.cash_session_id = user ? pos::open_session_of(db, *user) : std::nullopt;
  p.links.user_id = user;
  p.links.customer_id = customer.id;
  return treasury::post_signed(db, std::move(p), signed_amount);
}

NewEntry move_entry(const CustomerRow& customer, EntryType type, Money change, const MoneyMove& m,
                    std::optional<std::int64_t> user, const std::string& now) {
  NewEntry e;
  e.customer_id = customer.id;
  e.type = type;
  e.change = change;
  e.note = m.note;
  e.project_id = m.project_id;
  e.user_id = user;
  e.created_at = now;
  return e;
}

}  // namespace

std::vector<SettlementDocument> settlement(db::Connection& db, const CustomerRow& customer) {
  std::vector<SettlementDocument> out;
  auto due = [&](const std::string& issued) -> std::optional<std::string> {
    // Terms of 0 days mean no due date at all, not a document due on the day it was issued.
    if (customer.payment_terms_days <= 0) return std::nullopt;
    auto date = add_days(issued, static_cast<int>(customer.payment_terms_days));
    if (date.empty()) return std::nullopt;
    return date;
  };
  for (auto& c : charged_documents(db, customer.id)) {
    SettlementDocument d;
    d.doc = std::move(c.doc);
    d.due_date = due(d.doc.issued_at);
    if (d.doc.kind == DocumentKind::Sale) d.sale_id = d.doc.id;
    if (d.doc.kind == DocumentKind::Order) d.sales_order_id = d.doc.id;
    if (d.doc.kind == DocumentKind::OrderInvoice) {
      // An invoice carries its order's id as well, so the row can lead to both; a plain order sets
      // the order's id alone.
      d.sales_order_invoice_id = d.doc.id;
      d.sales_order_id = c.order_id;
    }
    out.push_back(std::move(d));
  }
  // What the balance holds beyond the documents is the opening balances', oldest first.
  WideInt beyond = customer.credit_balance.cents();
  for (const auto& d : out) beyond -= d.doc.outstanding.cents();
  for (const auto& e : opening_entries(db, customer.id)) {
    // With a balance of 1000, documents owing 700 and openings of 200 then 400, the 300 beyond
    // gives 200 to the first and 100 to the second. The lower bound of 0 serves a customer whose
    // documents owe more than the balance, as after a deposit. std::clamp needs an upper bound of
    // 0 or more, which holds as read_opening_balance refuses a negative amount.
    const WideInt part = std::clamp<WideInt>(beyond, 0, e.change.cents());
    beyond -= part;
    SettlementDocument d;
    d.doc = {DocumentKind::Other, e.id, std::string("Solde d'ouverture"), issue_time(e.created_at),
             Money::from_cents(static_cast<std::int64_t>(part))};
    d.due_date = due(d.doc.issued_at);
    out.push_back(std::move(d));
  }
  // Puts the opening balances in their place among the documents by date. Being stable, it leaves
  // rows that compare equal in the order they were added, documents first.
  std::stable_sort(out.begin(), out.end(), [](const SettlementDocument& a, const SettlementDocument& b) {
    return issued_before(a.doc, b.doc);
  });
  return out;
}

// Writes the text directly, without building a JSON tree. The "key" joins kind and id, as in
// "sale:12", the form read_repayment takes back in an allocation.
std::string settlement_json_text(const std::vector<SettlementDocument>& documents) {
  std::string out = "[";
  for (const auto& d : documents) {
    // A length above 1 means that a record already follows the opening bracket; an empty list
    // gives "[]".
    if (out.size() > 1) out += ',';
    // The keys in the order a JSON document of the same record writes them.
    http::JsonRecord(out)
        .text_or_null("due_date", d.due_date)
        .text("issued_at", d.doc.issued_at)
        .text("key", std::string(code(d.doc.kind)) + ":" + std::to_string(d.doc.id))
        .text_or_null("number", d.doc.number)
        .money("outstanding", d.doc.outstanding)
        .id_or_null("sale_id", d.sale_id)
        .id_or_null("sales_order_id", d.sales_order_id)
        .id_or_null("sales_order_invoice_id", d.sales_order_invoice_id)
        .end();
  }
  out += ']';
  return out;
}

Result<MoneyMove> read_money_move(const nlohmann::json& body, bool with_project) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  MoneyMove m;
  if (auto amount = positive_amount(body, "amount", "Indiquez le montant.", r)) m.amount = *amount;
  read_move_fields(body, with_project, m, r);
  if (r.any()) return r.error();
  return m;
}

Result<RepaymentInput> read_repayment(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  RepaymentInput in;
  // Kept as an optional, because the sum of the allocations is compared with it only if it could
  // be read.
  const auto amount = positive_amount(body, "amount", "Indiquez le montant du remboursement.", r);
  if (amount) in.move.amount = *amount;
  read_move_fields(body, true, in.move, r);
  if (body.contains("allocations") && !body["allocations"].is_null()) {
    const auto& list = body["allocations"];
    if (!list.is_array()) {
      r.add("allocations", "Les affectations doivent être une liste.");
    } else {
      // Summed wide, so that a long list of large amounts cannot overflow before the comparison.
      WideInt sum = 0;
      for (const auto& a : list) {
        if (!a.is_object()) {
          r.add("allocations", "Chaque affectation doit être un objet.");
          break;
        }
        // One of the three ids, or a page's key "kind:id".
        std::vector<Allocation> named;
        bool other = false;
        for (const auto& [field, kind] :
             {std::pair{"sale_id", DocumentKind::Sale}, std::pair{"sales_order_id", DocumentKind::Order},
              std::pair{"sales_order_invoice_id", DocumentKind::OrderInvoice}}) {
          if (!a.contains(field) || a[field].is_null()) continue;
          const auto id = http::id_field(a, field);
          // An id that cannot be read is kept as 0, which the test on `named` refuses with the
          // other bad references.
          named.push_back({kind, id.value_or(0), Money()});
        }
        if (const auto key = http::text_field(a, "key")) {
          // "sale:12" splits into the kind "sale" and the id 12. Without a colon the id becomes 0
          // and is refused below.
          const auto colon = key->find(':');
          const auto kind = colon == std::string::npos ? std::nullopt : document_kind_of(key->substr(0, colon));
          const auto id = colon == std::string::npos ? std::nullopt : http::parse_id(key->substr(colon + 1));
          if (kind == DocumentKind::Other) other = true;
          named.push_back({kind.value_or(DocumentKind::Other), id.value_or(0), Money()});
        }
        if (other) {
          r.add("allocations", "Un solde d'ouverture ne reçoit pas d'affectation.");
          break;
        }
        // Exactly one reference is accepted: sale_id together with a key is refused, even if both
        // name the same sale.
        if (named.size() != 1 || named[0].id <= 0) {
          r.add("allocations", "Chaque affectation désigne un seul document.");
          break;
        }
        // Separate refusals, so that a bad share is reported under "allocations" and not under the
        // "amount" of the repayment itself.
        Refusals inner;
        const auto part = positive_amount(a, "amount", "Indiquez le montant affecté au document.", inner);
        if (!part) {
          r.add("allocations", "Le montant affecté à un document doit être supérieur à 0.");
          break;
        }
        named[0].amount = *part;
        // Compares kind and id, so {"sale_id": 12} and {"key": "sale:12"} count as the same
        // document. repay checks each share alone against what the document owes; two shares of
        // one document could pass there and exceed it together.
        const bool twice = std::any_of(in.allocations.begin(), in.allocations.end(), [&](const Allocation& x) {
          return x.kind == named[0].kind && x.id == named[0].id;
        });
        if (twice) {
          r.add("allocations", "Un document ne peut être affecté qu'une fois.");
          break;
        }
        sum += part->cents();
        in.allocations.push_back(named[0]);
      }
      // Less than the amount is allowed: 600 allocated out of 1000 leaves 400 that lowers the
      // balance and settles no document.
      if (!r.any() && amount && sum > amount->cents())
        r.add("allocations", "Les affectations dépassent le montant du remboursement.");
    }
  }
  if (r.any()) return r.error();
  return in;
}

Status repay(db::Connection& db, const CustomerRow& customer, const RepaymentInput& input,
             std::optional<std::int64_t> user, const std::string& now) {
  if (auto s = check_move(db, customer.id, input.move); !s) return s.error();
  // Empty when the body gave no list and also when it gave an empty one; in both cases the amount
  // is spread over the oldest documents.
  std::vector<Allocation> allocations = input.allocations;
  for (const auto& a : allocations) {
    // Looked up under this customer, so a document of someone else is not found. What it owes
    // comes from the kept rows, not from the request.
    const auto doc = kept_document(db, customer.id, a.kind, a.id);
    if (!doc)
      return Error::invalid("Document introuvable parmi ceux de ce client.").field("allocations", "Document inconnu.");
    if (a.amount > doc->outstanding) {
      const auto message = "Le montant affecté dépasse le reste dû du document (" + pdf::gnf(doc->outstanding) + ").";
      return Error::invalid(message).field("allocations", message);
    }
  }
  // Only the documents the amount reaches are read, off the rows kept beside the ledger.
  if (allocations.empty())
    allocations = spread_oldest_first(oldest_open_documents(db, customer.id, input.move.amount), input.move.amount);

  auto change = input.move.amount.negated();
  if (!change) return change.error();
  // The entry goes first because the allocations carry its id. The amount is above 0, as
  // read_repayment requires, so the id is not the 0 that marks an entry not written.
  auto entry = write_entry(db, move_entry(customer, EntryType::Repayment, change.value(), input.move, user, now));
  if (!entry) return entry.error();
  for (const auto& a : allocations) {
    insert_allocation(db, entry.value(), customer.id, a);
    // Sales have a verification page that shows what is still owed, so it is brought up to date
    // after the allocation is stored.
    if (a.kind == DocumentKind::Sale) pos::follow_verification(db, a.id);
  }
  // The ledger went down by the amount while the treasury takes it as money in, hence the positive
  // sign here.
  return post_treasury(db, customer, input.move, input.move.amount, treasury::PieceType::Sale, "Remboursement client",
                       user, now);
}

Status deposit(db::Connection& db, const CustomerRow& customer, const MoneyMove& input,
               std::optional<std::int64_t> user, const std::string& now) {
  if (auto s = check_move(db, customer.id, input); !s) return s.error();
  // A deposit lowers the balance and may take it below 0, which is credit the customer holds. It
  // is allocated to no document: what those owe stays the same.
  auto change = input.amount.negated();
  if (!change) return change.error();
  if (auto s = record_entry(db, move_entry(customer, EntryType::Deposit, change.value(), input, user, now)); !s)
    return s.error();
  return post_treasury(db, customer, input, input.amount, treasury::PieceType::CustomerDeposit, "Acompte client", user,
                       now);
}

Status withdraw(db::Connection& db, const CustomerRow& customer, const MoneyMove& input,
                std::optional<std::int64_t> user, const std::string& now) {
  MoneyMove move = input;
  // The limit below is the customer's whole credit, so the withdrawal is booked on the main
  // account whatever sub-account the input names.
  move.project_id.reset();
  if (auto s = check_move(db, customer.id, move); !s) return s.error();
  Money credit;  // what the customer holds: max(0, -balance)
  if (customer.credit_balance.is_negative()) {
    auto h = customer.credit_balance.negated();
    if (!h) return h.error();
    credit = h.value();
  }
  // A balance of -5000 allows up to 5000; at 0 or above there is nothing to withdraw. The balance
  // is the one in `customer`, so the row must be freshly loaded.
  if (move.amount > credit)
    return Error::invalid("Le retrait dépasse l'avoir du client.")
        .field("amount", "Le retrait dépasse l'avoir du client.");
  if (auto s = record_entry(db, move_entry(customer, EntryType::Withdrawal, move.amount, move, user, now)); !s)
    return s.error();
  // The signs are opposite: the ledger entry raises the balance, and the treasury posting is below
  // 0 because the money goes out.
  auto out = move.amount.negated();
  if (!out) return out.error();
  return post_treasury(db, customer, move, out.value(), treasury::PieceType::CustomerWithdrawal,
                       "Retrait d'avoir client", user, now);
}

Result<AdjustmentInput> read_adjustment(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  Refusals r;
  AdjustmentInput in;
  // Has its own reading, as amount_key refuses a negative amount and an adjustment may go either
  // way.
  const auto* v = body.contains("delta") ? &body["delta"] : nullptr;
  if (!v || v->is_null() || (v->is_string() && http::trim(v->get<std::string>()).empty())) {
    r.add("delta", "Indiquez le montant de l'ajustement.");
  } else {
    auto m = http::money_value(v->is_string() ? nlohmann::json(http::trim(v->get<std::string>())) : *v,
                               "Montant invalide : un nombre décimal est attendu (ex. -15000).");
    if (!m)
      r.add("delta", m.error().message);
    else if (m->is_zero())
      r.add("delta", "Un ajustement de 0 ne change rien.");
    else
      in.delta = m.value();
  }
  auto note = text_key(body, "note", kNoteMax, "Le motif", r);
  // The reason is required: absent or blank gets the message below, while a note refused for its
  // type or length keeps the one it has.
  if (note && *note)
    in.note = **note;
  else if (note || !body.contains("note"))
    r.add("note", "Le motif de l'ajustement est obligatoire.");
  if (r.any()) return r.error();
  return in;
}

Status adjust(db::Connection& db, const CustomerRow& customer, const AdjustmentInput& input,
              std::optional<std::int64_t> user, const std::string& now) {
  NewEntry e;
  e.customer_id = customer.id;
  e.type = EntryType::Adjustment;
  // Keeps its sign: -15000 lowers what the customer owes. No ceiling applies to this type, no
  // document changes and nothing goes to the treasury.
  e.change = input.delta;
  e.note = input.note;
  e.user_id = user;
  e.created_at = now;
  return record_entry(db, e);
}
}  // namespace zelko::customers
