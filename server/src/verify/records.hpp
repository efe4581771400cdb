#pragma once

#include "core/money.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zelko::verify {

struct DocumentLine {
  std::string label;
  std::string quantity;  // as printed: "2", "1.5"
  std::optional<Money> amount;
};

// What the public page shows of a document; names and labels are stored whole and masked on the way out.
struct VerifiableDocument {
  std::string kind_label;  // "Facture", "Reçu de paiement"...
  std::optional<std::string> number;
  std::optional<std::string> date;  // ISO date
  std::optional<std::string> party;
  std::optional<Money> amount;
  std::string currency = "GNF";
  std::string status;            // in French: "Payée", "Annulée"...
  std::string tone = "neutral";  // success, warning, danger, neutral
  std::vector<DocumentLine> lines;
};

// Registers a document and returns its verification token (160 random bits, base64url), the one
// printed in the document's verification address. Families that print documents call it.
std::string issue_verification(db::Connection& db, const VerifiableDocument& document);
// A document's state changed (paid, cancelled): what the page says from now on.
void update_verification_status(db::Connection& db, const std::string& token, const std::string& status,
                                const std::string& tone);
// The document of a token, unmasked; its lines as stored (label, quantity, amount).
std::optional<VerifiableDocument> load_verification(db::Connection& db, const std::string& token);
std::optional<std::string> issuer_name(db::Connection& db);
// Where a document's verification address starts: the central address the terminal was activated
// with, else this server's as the caller reached it (`host`, the request's Host header, which the
// server has checked is one of its own).
std::string address_base(db::Connection& db, const std::string& host);

}  // namespace zelko::verify
