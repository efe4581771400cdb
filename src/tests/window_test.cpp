// The real shell under Xvfb with WebKitGTK: windows, local server, bridge and installer hand-over.
// Each test runs the shell on temporary folders; the shell puts its server on the fixed port 8765,
// so CTest runs these one at a time (RESOURCE_LOCK port8765), and each takes its turn with the other
// test runs of this machine through the shared port lock.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/shell_process.hpp"

namespace fs = std::filesystem;
using namespace shelltest;
using nlohmann::json;

namespace {

class ShellWindows : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test runs CTest under xvfb-run)";
    port_ = std::make_unique<ShellPortLock>();
    ASSERT_TRUE(port_->held()) << "the port 8765 lock stayed taken by another test run";
    // A run that does not take the lock yet (an older branch) may still be finishing.
    ASSERT_TRUE(within(120s, [] { return !port_answers(8765); })) << "port 8765 is held by another program";
    wm_ = std::make_unique<WindowManager>();
  }

  // Ends with the shell gone and neither a server process nor the port left behind.
  void expect_clean_exit(ShellProcess& shell, int code) {
    const auto exit = shell.wait_exit(30s);
    ASSERT_TRUE(exit) << "the shell did not exit\n" << shell.transcript();
    EXPECT_EQ(*exit, code) << shell.transcript();
    EXPECT_TRUE(server_pids(shell.server_data_dir()).empty());
    EXPECT_FALSE(port_answers(8765));
  }

  json eval_result(ShellProcess& shell, std::chrono::milliseconds timeout = 120s) {
    const auto line = shell.line("eval", timeout);
    if (!line) {
      ADD_FAILURE() << "no script result\n" << shell.transcript();
      return nullptr;
    }
    if (line->rfind("eval-error", 0) == 0) {
      ADD_FAILURE() << *line;
      return nullptr;
    }
    return json::parse(line->substr(5));
  }

  std::unique_ptr<ShellPortLock> port_;
  std::unique_ptr<WindowManager> wm_;
};

const std::string kPortUp =
    "const up = async () => { try { await fetch('http://127.0.0.1:8765/api/v1/'); return true; } "
    "catch (e) { return false; } };\n";

}  // namespace

TEST_F(ShellWindows, SplashFirstThenMainMaximizedAfterTheMinimum) {
  ShellProcess shell;
  shell.env["ZELKO_SPLASH_MS"] = "2500";
  shell.env["ZELKO_TEST_RESTORE_MAIN"] = "1";
  shell.env["ZELKO_TEST_EVAL"] = kPortUp + "return { server: await up() };";
  shell.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
  shell.start();

  // The set-up hook, which starts the server, runs before the web views are made; then main hidden,
  // splash shown.
  // WebKit's start-up alone can take half a minute on a loaded machine.
  ASSERT_TRUE(shell.line("created splash", 120s)) << shell.transcript();
  const auto& all = shell.lines();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0], "setup windows=");
  EXPECT_EQ(all[1].substr(0, all[1].find(" t=")), "created main visible=0");
  EXPECT_EQ(all[2].substr(0, all[2].find(" t=")), "created splash visible=1");

  const auto splash = shell.line("state splash");
  ASSERT_TRUE(splash) << shell.transcript();
  EXPECT_EQ(field(*splash, "visible"), "1");
  EXPECT_EQ(field(*splash, "above"), "1");
  EXPECT_EQ(field(*splash, "decorated"), "0");
  EXPECT_EQ(field(*splash, "resizable"), "0");
  EXPECT_EQ(number(*splash, "width"), 520);
  EXPECT_EQ(number(*splash, "height"), 400);
  // Centred on the screen.
  const auto screen = field(*splash, "screen");
  const long long screen_w = std::stoll(screen.substr(0, screen.find('x')));
  const long long screen_h = std::stoll(screen.substr(screen.find('x') + 1));
  EXPECT_NEAR(number(*splash, "x"), (screen_w - 520) / 2, 2);
  EXPECT_NEAR(number(*splash, "y"), (screen_h - 400) / 2, 2);

  const auto closed = shell.line("closed splash");
  const auto mapped = shell.line("mapped main");
  ASSERT_TRUE(closed && mapped) << shell.transcript();
  const auto created = number(all[2], "t");
  EXPECT_GE(number(*closed, "t") - created, 2500);  // the minimum is kept
  EXPECT_GE(number(*mapped, "t"), number(*closed, "t"));

  const auto main = shell.line("state main");
  ASSERT_TRUE(main) << shell.transcript();
  EXPECT_EQ(field(*main, "visible"), "1");
  EXPECT_EQ(field(*main, "maximized"), "1");
  EXPECT_EQ(field(*main, "above"), "0");
  EXPECT_EQ(field(*main, "decorated"), "1");
  EXPECT_EQ(number(*main, "width"), screen_w);

  // Restored and asked for 600 × 400, main keeps its minimum of 1024 × 700.
  const auto restored = shell.line("restored main");
  ASSERT_TRUE(restored) << shell.transcript();
  EXPECT_EQ(field(*restored, "maximized"), "0");
  EXPECT_EQ(number(*restored, "width"), 1024);
  EXPECT_EQ(number(*restored, "height"), 700);

  // Main shows the embedded client, with the server up. The address is read after the load event, by which
  // time the client's router may already have sent a signed-out user to its login route.
  const auto loaded = shell.line("loaded main");
  ASSERT_TRUE(loaded);
  const auto uri = field(*loaded, "uri");
  EXPECT_TRUE(uri == "zelko://app/index.html" || uri == "zelko://app/login") << uri;
  const auto result = eval_result(shell);
  EXPECT_EQ(result["server"], true);

  // Closing main ends the application with 0 and stops the server.
  expect_clean_exit(shell, 0);
}

