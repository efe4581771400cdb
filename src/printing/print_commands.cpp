#include "print_commands.hpp"

namespace zelko::printing {

namespace {
// Ticket printing is not in this version yet: every command says so plainly instead of pretending.
constexpr const char* kNotAvailable = "L'impression des tickets n'est pas encore disponible dans cette version.";
}  // namespace

Reply print_ticket_html(const framework::AppHandle&, const TicketHtml&) { return std::string(kNotAvailable); }

Reply print_ticket(const framework::AppHandle&, const TicketText&) { return std::string(kNotAvailable); }

Reply list_printers(const framework::AppHandle&) { return std::string(kNotAvailable); }

Reply printer_geometry(const framework::AppHandle&, const std::optional<std::string>&) {
  return std::string(kNotAvailable);
}

}  // namespace zelko::printing
