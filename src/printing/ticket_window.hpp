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

// UI thread only: measures the content of `web_view` (a WebKitWebView*; a text ticket's font fitted
// to the paper first), then starts WebKitGTK's print of it on `printer` at the paper's width and the
// content's height, 1:1, with no margins, portrait, no backgrounds; `reply` gets the result when it
// has finished. `hold` is let go once WebKit is done with the view (finished, failed or never begun).
void start_webview_print(void* web_view, const PrintRequest& page, const std::string& printer, PrintReply::Sender reply,
                         std::shared_ptr<void> hold);

}  // namespace zelko::printing