TEST_F(ShellWindows, WithNoMinimumTheSplashWaitsForALatePort) {
  ShellProcess shell;
  shell.use_own_resource_folder("#!/bin/sh\nsleep 2\nexec '" + std::string(ZELKO_SERVER_EXE) + "'\n");
  shell.env["ZELKO_SPLASH_MS"] = "0";
  shell.env["ZELKO_TEST_EVAL"] = kPortUp + "return await up();";
  shell.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
  shell.start();
  const auto created = shell.line("created main");
  const auto closed = shell.line("closed splash");
  ASSERT_TRUE(created && closed) << shell.transcript();
  // The server started before the views, so part of its two seconds passed while they were made.
  const auto waited = number(*closed, "t");
  EXPECT_GE(waited, 2000);   // held while the port was closed
  EXPECT_LT(waited, 20000);  // and let go as soon as it answered, well before the time-out
  EXPECT_EQ(eval_result(shell), true);
  expect_clean_exit(shell, 0);
}

TEST_F(ShellWindows, WithoutAServerMainStillOpensAndRestartSaysSo) {
  ShellProcess shell;
  shell.use_own_resource_folder("");
  shell.env["ZELKO_SPLASH_MS"] = "300";
  shell.env["ZELKO_TEST_EVAL"] =
      "try { await window.__ZELKO_BRIDGE__.invoke('restart_local_server', {}); return 'resolved'; } "
      "catch (e) { return e; }";
  shell.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
  shell.start();
  EXPECT_EQ(eval_result(shell), "Le serveur local est introuvable : réinstallez l'application.");
  expect_clean_exit(shell, 0);
}

