#pragma once

#include "core/money.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::customers {

// LIKE pattern for "contains", with the user's % and _ taken literally (ESCAPE '\').
std::string contains_pattern(std::string_view text);
// The digits of a text: a phone is matched on them, whatever spaces either side holds.
std::string digits_of(std::string_view text);

// A discount rate of hundredths of a per cent in its shortest form: "10", "12.5", "0".
std::string rate_text(std::int64_t hundredths);
// What the customer may still buy on credit: the ceiling less the balance, never below 0; 0 when
// there is no ceiling (a ceiling of 0).
Money credit_available(Money limit, Money balance);
// "CL-" and the number on 5 digits.
std::string customer_code(std::int64_t number);
// Something@something.something, no blank: the form a typed address must have.
bool looks_like_email(std::string_view text);
// A name compared whatever its case and its surrounding blanks (French accented capitals included).
std::string name_key(std::string_view name);

// The kinds of movement of a customer's credit account.
enum class EntryType { Charge, Repayment, Adjustment, Deposit, Withdrawal, Refund };
std::string_view code(EntryType type);
std::optional<EntryType> entry_type_of(std::string_view text);
// Whether a change of the balance (above 0: the customer owes more) is one this kind makes: a
// charge or a withdrawal raises it, a repayment, a deposit or a refund lowers it, an adjustment
// moves it either way.
bool change_fits(EntryType type, Money change);
// The amount as the ledger states it: positive, except an adjustment's, which keeps its sign.
Money stated_amount(EntryType type, Money change);

// The kinds of receivable document a repayment may settle; "other" is shown but takes no allocation.
enum class DocumentKind { Sale, Order, OrderInvoice, Other };
std::string_view code(DocumentKind kind);
std::optional<DocumentKind> document_kind_of(std::string_view text);

// One receivable document of a customer as the settlement reads it.
struct OpenDocument {
  DocumentKind kind = DocumentKind::Sale;
  std::int64_t id = 0;
  std::optional<std::string> number;
  std::string issued_at;  // YYYY-MM-DDTHH:MM:SSZ
  Money outstanding;
};
// What a document still owes: what it charged less what repayments allocated to it and what returns
// or refunds credited for it, never below 0. All three are 0 or more.
Money outstanding_of(Money charged, Money allocated, Money credited);
// A document's stored time as the settlement gives it: "2026-12-15 08:30:05",
// "2026-12-15T08:30:05.123Z", "2026-12-15" → "2026-12-15T08:30:05Z" (the page sorts the text).
std::string issue_time(const std::string& stored);
// Oldest first: issue time, then number (a missing one last), then id.
bool issued_before(const OpenDocument& a, const OpenDocument& b);

struct Allocation {
  DocumentKind kind = DocumentKind::Sale;
  std::int64_t id = 0;
  Money amount;
};
// A repayment sent without allocations: the amount over the documents in the order given (oldest
// first), each up to its outstanding, until it runs out; "other" documents are passed over. What is
// left is not allocated.
std::vector<Allocation> spread(const std::vector<OpenDocument>& oldest_first, Money amount);
// The same spread over documents in any order, settled ones among them.
std::vector<Allocation> spread_oldest_first(std::vector<OpenDocument> docs, Money amount);

// "2026-01-31" moved on by `days` (the date part of an ISO date-time is read); "" when unreadable.
std::string add_days(std::string_view date, int days);

}  // namespace zelko::customers
