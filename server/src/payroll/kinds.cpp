/*
 * Translates the payroll enums to their text codes and back. Each enum has one constexpr table
 * that serves both directions, so the two cannot disagree. The public functions only pick the
 * table, and two templates do the search. A new enum value needs a row in its table, or it has no
 * text and cannot be read back.
 */
#include "payroll/kinds.hpp"

#include <array>
#include <utility>

namespace zelko::payroll {

namespace {

// N must equal the number of rows. Too many rows do not compile, but too few leave
// value-initialised pairs at the end, and value_in would then accept an empty text as the enum's
// zero value.
template <class Enum, std::size_t N>
using Table = std::array<std::pair<Enum, std::string_view>, N>;

// The texts are what contract_of accepts, so changing one makes the old text unreadable. Some
// differ from the enum's name: DayWorker is "journalier" and Internship is "stage".
constexpr Table<Contract, 5> kContracts{{{Contract::Cdi, "cdi"},
                                         {Contract::Cdd, "cdd"},
                                         {Contract::DayWorker, "journalier"},
                                         {Contract::Internship, "stage"},
                                         {Contract::Other, "autre"}}};
constexpr Table<PayMethod, 4> kPayMethods{{{PayMethod::Cash, "cash"},
                                           {PayMethod::OrangeMoney, "orange_money"},
                                           {PayMethod::MtnMomo, "mtn_momo"},
                                           {PayMethod::Bank, "bank"}}};
constexpr Table<RubricKind, 3> kRubricKinds{{{RubricKind::Allowance, "allowance"},
                                             {RubricKind::Deduction, "deduction"},
                                             {RubricKind::EmployerCharge, "employer_charge"}}};
// Some texts recur in other tables: "paid" is also an item status and "cancelled" an advance
// status. A text therefore means something only together with the function that reads it.
constexpr Table<RunStatus, 4> kRunStatuses{{{RunStatus::Draft, "draft"},
                                            {RunStatus::PartiallyPaid, "partially_paid"},
                                            {RunStatus::Paid, "paid"},
                                            {RunStatus::Cancelled, "cancelled"}}};
constexpr Table<ItemStatus, 2> kItemStatuses{{{ItemStatus::Unpaid, "unpaid"}, {ItemStatus::Paid, "paid"}}};
constexpr Table<AdvanceStatus, 3> kAdvanceStatuses{{{AdvanceStatus::Outstanding, "outstanding"},
                                                    {AdvanceStatus::Deducted, "deducted"},
                                                    {AdvanceStatus::Cancelled, "cancelled"}}};
// "delivery" and "home_delivery" are separate sources. The search compares whole texts, so one is
// not mistaken for the other.
constexpr Table<BonusSource, 3> kBonusSources{{{BonusSource::Production, "production"},
                                               {BonusSource::Delivery, "delivery"},
                                               {BonusSource::HomeDelivery, "home_delivery"}}};
// Allowance, deduction and employer charge are spelled as in the rubric table, but the two tables
// are independent and a change in one does not reach the other.
constexpr Table<LineKind, 6> kLineKinds{{{LineKind::Base, "base"},
                                         {LineKind::Daily, "daily"},
                                         {LineKind::Allowance, "allowance"},
                                         {LineKind::Deduction, "deduction"},
                                         {LineKind::Advance, "advance"},
                                         {LineKind::EmployerCharge, "employer_charge"}}};

// A value without a row gives an empty view, not an error. Otherwise the view points at a string
// literal and stays valid for the whole run.
template <class Enum, std::size_t N>
std::string_view code_in(const Table<Enum, N>& table, Enum value) {
  for (const auto& [e, text] : table)
    if (e == value) return text;
  return {};
}

// The match is exact and case-sensitive: "cdi" gives Contract::Cdi, while "CDI" or "cdi " gives
// nullopt, which the caller must handle.
template <class Enum, std::size_t N>
std::optional<Enum> value_in(const Table<Enum, N>& table, std::string_view text) {
  for (const auto& [e, t] : table)
    if (t == text) return e;
  return std::nullopt;
}

}  // namespace

// code() is overloaded on the enum type. The reverse functions all take a string_view, and C++
// cannot overload on the return type alone, so each has its own name.
std::string_view code(Contract v) { return code_in(kContracts, v); }
std::optional<Contract> contract_of(std::string_view t) { return value_in(kContracts, t); }
std::string_view code(PayMethod v) { return code_in(kPayMethods, v); }
std::optional<PayMethod> pay_method_of(std::string_view t) { return value_in(kPayMethods, t); }
std::string_view code(RubricKind v) { return code_in(kRubricKinds, v); }
std::optional<RubricKind> rubric_kind_of(std::string_view t) { return value_in(kRubricKinds, t); }
std::string_view code(RunStatus v) { return code_in(kRunStatuses, v); }
std::optional<RunStatus> run_status_of(std::string_view t) { return value_in(kRunStatuses, t); }
std::string_view code(ItemStatus v) { return code_in(kItemStatuses, v); }
std::optional<ItemStatus> item_status_of(std::string_view t) { return value_in(kItemStatuses, t); }
std::string_view code(AdvanceStatus v) { return code_in(kAdvanceStatuses, v); }
std::optional<AdvanceStatus> advance_status_of(std::string_view t) { return value_in(kAdvanceStatuses, t); }
std::string_view code(BonusSource v) { return code_in(kBonusSources, v); }
std::optional<BonusSource> bonus_source_of(std::string_view t) { return value_in(kBonusSources, t); }
std::string_view code(LineKind v) { return code_in(kLineKinds, v); }
std::optional<LineKind> line_kind_of(std::string_view t) { return value_in(kLineKinds, t); }

}  // namespace zelko::payroll
