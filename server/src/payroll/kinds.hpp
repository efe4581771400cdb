#pragma once

// The closed sets of codes of payroll, each with the text of its column and of the wire.

#include <optional>
#include <string_view>

namespace zelko::payroll {

enum class Contract { Cdi, Cdd, DayWorker, Internship, Other };
std::string_view code(Contract contract);
std::optional<Contract> contract_of(std::string_view text);

enum class PayMethod { Cash, OrangeMoney, MtnMomo, Bank };
std::string_view code(PayMethod method);
std::optional<PayMethod> pay_method_of(std::string_view text);

enum class RubricKind { Allowance, Deduction, EmployerCharge };
std::string_view code(RubricKind kind);
std::optional<RubricKind> rubric_kind_of(std::string_view text);

enum class RunStatus { Draft, PartiallyPaid, Paid, Cancelled };
std::string_view code(RunStatus status);
std::optional<RunStatus> run_status_of(std::string_view text);

enum class ItemStatus { Unpaid, Paid };
std::string_view code(ItemStatus status);
std::optional<ItemStatus> item_status_of(std::string_view text);

enum class AdvanceStatus { Outstanding, Deducted, Cancelled };
std::string_view code(AdvanceStatus status);
std::optional<AdvanceStatus> advance_status_of(std::string_view text);

// Where a bonus comes from; a bonus typed by hand has none.
enum class BonusSource { Production, Delivery, HomeDelivery };
std::string_view code(BonusSource source);
std::optional<BonusSource> bonus_source_of(std::string_view text);

enum class LineKind { Base, Daily, Allowance, Deduction, Advance, EmployerCharge };
std::string_view code(LineKind kind);
std::optional<LineKind> line_kind_of(std::string_view text);

}  // namespace zelko::payroll
