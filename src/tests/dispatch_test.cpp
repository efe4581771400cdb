/*
 * Sends commands through the same dispatcher a page's call goes through and checks the exact text
 * of each rejection. Every test gets a fresh application without a display, and invoke() turns the
 * dispatcher's callback into a returned Answer. The cases go from the outside in: unknown names
 * first, then arguments of the wrong shape, then well-formed calls that fail inside the command.
 * The texts are in French and compared whole, so rewording a message means changing it here as
 * well.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "context.hpp"
#include "dispatch.hpp"
#include "support/temp_dir.hpp"
#include "zelko/framework/app.hpp"

using namespace zelko;
using nlohmann::json;

namespace {

// A rejection carries its message as plain text, not as JSON, which is why the tests compare
// payload directly.
struct Answer {
  bool ok = false;
  std::string payload;  // JSON text, or the rejection text
};

// Invokes `command` as the bridge does and waits for the one reply.
Answer invoke(const framework::AppHandle& app, const std::string& command, json args) {
  // Shared, because a promise can only be moved while the callback may be copied, and so that it
  // stays alive for as long as the responder does, on whatever thread the reply is made.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  framework::Invocation inv{command, std::move(args), "main",
                            framework::Responder([promise](bool ok, const std::string& p) {
                              // A promise takes one value: a second reply to the same call would
                              // throw here.
                              promise->set_value({ok, p});
                            }),
                            app};
  framework::dispatch_invocation(shell::invoke_handler, inv);
  EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << command;
  return future.get();
}

class Dispatch : public testing::Test {
 protected:
  // Built anew for each test, so no state managed by one test reaches the next.
  framework::AppHandle app = framework::AppHandle::headless(shell::build_app_context());
};

}  // namespace

TEST_F(Dispatch, NamesOutsideTheTableGetTheFrameworksNotFoundError) {
  // Near misses of real names: a missing letter, a capital, a trailing space. Names are matched
  // exactly, and the message quotes them as received, spaces included.
  for (const std::string name : {"list_printer", "List_printers", "launch_installer ", "", "__proto__"}) {
    const auto a = invoke(app, name, json::object());
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.payload, "Commande inconnue : « " + name + " ».");
  }
}

TEST_F(Dispatch, BadArgumentsNameTheCommandAndTheKeyAndRunNoBody) {
  // A null for a required key counts as absent, while an optional one takes null or its own type.
  // Numbers in quotes are not converted: "120" is refused for heightMm. The braces {{"path", 42}}
  // build a JSON object, since each inner pair starts with a string.
  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"launch_installer", json::object(), "Commande launch_installer : l'argument « path » est obligatoire."},
      {"launch_installer", {{"path", nullptr}}, "Commande launch_installer : l'argument « path » est obligatoire."},
      {"launch_installer", {{"path", 42}}, "Commande launch_installer : l'argument « path » doit être un texte."},
      {"launch_installer", json::array(), "Commande launch_installer : les arguments doivent être un objet JSON."},
      {"printer_geometry",
       {{"printer", 3}},
       "Commande printer_geometry : l'argument « printer » doit être un texte ou null."},
      {"print_ticket_html", {{"heightMm", 120}}, "Commande print_ticket_html : l'argument « html » est obligatoire."},
      {"print_ticket_html",
       {{"html", "<p>x</p>"}, {"heightMm", "120"}},
       "Commande print_ticket_html : l'argument « heightMm » doit être un nombre."},
      {"print_ticket_html",
       {{"html", "<p>x</p>"}, {"heightMm", 120}, {"paperMm", "80"}},
       "Commande print_ticket_html : l'argument « paperMm » doit être un nombre ou null."},
      {"print_ticket", {{"printer", "EPSON"}}, "Commande print_ticket : l'argument « text » est obligatoire."},
  };
  for (const auto& [command, args, text] : cases) {
    const auto a = invoke(app, command, args);
    EXPECT_FALSE(a.ok) << command << " " << args.dump();
    EXPECT_EQ(a.payload, text) << command << " " << args.dump();
  }
}

TEST_F(Dispatch, PrintsOnAnApplicationWithoutDisplayFailWithTheWindowText) {
  // These arguments all pass the checks: a fractional height, null for the optional keys, and a
  // key the command does not know, which is ignored. The failure therefore comes from opening the
  // print window.
  const std::vector<std::pair<std::string, json>> cases = {
      {"print_ticket_html", {{"html", "<p>x</p>"}, {"heightMm", 120.5}, {"printer", nullptr}, {"paperMm", nullptr}}},
      {"print_ticket", {{"text", "TOTAL 1 000 GNF"}, {"unknownKey", true}}},
  };
  for (const auto& [command, args] : cases) {
    const auto a = invoke(app, command, args);
    EXPECT_FALSE(a.ok) << command;
    EXPECT_EQ(a.payload, "Fenêtre d'impression : aucun affichage") << command;
  }
}

TEST_F(Dispatch, RestartWithoutManagedStateSaysThereIsNoLocalServer) {
  // The fixture registers no local server with the application, so the command answers with a
  // rejection.
  const auto a = invoke(app, "restart_local_server", json::object());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.payload, "Cette version n'embarque pas de serveur local.");
}

TEST_F(Dispatch, LaunchInstallerRefusalsKeepTheApplicationRunning) {
  TempDir runtime;
  const char* saved = getenv("XDG_RUNTIME_DIR");
  // Copied at once, because the pointer from getenv may no longer hold after the setenv below.
  const std::string saved_value = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
  // The name has the right form but no such file exists, so the system's error comes back.
  // "/bin/sh" below is the reverse: a real file that is not an installer.
  const auto missing =
      invoke(app, "launch_installer", {{"path", (runtime.path / "ZELKO-Caisse-update-1.exe").string()}});
  const auto foreign = invoke(app, "launch_installer", {{"path", "/bin/sh"}});
  // An absent variable is removed again rather than set to empty, as the two are not the same to a
  // reader of the environment.
  if (saved)
    setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.payload, "Installeur introuvable : Fichier ou dossier introuvable (erreur système 2)");
  EXPECT_FALSE(foreign.ok);
  EXPECT_EQ(foreign.payload, "Fichier d'installation non reconnu.");
}
