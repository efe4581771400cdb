/*
 * Records what an introducer earned on a piece of business and later pays a chosen set of those
 * records out of one treasury account. accrue() works out the amount and stores an entry.
 * read_pay() turns a request body into a PayInput and checks only its shape; pay() then checks
 * that input against the database, posts one outgoing movement for the sum and marks the entries
 * with it. Refusals come back as Error values, with the field concerned for most bad input.
 */
#include "commissions/service.hpp"

#include "core/clock.hpp"
#include "http/body.hpp"
#include "treasury/rules.hpp"
#include "treasury/service.hpp"
#include "treasury/third_parties/records.hpp"
#include "treasury/third_parties/service.hpp"

#include <set>

namespace zelko::commissions {

namespace {

Error no_beneficiary() { return Error::invalid("Commission sans bénéficiaire."); }

}  // namespace

Result<EntryRow> accrue(db::Connection& db, const Accrual& a) {
  // Equal flags mean both beneficiaries or neither, so one test refuses the two bad cases.
  if (a.employee_id.has_value() == a.third_party_id.has_value()) return no_beneficiary();
  auto amount = treasury::commission_amount(a.base, a.rate, a.fixed);
  if (!amount) return amount.error();
  EntryRow e;
  e.employee_id = a.employee_id;
  e.third_party_id = a.third_party_id;
  e.customer_id = a.customer_id;
  e.reference = a.reference;
  e.base_amount = a.base;
  e.amount = amount.value();
  e.created_at = iso_utc(now_seconds());
  // Reading the row back gives the caller what was not set here, such as the id.
  return *load_entry(db, insert_entry(db, e));
}

Result<PayInput> read_pay(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  PayInput in;
  const auto type = http::text_field(body, "beneficiary_type");
  if (type == "employee") {
    in.type = Beneficiary::Employee;
  } else if (type == "third_party") {
    in.type = Beneficiary::ThirdParty;
  } else {
    return Error::bad_input("Type de bénéficiaire inconnu.").field("beneficiary_type", "Valeur non reconnue.");
  }
  auto who = http::id_field(body, "beneficiary_id");
  if (!who)
    return Error::bad_input("Choisissez le bénéficiaire.").field("beneficiary_id", "Choisissez le bénéficiaire.");
  in.beneficiary_id = *who;
  if (!body.contains("entry_ids") || !body["entry_ids"].is_array() || body["entry_ids"].empty())
    return Error::bad_input("Choisissez les commissions à payer.")
        .field("entry_ids", "Choisissez les commissions à payer.");
  std::set<std::int64_t> seen;
  for (const auto& v : body["entry_ids"]) {
    // An id may come as "12" or 12; both end as the same number, so the set below sees the
    // duplicate. Other JSON kinds, such as 1.5 or null, leave `id` empty and are refused.
    std::optional<std::int64_t> id;
    if (v.is_string()) id = http::parse_id(v.get<std::string>());
    if (v.is_number_integer()) id = v.get<std::int64_t>();
    if (!id) return Error::bad_input("Identifiant de commission invalide.").field("entry_ids", "Identifiant invalide.");
    // Naming an entry twice would pay it twice.
    if (seen.insert(*id).second) in.entry_ids.push_back(*id);
  }
  auto account = http::id_field(body, "account_id");
  if (!account) return Error::bad_input("Choisissez le compte.").field("account_id", "Choisissez le compte.");
  in.account_id = *account;
  return in;
}

Result<Paid> pay(db::Connection& db, const PayInput& in, std::optional<std::int64_t> user) {
  const bool employee = in.type == Beneficiary::Employee;
  if (employee ? !employee_name(db, in.beneficiary_id) : !treasury::load_party(db, in.beneficiary_id))
    return Error::not_found("Bénéficiaire introuvable.");
  MoneyTotal total;
  std::vector<EntryRow> entries;
  for (auto id : in.entry_ids) {
    auto e = load_entry(db, id);
    if (!e) return Error::not_found("Commission introuvable.");
    if (!e->employee_id && !e->third_party_id) return no_beneficiary();
    const auto owner = employee ? e->employee_id : e->third_party_id;
    // An entry earned by the other kind of beneficiary leaves `owner` empty, and an empty optional
    // differs from any id, so it is refused here too.
    if (e->status != Status::Payable || owner != in.beneficiary_id)
      return Error::conflict("Commission déjà payée ou d'un autre bénéficiaire.");
    total.add(e->amount);
    entries.push_back(*e);
  }
  // Summed on 128 bits and checked once: a total too big for Money is refused before anything is
  // posted.
  auto sum = total.money();
  if (!sum) return sum.error();
  auto account = treasury::load_account(db, in.account_id);
  if (!account) return Error::not_found("Compte de trésorerie introuvable.");
  if (account->currency_code != "GNF")
    return Error::invalid("Une commission se paie depuis un compte en GNF.")
        .field("account_id", "Compte en GNF attendu.");
  treasury::Posting p;
  p.account_id = account->id;
  p.direction = treasury::Direction::Out;
  p.amount = sum.value();
  p.piece = treasury::PieceType::Commission;
  // front() needs at least one entry, which read_pay() ensures by refusing an empty list.
  p.note = "Commission " + entries.front().beneficiary_name.value_or("");
  // The reference and the commission link name one entry, so they are filled only when a single
  // one is paid; in every case mark_paid() ties the entries to the posting.
  if (entries.size() == 1) p.reference = entries.front().reference;
  p.links.user_id = user;
  if (employee) {
    p.links.employee_id = in.beneficiary_id;
  } else {
    p.links.third_party_id = in.beneficiary_id;
  }
  if (entries.size() == 1) p.links.commission_id = entries.front().id;
  auto entry = treasury::post(db, p);
  if (!entry) return entry.error();
  const auto now = iso_utc(now_seconds());
  for (const auto& e : entries) mark_paid(db, e.id, **entry, now);
  if (!employee) treasury::record_payout(db, in.beneficiary_id, sum.value(), **entry, *p.note, user);
  return Paid{static_cast<int>(entries.size()), sum.value()};
}

}  // namespace zelko::commissions
