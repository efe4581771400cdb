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

void answer(const Invocation& inv, const std::function<printing::Reply(const Invocation&)>& body) {
  try {
    send(inv.responder, body(inv));
  } catch (const ArgumentError& e) {
    inv.responder.reject(e.what());
  } catch (const std::exception& e) {
    inv.responder.reject(std::string("La tâche a échoué : ") + e.what());
  }
}

// Runs on the task runtime: the arguments are read there, and their errors answered there.
void run_async(Invocation& inv, std::function<printing::Reply(const Invocation&)> body) {
  auto& tasks = inv.app.tasks();
  tasks.spawn([inv, body = std::move(body)] { answer(inv, body); });
}

// Work that waits (a print, the spooler) runs in the pool for blocking work, so that it holds none
// of the few workers and never the UI thread.
void run_blocking(Invocation& inv, std::function<printing::Reply(const Invocation&)> body) {
  inv.app.tasks().spawn_blocking([inv, body = std::move(body)] { answer(inv, body); });
}

}  // namespace

bool invoke_handler(Invocation& inv) {
  const std::string_view name = inv.command;

  // The spooler may be slow to answer: off the main thread, the argument read before.
  if (name == "list_printers") {
    run_blocking(inv, [](const Invocation&) { return printing::list_printers(*printing::system_spooler()); });
    return true;
  }
  if (name == "printer_geometry") {
    const auto printer = printing::read_printer_geometry_args(inv.args);
    run_blocking(
        inv, [printer](const Invocation&) { return printing::printer_geometry(*printing::system_spooler(), printer); });
    return true;
  }

  // Inline, on the main thread.
  if (name == "launch_installer") {
    const auto path = CommandArgs(inv.command, inv.args).required_string("path");
    if (const auto error = launch_installer(inv.app, path)) {
      inv.responder.reject(*error);
    } else {
      inv.responder.resolve(nullptr);
    }
    return true;
  }

  // Prints: the whole call goes to a task, which reads the arguments, awaits the job and answers.
  if (name == "print_ticket_html") {
    run_blocking(inv, [](const Invocation& i) {
      return printing::print_ticket_html(i.app, printing::read_print_ticket_html_args(i.args));
    });
    return true;
  }
  if (name == "print_ticket") {
    run_blocking(inv, [](const Invocation& i) {
      return printing::print_ticket(i.app, printing::read_print_ticket_args(i.args));
    });
    return true;
  }

  // Asynchronous tasks.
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
