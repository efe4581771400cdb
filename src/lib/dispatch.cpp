#include "dispatch.hpp"

#include <exception>
#include <string_view>

#include "installer.hpp"
#include "local_server.hpp"
#include "print_commands.hpp"
#include "zelko/framework/args.hpp"

namespace zelko::shell {

using framework::ArgumentError;
using framework::CommandArgs;
using framework::Invocation;

namespace {

void send(const framework::Responder& responder, const printing::Reply& reply) {
  if (const auto* text = std::get_if<std::string>(&reply)) {
    responder.reject(*text);
  } else {
    responder.resolve(std::get<nlohmann::json>(reply));
  }
}

printing::TicketHtml read_ticket_html(const Invocation& inv) {
  const CommandArgs args(inv.command, inv.args);
  printing::TicketHtml t;
  t.html = args.required_string("html");
  t.height_mm = args.required_number("heightMm");
  t.printer = args.optional_string("printer");
  t.paper_mm = args.optional_number("paperMm").value_or(printing::kDefaultPaperMm);
  return t;
}

printing::TicketText read_ticket_text(const Invocation& inv) {
  const CommandArgs args(inv.command, inv.args);
  printing::TicketText t;
  t.text = args.required_string("text");
  t.printer = args.optional_string("printer");
  t.paper_mm = args.optional_number("paperMm").value_or(printing::kDefaultPaperMm);
  return t;
}

// Runs on the task runtime: the arguments are read there, and their errors answered there.
void run_async(Invocation& inv, std::function<printing::Reply(const Invocation&)> body) {
  auto& tasks = inv.app.tasks();
  tasks.spawn([inv, body = std::move(body)] {
    try {
      send(inv.responder, body(inv));
    } catch (const ArgumentError& e) {
      inv.responder.reject(e.what());
    } catch (const std::exception& e) {
      inv.responder.reject(std::string("La tâche a échoué : ") + e.what());
    }
  });
}

}  // namespace

bool invoke_handler(Invocation& inv) {
  const std::string_view name = inv.command;

  // Inline, on the main thread.
  if (name == "list_printers") {
    send(inv.responder, printing::list_printers(inv.app));
    return true;
  }
  if (name == "printer_geometry") {
    const auto printer = CommandArgs(inv.command, inv.args).optional_string("printer");
    send(inv.responder, printing::printer_geometry(inv.app, printer));
    return true;
  }
  if (name == "launch_installer") {
    const auto path = CommandArgs(inv.command, inv.args).required_string("path");
    if (const auto error = launch_installer(inv.app, path)) {
      inv.responder.reject(*error);
    } else {
      inv.responder.resolve(nullptr);
    }
    return true;
  }

  // Asynchronous tasks.
  if (name == "print_ticket_html") {
    run_async(inv, [](const Invocation& i) { return printing::print_ticket_html(i.app, read_ticket_html(i)); });
    return true;
  }
  if (name == "print_ticket") {
    run_async(inv, [](const Invocation& i) { return printing::print_ticket(i.app, read_ticket_text(i)); });
    return true;
  }
  if (name == "restart_local_server") {
    run_async(inv, [](const Invocation& i) -> printing::Reply {
      const auto app = i.app;
      auto work = app.tasks().spawn_blocking([app] { return restart_local_server_blocking(app_life_cycle(app)); });
      const auto error = work.get();  // a failure of the blocking work itself throws here
      if (error) return *error;
      return nlohmann::json(nullptr);
    });
    return true;
  }
  return false;
}

}  // namespace zelko::shell