TEST_F(ShellWindows, AKilledServerIsRestartedByTheWatchdog) {
  ShellProcess shell;
  shell.env["ZELKO_SPLASH_MS"] = "0";
  // Waits in the page for the server to go away and come back.
  shell.env["ZELKO_TEST_EVAL"] = kPortUp +
                                 "let down = false;\n"
                                 "for (let i = 0; i < 400; i++) {\n"
                                 "  const u = await up();\n"
                                 "  if (!u) down = true; else if (down) return 'restarted';\n"
                                 "  await new Promise((r) => setTimeout(r, 50));\n"
                                 "}\n"
                                 "return down ? 'still down' : 'never went down';";
  shell.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
  shell.start();
  // The script runs once main is both on screen and loaded: from then on it watches.
  ASSERT_TRUE(shell.line("state main") && shell.line("loaded main")) << shell.transcript();
  const auto before = server_pids(shell.server_data_dir());
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(kill(before[0], SIGKILL), 0);
  // The server starts again in a few milliseconds (no key stretching), sometimes between two of the
  // page's probes: the new process is the proof, the page only has to find the port up again.
  std::vector<pid_t> after;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    after = server_pids(shell.server_data_dir());
    if (after.size() == 1 && after[0] != before[0]) break;
    std::this_thread::yield();
  }
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0], before[0]);
  const auto seen = eval_result(shell);
  EXPECT_TRUE(seen == "restarted" || seen == "never went down") << seen;
  expect_clean_exit(shell, 0);
}

TEST_F(ShellWindows, PagesGetTheBridgeAndTheCommandsAnswerThroughIt) {
  ShellProcess shell;
  shell.env["ZELKO_SPLASH_MS"] = "0";
  shell.env["CUPS_SERVER"] = (shell.root.path / "no-cups.sock").string();
  shell.env["ZELKO_TEST_EVAL"] = kPortUp + R"JS(
    const b = window.__ZELKO_BRIDGE__;
    const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
    const r = {
      origin: location.origin,
      secure: isSecureContext,
      frozen: Object.isFrozen(b),
      unknown: await settle(b.invoke('list_printer', {})),
      missing: await settle(b.invoke('launch_installer', {})),
      badType: await settle(b.invoke('launch_installer', { path: 5 })),
      printers: await settle(b.invoke('list_printers')),
      geometry: await settle(b.invoke('printer_geometry', { printer: null })),
      ticket: await settle(b.invoke('print_ticket', { text: 'x' })),
      restart: await settle(b.invoke('restart_local_server', {})),
    };
    r.upAfterRestart = await up();
    // The asset protocol: a route gets index.html, a script module a JavaScript type.
    const index = await (await fetch('/index.html')).text();
    r.routeIsIndex = (await (await fetch('/pos')).text()) === index && index.length > 0;
    const script = document.querySelector('script[type=module][src]');
    r.moduleType = script ? (await fetch(script.src)).headers.get('content-type') : 'no module script';
    localStorage.setItem('zelko.test', 'kept');
    r.stored = localStorage.getItem('zelko.test');
    return r;
  )JS";
  shell.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
  shell.start();
  const auto r = eval_result(shell);
  EXPECT_EQ(r["origin"], "zelko://app");
  EXPECT_EQ(r["secure"], true);
  EXPECT_EQ(r["frozen"], true);
  EXPECT_EQ(r["unknown"], json({{"err", "Commande inconnue : « list_printer »."}}));
  EXPECT_EQ(r["missing"], json({{"err", "Commande launch_installer : l'argument « path » est obligatoire."}}));
  EXPECT_EQ(r["badType"], json({{"err", "Commande launch_installer : l'argument « path » doit être un texte."}}));
  // No print server at all: each printing command says so in its own words.
  EXPECT_EQ(r["printers"]["err"].get<std::string>().rfind("Liste des imprimantes : ", 0), 0u) << r["printers"];
  EXPECT_EQ(r["geometry"], json({{"err", "Aucune imprimante par défaut."}}));
  EXPECT_EQ(r["ticket"], json({{"err", "Imprimante introuvable : choisissez-en une dans « Réglages du poste »."}}));
  EXPECT_EQ(r["restart"], json({{"ok", nullptr}}));
  EXPECT_EQ(r["upAfterRestart"], true);
  EXPECT_EQ(r["routeIsIndex"], true);
  EXPECT_EQ(r["moduleType"], "text/javascript; charset=utf-8");
  EXPECT_EQ(r["stored"], "kept");
  expect_clean_exit(shell, 0);
}

