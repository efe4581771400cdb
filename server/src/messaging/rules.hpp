#pragma once

// The pure rules of WhatsApp sending: who a document goes to, the number as the provider wants
// it, and the provider's requests and replies.

#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelko::messaging {

// The international number, digits only and without "+": separators (spaces, dashes, dots,
// brackets) dropped, a leading "+" or "00" taken as the international prefix, any other number
// taken as national and given `country_code`. A 422 when what is left is not a phone number.
Result<std::string> normalize_phone(std::string_view typed, std::string_view country_code);

// Who a message or a document is addressed to.
enum class RecipientKind { Customer, ThirdParty, Supplier };
struct Recipient {
  RecipientKind kind = RecipientKind::Customer;
  std::optional<std::string> phone;
  bool opted_in = false;  // a customer's WhatsApp consent; others are written to for their business
};
// The phone to write to: a customer must have accepted WhatsApp; everyone needs a phone.
Result<std::string> recipient_phone(const Recipient& recipient);
// A ledger entry goes to its customer when it names one, else to its third party.
Result<std::string> ledger_recipient_phone(const std::optional<Recipient>& customer,
                                           const std::optional<Recipient>& third_party);

// One HTTP call to the provider, and what came back.
struct ProviderCall {
  std::string url;
  std::string content_type;
  std::string body;
};
struct ProviderAnswer {
  // Set when no answer came (name not resolved, connection refused, time-out).
  bool unreachable = false;
  long status = 0;
  std::string body;
};

// The text message to `to`, from the number `phone_number_id`.
ProviderCall text_message(std::string_view base, std::string_view phone_number_id, std::string_view to,
                          std::string_view text);
// The upload of a PDF as the provider's media; `boundary` separates the parts of the form.
ProviderCall media_upload(std::string_view base, std::string_view phone_number_id, std::string_view file_name,
                          std::string_view pdf, std::string_view boundary);
// The message carrying an uploaded media as a document, with its file name and caption.
ProviderCall document_message(std::string_view base, std::string_view phone_number_id, std::string_view to,
                              std::string_view media_id, std::string_view file_name, std::string_view caption);

// What an answer says: the id it gives (a message's or a media's), or why the provider refused.
struct ProviderOutcome {
  std::optional<std::string> id;
  std::string refusal;  // the provider's reason, scrubbed; set when `id` is not
};
ProviderOutcome read_answer(const ProviderAnswer& answer, std::string_view token);

// The provider's reason as it may be shown and kept: one line, the token replaced, 300 characters.
std::string scrub(std::string_view reason, std::string_view token);

// The French refusals of a send that did not go out.
std::string refused_text(std::string_view reason);
extern const char* const kUnreachable;

}  // namespace zelko::messaging
