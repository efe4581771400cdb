/*
 * Registers devices as terminals and replays the sales they made offline. upload_sale first looks
 * for an earlier upload with the same reference, then checks the terminal, the draft, the invoice
 * number and the cash session, and only after that adds payments and checks out. The invoice
 * number and the upload record come last, so a reference is recorded here only once its sale has
 * gone through.
 */
#include "offline/service.hpp"

#include "core/clock.hpp"
#include "http/body.hpp"
#include "pos/cash_sessions/records.hpp"
#include "pos/service.hpp"
#include "stores/records.hpp"

#include <cstdio>

namespace zelko::offline {

namespace {

// The year follows UTC, being the first four characters of the ISO text.
std::string current_year() { return iso_utc(now_seconds()).substr(0, 4); }

constexpr std::size_t kSequenceDigits = 5;

// "FCT-2026-T01-00042" of terminal T01 → 42 in 2026; anything else is not one of its numbers.
std::optional<std::int64_t> sequence_of(const std::string& number, const std::string& year, const std::string& code) {
  // rfind with position 0 is a "starts with" test. The dash closing the prefix matters: without
  // it, code T10 would also match the start of a number of terminal T100.
  const std::string prefix = "FCT-" + year + "-" + code + "-";
  if (number.rfind(prefix, 0) != 0) return std::nullopt;
  const auto digits = number.substr(prefix.size());
  // The exact length refuses "42" and "000042", and keeps the value at 99999 or below, so stoll
  // cannot overflow.
  if (digits.size() != kSequenceDigits) return std::nullopt;
  // Checked by hand because stoll would accept a sign or leading spaces, as in "+0042".
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  const auto sequence = std::stoll(digits);
  // Refuses 00000: sequences start at 1, and last_invoice_sequence uses 0 for "none yet".
  if (sequence <= 0) return std::nullopt;
  return sequence;
}

// The parts of an accepted number, kept for the upload record. `year` is the one written in the
// number, not necessarily the current one.
struct InvoiceSequence {
  std::string year;
  std::int64_t sequence = 0;
};

// A number a device printed must be one of its own: its terminal's code, the year of the sale (its
// draft's or the upload's, around the new year) and a sequence the device's format can write.
Result<InvoiceSequence> check_invoice_number(const std::string& number, const std::optional<TerminalRow>& terminal,
                                             const pos::SaleRow& sale) {
  // Without a terminal there is no code to compare the number with.
  if (!terminal)
    return Error::invalid("Numéro de facture refusé : la vente hors ligne n'indique pas son terminal.")
        .field("invoice_number", "Terminal manquant.");
  // A draft made on 31 December 2025 and uploaded on 1 January 2026 may carry FCT-2025 or
  // FCT-2026. The year that matches is returned, so the number counts in its own year's sequence.
  for (const auto& year : {sale.created_at.substr(0, 4), current_year()})
    if (const auto sequence = sequence_of(number, year, terminal->code)) return InvoiceSequence{year, *sequence};
  return Error::invalid("Numéro de facture refusé : " + number + " n'est pas un numéro du terminal " + terminal->code +
                        " pour cette année (FCT-AAAA-" + terminal->code + "-00001 à 99999).")
      .field("invoice_number", "Numéro de facture d'un autre terminal ou hors format.");
}

// The session the device recorded when it sold, even closed since; an older upload without one books
// into the uploader's open session, or none, as before.
Result<pos::Booking> device_booking(db::Connection& db, const UploadInput& in, const pos::SaleRow& sale,
                                    std::optional<std::int64_t> user) {
  if (!in.cash_session_id) return pos::Booking{user, user ? pos::open_session_of(db, *user) : std::nullopt};
  const auto session = pos::load_session(db, *in.cash_session_id);
  // A session of another store is refused like an unknown one, since the sale's money would be
  // booked in the wrong store.
  if (!session || session->store_id != sale.store_id)
    return Error::invalid("Session de caisse inconnue pour ce magasin : la vente hors ligne est refusée.")
        .field("cash_session_id", "Session de caisse inconnue.");
  return pos::Booking{user, session->id};
}

}  // namespace

// Ids go out as strings, the last sequence as a number. It covers the current year only, so it is
// 0 again after the new year until a number of that year is uploaded.
nlohmann::json terminal_json(db::Connection& db, const TerminalRow& t) {
  return {{"id", std::to_string(t.id)},
          {"code", t.code},
          {"store_id", std::to_string(t.store_id)},
          {"name", t.name},
          {"last_numbers", {{"sale_invoice", last_invoice_sequence(db, t.id, current_year())}}}};
}

Result<TerminalRow> register_terminal(db::Connection& db, const TerminalInput& in) {
  if (!stores::is_active_store(db, in.store_id)) return Error::not_found("Magasin introuvable.");
  const auto now = iso_utc(now_seconds());
  // A known key keeps its id and code, and only its details are refreshed. The active check comes
  // before the update, so a disabled terminal is left untouched.
  if (const auto found = terminal_by_key(db, in.device_key)) {
    if (!found->is_active) return Error::forbidden("Ce terminal est désactivé : il ne peut plus numéroter de ventes.");
    update_terminal(db, found->id, in.store_id, in.name, in.platform, now);
    return *load_terminal(db, found->id);
  }
  const auto id = insert_terminal(db, in.device_key, in.name, in.platform, in.store_id, now);
  // Short codes from the id: unique as the ids are, and readable inside an invoice number.
  char code[24];
  // At least two digits, more when needed: id 7 gives T07 and id 123 gives T123. The buffer holds
  // the longest 64-bit value with its letter and terminator.
  std::snprintf(code, sizeof code, "T%02lld", static_cast<long long>(id));
  set_terminal_code(db, id, code);
  return *load_terminal(db, id);
}

Result<pos::SaleRow> upload_sale(db::Connection& db, const UploadInput& in, std::optional<std::int64_t> user) {
  // Must stay first. A device that resends after a lost reply gets its sale back with no second
  // payment, even if its terminal has been disabled since.
  if (const auto received = uploaded_sale(db, in.client_reference)) return pos::load_sale(db, *received);
  std::optional<TerminalRow> terminal;
  if (in.terminal_id) {
    terminal = load_terminal(db, *in.terminal_id);
    if (!terminal)
      return Error::invalid("Terminal inconnu : la vente hors ligne est refusée.")
          .field("terminal_id", "Terminal inconnu.");
    if (!terminal->is_active)
      return Error::forbidden("Ce terminal est désactivé : ses ventes hors ligne sont refusées.");
  }
  auto sale = pos::load_sale(db, in.draft_sale_id);
  if (!sale) return sale.error();
  if (sale->status == pos::SaleStatus::Cancelled || sale->status == pos::SaleStatus::Refunded)
    return Error::conflict("La vente " + sale->receipt_number.value_or(std::to_string(sale->id)) +
                           " a été annulée ou remboursée : la vente hors ligne ne peut pas être enregistrée.");
  std::optional<InvoiceSequence> numbered;
  // `numbered` stays empty when the device printed no number, and the upload record then has no
  // year or sequence either.
  if (in.invoice_number) {
    auto checked = check_invoice_number(*in.invoice_number, terminal, sale.value());
    if (!checked) return checked.error();
    numbered = checked.value();
    if (pos::invoice_number_taken(db, *in.invoice_number, sale->id))
      return Error::conflict("Le numéro de facture " + *in.invoice_number + " est déjà attribué à une autre vente.");
  }
  // Resolved before the first payment, so an unknown session stops the upload while the sale is
  // still as it was.
  auto booking = device_booking(db, in, sale.value(), user);
  if (!booking) return booking.error();

  if (sale->status == pos::SaleStatus::Paid) {
    // The checkout went through and its reply was lost: fine when every pending payment is this sale's.
    for (const auto& p : in.pending_payments) {
      const auto key = p.is_object() ? http::text_field(p, "idempotency_key") : std::nullopt;
      // An unknown key gives nullopt, which compares unequal to the sale's id just as another
      // sale's id does. Payments and checkout are not run again on this path.
      if (sale_of_payment_key(db, key.value_or("")) != sale->id)
        return Error::conflict("Cette vente est déjà encaissée : un paiement hors ligne n'y figure pas.");
    }
  } else {
    for (const auto& p : in.pending_payments) {
      if (!p.is_object()) return pos::field_error("pending_payments", "Paiement en attente invalide.");
      auto payment = pos::read_payment(p);
      if (!payment) return payment.error();
      auto paid = pos::add_payment(db, sale->id, payment.value(), booking.value());
      if (!paid) return paid.error();
    }
    // `sale` was read before the payments were added, so its balance is out of date and the row is
    // loaded again. With 20 000 still due the upload is refused; a balance of exactly zero goes on
    // to checkout.
    auto now_sale = pos::load_sale(db, sale->id);
    if (!now_sale) return now_sale.error();
    if (now_sale->balance_due() > Money())
      return Error::invalid("Il reste " + now_sale->balance_due().to_string() +
                            " GNF à payer : la vente hors ligne ne peut pas être clôturée.");
    auto done = pos::check_out(db, sale->id, in.delivery, booking.value());
    if (!done) return done.error();
  }
  // Reached from both branches, so a sale whose checkout reply was lost still receives the number
  // its customer holds.
  if (in.invoice_number) pos::set_invoice_number(db, sale->id, *in.invoice_number);
  // The values fill NewUpload by position, in the order of its fields. From here on, the check at
  // the top answers this reference.
  insert_upload(db,
                {in.client_reference, sale->id, in.terminal_id, in.invoice_number,
                 numbered ? std::optional<std::string>(numbered->year) : std::nullopt,
                 numbered ? std::optional<std::int64_t>(numbered->sequence) : std::nullopt, iso_utc(now_seconds())});
  return pos::load_sale(db, sale->id);
}

}  // namespace zelko::offline