TEST_F(ShellWindows, APageOfAnotherOriginGetsNoBridgeAndIsRefused) {
  ShellProcess shell;
  const fs::path page = shell.root.path / "page.html";
  std::ofstream(page) << "<!doctype html><title>ailleurs</title><p>page d'une autre origine</p>";
  shell.env["ZELKO_SPLASH_MS"] = "0";
  shell.env["ZELKO_TEST_LOAD"] = "file://" + page.string();
  shell.env["ZELKO_TEST_EVAL"] = R"JS(
    const r = { bridge: typeof window.__ZELKO_BRIDGE__, title: document.title };
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zelkoBridge;
    if (h) {
      try { r.direct = await h.postMessage({ token: 'guess', command: 'restart_local_server', args: {} }); }
      catch (e) { r.direct = String(e && e.message || e); }
    }
    return r;
  )JS";
  shell.start();
  ASSERT_TRUE(shell.line("state main")) << shell.transcript();
  const auto before = server_pids(shell.server_data_dir());
  ASSERT_EQ(before.size(), 1u);
  const auto r = eval_result(shell);
  EXPECT_EQ(r["bridge"], "undefined");
  EXPECT_EQ(r["title"], "ailleurs");
  // The message channel itself is there, but the shell refuses what comes from this origin.
  EXPECT_EQ(r["direct"], "Appel refusé : cette page n'a pas accès aux commandes du bureau.") << r.dump();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(server_pids(shell.server_data_dir()), before);  // no restart happened
  // Ctrl+C in the terminal stops the shell and, through the exit, its server.
  shell.signal(SIGINT);
  expect_clean_exit(shell, 128 + SIGINT);
}

TEST_F(ShellWindows, WebStorageOutlivesARun) {
  auto folders = std::make_shared<TempDir>();
  {
    ShellProcess first(folders);
    first.env["ZELKO_SPLASH_MS"] = "0";
    first.env["ZELKO_TEST_EVAL"] = "localStorage.setItem('durnam_theme', 'dark'); return localStorage.length;";
    first.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
    first.start();
    EXPECT_EQ(eval_result(first), 1);
    expect_clean_exit(first, 0);
  }
  ShellProcess second(folders);
  second.env["ZELKO_SPLASH_MS"] = "0";
  second.env["ZELKO_TEST_EVAL"] = "return localStorage.getItem('durnam_theme');";
  second.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
  second.start();
  EXPECT_EQ(eval_result(second), "dark");
  expect_clean_exit(second, 0);
}

