// The shell's half of ticket printing: the four printing commands. Their arguments are read here,
// strictly by JSON type; the work is done by the print job and the spooler.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "spooler.hpp"
#include "ticket_job.hpp"
#include "zelko/framework/app.hpp"

namespace zelko::printing {

// A command's value, or the French text that rejects the page's call.
using Reply = std::variant<nlohmann::json, std::string>;

// Throw the framework's ArgumentError at the first missing or mistyped argument.
TicketJob read_print_ticket_html_args(const nlohmann::json& args);
TicketJob read_print_ticket_args(const nlohmann::json& args);
std::optional<std::string> read_printer_geometry_args(const nlohmann::json& args);

// Asynchronous commands: a job on a thread of the blocking pool, never on the UI thread.
Reply print_ticket_html(const framework::AppHandle& app, TicketJob job);
Reply print_ticket(const framework::AppHandle& app, TicketJob job);

// May wait for the spooler: not on the UI thread either.
Reply list_printers(Spooler& spooler);
Reply printer_geometry(Spooler& spooler, const std::optional<std::string>& printer);

}  // namespace zelko::printing
