/*
 * Turns a typed phone number into the digits the provider takes, builds the HTTP calls that carry
 * a text or a PDF, and reads an answer back into an id or a reason for refusal. The functions work
 * on their arguments alone, with no network or database, so the caller makes the exchanges. A PDF
 * takes two calls: the id read from the answer to media_upload is what document_message refers to.
 * A refusal goes through scrub before it leaves read_answer.
 */
#include "messaging/rules.hpp"

#include "http/body.hpp"

#include <nlohmann/json.hpp>

namespace zelko::messaging {

const char* const kUnreachable = "Envoi impossible : le service WhatsApp est injoignable (connexion Internet ?).";

// With country code 224, "622 00 11 22" becomes "224622001122", and "+224 622-00-11-22" or
// "00224622001122" give the same digits.
Result<std::string> normalize_phone(std::string_view typed, std::string_view country_code) {
  const auto invalid = [&] {
    return Error::invalid("Numéro WhatsApp invalide : « " + http::cut(http::trim(typed), 40) + " ».");
  };
  std::string digits;
  bool international = false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '+' && digits.empty() && !international) {
      international = true;
    } else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')' && c != '/') {
      return invalid();
    }
  }
  if (!international && digits.starts_with("00")) {
    international = true;
    digits.erase(0, 2);
  }
  if (!international) digits = std::string(country_code) + digits;
  // E.164: at most 15 digits; no country's full number is shorter than 8.
  if (digits.size() < 8 || digits.size() > 15 || digits[0] == '0') return invalid();
  return digits;
}

Result<std::string> recipient_phone(const Recipient& r) {
  // Consent is checked before the phone, so a customer without it gets this refusal even when no
  // number is stored. The phone returned is only trimmed; normalize_phone comes later, in send.
  if (r.kind == RecipientKind::Customer && !r.opted_in)
    return Error::invalid("Ce client n'a pas accepté de recevoir des messages WhatsApp.");
  const auto phone = r.phone ? http::trim(*r.phone) : std::string{};
  if (phone.empty()) {
    switch (r.kind) {
      case RecipientKind::Customer:
        return Error::invalid("Ce client n'a pas de numéro de téléphone.");
      case RecipientKind::ThirdParty:
        return Error::invalid("Ce tiers n'a pas de numéro de téléphone.");
      case RecipientKind::Supplier:
        return Error::invalid("Ce fournisseur n'a pas de numéro de téléphone.");
    }
  }
  return phone;
}

Result<std::string> ledger_recipient_phone(const std::optional<Recipient>& customer,
                                           const std::optional<Recipient>& third_party) {
  // A customer who is present decides alone: if that customer has no consent or no phone, the
  // refusal stands and the third party is not tried.
  if (customer) return recipient_phone(*customer);
  if (third_party) return recipient_phone(*third_party);
  return Error::invalid("Aucun destinataire WhatsApp pour cette écriture.");
}

namespace {

std::string endpoint(std::string_view base, std::string_view phone_number_id, std::string_view what) {
  std::string url(base);
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/" + std::string(phone_number_id) + "/" + std::string(what);
}

ProviderCall json_call(std::string url, const nlohmann::json& body) {
  // The replace handler matters: by default dump throws on text that is not valid UTF-8, while
  // here the bad bytes become U+FFFD.
  return {std::move(url), "application/json", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// A file name that cannot break the header it is written in.
std::string header_safe(std::string_view name) {
  // A quote would close the filename and a line break would start a new header. The cast keeps
  // accented letters: where char is signed, their UTF-8 bytes are negative and would otherwise
  // fail the 0x20 test.
  std::string out;
  for (char c : name)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) out += c;
  return out.empty() ? "document.pdf" : out;
}

}  // namespace

ProviderCall text_message(std::string_view base, std::string_view phone_number_id, std::string_view to,
                          std::string_view text) {
  return json_call(endpoint(base, phone_number_id, "messages"), {{"messaging_product", "whatsapp"},
                                                                 {"recipient_type", "individual"},
                                                                 {"to", to},
                                                                 {"type", "text"},
                                                                 {"text", {{"preview_url", false}, {"body", text}}}});
}

ProviderCall media_upload(std::string_view base, std::string_view phone_number_id, std::string_view file_name,
                          std::string_view pdf, std::string_view boundary) {
  const std::string b(boundary);
  std::string body;
  auto field = [&](const char* name, const char* value) {
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  };
  field("messaging_product", "whatsapp");
  field("type", "application/pdf");
  // The file part comes last, its bytes copied as they are, so the boundary must not occur inside
  // the PDF. The final boundary ends with "--", which closes the form.
  body += "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + header_safe(file_name) +
          "\"\r\nContent-Type: application/pdf\r\n\r\n";
  body.append(pdf);
  body += "\r\n--" + b + "--\r\n";
  return {endpoint(base, phone_number_id, "media"), "multipart/form-data; boundary=" + b, std::move(body)};
}

ProviderCall document_message(std::string_view base, std::string_view phone_number_id, std::string_view to,
                              std::string_view media_id, std::string_view file_name, std::string_view caption) {
  return json_call(endpoint(base, phone_number_id, "messages"),
                   {{"messaging_product", "whatsapp"},
                    {"recipient_type", "individual"},
                    {"to", to},
                    {"type", "document"},
                    {"document", {{"id", media_id}, {"filename", file_name}, {"caption", caption}}}});
}

std::string scrub(std::string_view reason, std::string_view token) {
  std::string text(reason);
  // The token is replaced before the cut to 300, or a token straddling the limit would leave its
  // first part in the text. Searching resumes after the three stars just written.
  if (token.size() >= 4)
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + 3))
      text.replace(at, token.size(), "***");
  std::string line;
  for (char c : text) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  if (!http::is_utf8(line)) line = "réponse illisible";
  return http::cut(http::trim(line), 300);
}

ProviderOutcome read_answer(const ProviderAnswer& answer, std::string_view token) {
  // With exceptions off, a body that is not JSON gives a discarded value, which is not an object,
  // so the reason falls back to the HTTP status.
  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  if (answer.status >= 200 && answer.status < 300 && json.is_object()) {
    // A sent message has its id under messages[0], an uploaded media at the top level. Each key is
    // tested first because operator[] on a const json must not be given a missing key.
    if (json.contains("messages") && json["messages"].is_array() && !json["messages"].empty() &&
        json["messages"][0].is_object() && json["messages"][0].contains("id") && json["messages"][0]["id"].is_string())
      return {json["messages"][0]["id"].get<std::string>(), {}};
    if (json.contains("id") && json["id"].is_string()) return {json["id"].get<std::string>(), {}};
  }
  std::string reason;
  if (json.is_object() && json.contains("error") && json["error"].is_object()) {
    // A message "Bad number." with code 100 gives "Bad number (code 100)"; the final dots go so
    // that the code can follow.
    const auto& e = json["error"];
    if (e.contains("message") && e["message"].is_string()) reason = http::trim(e["message"].get<std::string>());
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    if (e.contains("code") && e["code"].is_number_integer()) {
      const auto code = "code " + std::to_string(e["code"].get<long long>());
      reason = reason.empty() ? code : reason + " (" + code + ")";
    }
  }
  if (http::trim(reason).empty())
    reason = answer.status >= 200 && answer.status < 300 ? "réponse inattendue"
                                                         : "réponse HTTP " + std::to_string(answer.status);
  return {std::nullopt, scrub(reason, token)};
}

std::string refused_text(std::string_view reason) {
  std::string text(reason);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return "Refus du service WhatsApp : " + text + ".";
}

}  // namespace zelko::messaging
