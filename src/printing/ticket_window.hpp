// The real print layer: ticket windows through the framework, the print through WebKitGTK's print
// operation, printers through the system's spooler.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "spooler.hpp"
#include "ticket_job.hpp"
#include "zelko/framework/app.hpp"

namespace zelko::printing {

struct JobTimeouts {
  std::chrono::milliseconds load = TICKET_LOAD_TIMEOUT;
  std::chrono::milliseconds print = PRINT_RESULT_TIMEOUT;
};

// The shipped program never changes them; the shell's test build shortens them on request.
JobTimeouts& job_timeouts();

// Runs one print job on the application (any thread but the UI thread).
PrintResult print_ticket_on_app(const framework::AppHandle& app, TicketJob job);

// The printer a print goes to: the given name as it is unless blank, else the default printer.
// nullopt when there is none.
std::optional<std::string> chosen_printer(Spooler& spooler, const std::optional<std::string>& printer);

// UI thread only: starts WebKitGTK's print of `web_view` (a WebKitWebView*) on `printer` at the page
// size, with no margins, portrait, no backgrounds; `reply` gets the result when it has finished.
void start_webview_print(void* web_view, const PrintRequest& page, const std::string& printer,
                         PrintReply::Sender reply);

}  // namespace zelko::printing