TEST_F(ShellWindows, LaunchInstallerStartsTheInstallerAndExitsZero) {
  ShellProcess shell;
  const fs::path marker = shell.root.path / "installer-ran";
  const fs::path installer = shell.runtime_dir() / "ZELKO-Caisse-update-0.7.1.exe";
  std::ofstream(installer) << "#!/bin/sh\necho \"$$\" > '" << marker.string() << ".tmp'\nmv '" << marker.string()
                           << ".tmp' '" << marker.string() << "'\n";
  fs::permissions(installer, fs::perms::owner_all);
  shell.env["ZELKO_SPLASH_MS"] = "0";
  shell.env["ZELKO_TEST_EVAL"] =
      "return await window.__ZELKO_BRIDGE__.invoke('launch_installer', { path: '" + installer.string() + "' });";
  shell.start();
  expect_clean_exit(shell, 0);
  bool ran = false;
  for (int i = 0; i < 100 && !ran; ++i) {
    ran = fs::exists(marker);
    if (!ran) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(ran) << "the installer did not run\n" << shell.transcript();
}

// However the shell ends, its server ends with it: within two seconds, with no port left taken.
TEST_F(ShellWindows, ASigkilledShellTakesItsServerWithIt) {
  ShellProcess shell;
  shell.env["ZELKO_SPLASH_MS"] = "0";
  shell.start();
  ASSERT_TRUE(shell.line("mapped main")) << shell.transcript();
  ASSERT_TRUE(within(20s, [&] { return port_answers(8765); }));
  const auto servers = server_pids(shell.server_data_dir());
  ASSERT_EQ(servers.size(), 1u);
  shell.signal(SIGKILL);
  EXPECT_TRUE(within(2s, [&] { return server_pids(shell.server_data_dir()).empty(); }))
      << "the server outlived the killed shell";
  EXPECT_TRUE(within(2s, [] { return !port_answers(8765); }));
  EXPECT_EQ(shell.wait_exit(10s), 128 + SIGKILL);
}

TEST_F(ShellWindows, LosingTheDisplayStopsTheServerThenEndsTheShell) {
  OwnDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  ShellProcess shell;
  shell.env["DISPLAY"] = display.name();
  shell.env["ZELKO_SPLASH_MS"] = "0";
  shell.start();
  ASSERT_TRUE(shell.line("mapped main")) << shell.transcript();
  ASSERT_TRUE(within(20s, [&] { return server_pids(shell.server_data_dir()).size() == 1; }));
  display.stop();
  EXPECT_TRUE(within(2s, [&] { return server_pids(shell.server_data_dir()).empty(); }))
      << "the server outlived the display\n"
      << shell.transcript();
  EXPECT_EQ(shell.wait_exit(10s), 1);
  EXPECT_FALSE(port_answers(8765));
}

namespace {

// A zelko-server started apart from any shell and left running as an orphan (its starter has ended),
// as one of an earlier run whose shell died.
pid_t start_orphan_server(const ShellProcess& shell, const fs::path& data_dir) {
  const fs::path pid_file = shell.root.path / "orphan.pid";
  const std::string command = "ZELKO_DATA_DIR='" + data_dir.string() + "' XDG_CONFIG_HOME='" +
                              (shell.root.path / "config").string() + "' HOME='" + (shell.root.path / "home").string() +
                              "' setsid '" + ZELKO_SERVER_EXE + "' >/dev/null 2>&1 </dev/null & echo $! > '" +
                              pid_file.string() + "'";
  if (std::system(command.c_str()) != 0) return -1;
  if (!within(20s, [] { return port_answers(8765); })) return -1;
  std::ifstream in(pid_file);
  pid_t pid = -1;
  in >> pid;
  return pid;
}

bool alive(pid_t pid) {
  if (pid <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

}  // namespace

TEST_F(ShellWindows, AnOrphanOfTheSameDataFolderIsReplacedAtStart) {
  ShellProcess shell;
  const pid_t orphan = start_orphan_server(shell, shell.server_data_dir());
  ASSERT_GT(orphan, 0) << "the orphan server did not start";
  shell.env["ZELKO_SPLASH_MS"] = "0";
  shell.env["ZELKO_TEST_EVAL"] = kPortUp + "return await up();";
  shell.start();
  EXPECT_EQ(eval_result(shell), true);
  EXPECT_FALSE(alive(orphan)) << shell.transcript();
  const auto servers = server_pids(shell.server_data_dir());
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_NE(servers[0], orphan);
  shell.signal(SIGTERM);
  expect_clean_exit(shell, 128 + SIGTERM);
}

TEST_F(ShellWindows, AServerOfAnotherDataFolderOnThePortIsLeftAlone) {
  ShellProcess shell;
  const fs::path elsewhere = shell.root.path / "elsewhere";
  const pid_t foreign = start_orphan_server(shell, elsewhere);
  ASSERT_GT(foreign, 0) << "the other server did not start";
  struct Guard {
    pid_t pid;
    ~Guard() { kill(pid, SIGKILL); }
  } guard{foreign};
  shell.env["ZELKO_SPLASH_MS"] = "0";
  shell.env["ZELKO_TEST_EVAL"] = kPortUp + "return await up();";
  shell.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
  shell.start();
  // The page reaches whatever answers on the port; our own server met the port taken.
  EXPECT_EQ(eval_result(shell), true);
  EXPECT_TRUE(alive(foreign)) << shell.transcript();
  EXPECT_EQ(shell.wait_exit(30s), 0);
  EXPECT_TRUE(alive(foreign));
  kill(foreign, SIGTERM);
  EXPECT_TRUE(within(10s, [&] { return !alive(foreign); }));
  EXPECT_TRUE(within(10s, [] { return !port_answers(8765); }));
}
