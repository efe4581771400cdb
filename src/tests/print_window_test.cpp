// Ticket printing in the real shell under Xvfb: ticket windows with WebKitGTK, the print operation and
// the printer commands, against a cupsd of the test's own whose queues write PDF files. The shells
// here start no local server (printing needs none), so they never wait for port 8765.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <nlohmann/json.hpp>

#include "support/private_cups.hpp"
#include "support/shell_process.hpp"

namespace fs = std::filesystem;
using namespace shelltest;
using nlohmann::json;

namespace {

const std::string kSettle = "const b = window.__ZELKO_BRIDGE__;\n"
                            "const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));\n";

// Width and height of the first page, in points.
std::pair<double, double> page_size(const std::string& pdfinfo) {
  std::smatch m;
  if (!std::regex_search(pdfinfo, m, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

double mm(double points) { return points / 72 * 25.4; }

class Printing : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test runs CTest under xvfb-run)";
    ASSERT_TRUE(cups.failure().empty()) << cups.failure();
    ASSERT_TRUE(cups.add_queue("Ticket80", 80, 4));
    ASSERT_TRUE(cups.add_queue("Ticket58", 58, 5));
    ASSERT_TRUE(cups.add_queue("Arret", 80, 4));
    ASSERT_TRUE(cups.stop("Arret"));
    ASSERT_TRUE(cups.set_default("Ticket80"));
    shell.use_own_resource_folder("");
    shell.env["ZELKO_SPLASH_MS"] = "0";
    shell.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
    shell.env["CUPS_SERVER"] = cups.server();
    // A display of its own: the window tests run a window manager on the shared one, which would
    // manage (and move on screen) the ticket windows that must stay unmanaged and off-screen.
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    shell.env["DISPLAY"] = display.name();
  }

  json eval_result() {
    const auto line = shell.line("eval", 180s);
    if (!line || line->rfind("eval-error", 0) == 0) {
      ADD_FAILURE() << (line ? *line : "no script result") << "\n" << shell.transcript();
      return nullptr;
    }
    return json::parse(line->substr(5));
  }

  // Every ticket window built was destroyed again; their number.
  int ticket_windows_all_gone() {
    int created = 0;
    for (const auto& l : shell.lines()) {
      if (l.rfind("created ticket-", 0) != 0) continue;
      ++created;
      const std::string label = l.substr(8, l.find(' ', 8) - 8);
      EXPECT_EQ(field(l, "decorated"), "0") << l;
      EXPECT_EQ(field(l, "taskbar"), "0") << l;
      EXPECT_EQ(field(l, "focus"), "0") << l;
      EXPECT_EQ(number(l, "x"), -10000) << l;
      EXPECT_EQ(number(l, "y"), -10000) << l;
      EXPECT_TRUE(shell.line("closed " + label + " ", 30s)) << label << " left behind\n" << shell.transcript();
    }
    return created;
  }

  PrivateCups cups;
  OwnDisplay display;
  ShellProcess shell;
};

}  // namespace

TEST_F(Printing, TicketsPrintAtTheirSizeOnTheChosenOrDefaultPrinter) {
  shell.env["ZELKO_TEST_EVAL"] = kSettle + R"JS(
    const html = '<style>p{margin:0;font:14pt sans-serif}</style><p>TOTAL 12 500 GNF</p>' +
      '<p id="s">sans script</p><script>document.getElementById("s").textContent = "SCRIPT"</script>';
    const text = 'ZELKO Caisse\nTicket n° 42\n<b>Merci</b> & à bientôt\nTOTAL 12 500 GNF';
    // Two at once: two windows side by side.
    const [h, t] = await Promise.all([
      settle(b.invoke('print_ticket_html', { html, heightMm: 150, printer: null, paperMm: 80 })),
      settle(b.invoke('print_ticket', { text, printer: 'Ticket58', paperMm: 58 })),
    ]);
    return {
      html: h,
      text: t,
      stopped: await settle(b.invoke('print_ticket', { text: 'x', printer: 'Arret' })),
      missing: await settle(b.invoke('print_ticket_html', { html: 'x', heightMm: 50, printer: ' Ticket80 ' })),
      list: await settle(b.invoke('list_printers')),
      geometry: await settle(b.invoke('printer_geometry', { printer: null })),
      geometry58: await settle(b.invoke('printer_geometry', { printer: 'Ticket58' })),
      geometryMissing: await settle(b.invoke('printer_geometry', { printer: 'Absente' })),
    };
  )JS";
  shell.start();
  const json r = eval_result();
  EXPECT_EQ(r["html"], json({{"ok", nullptr}})) << r.dump();
  EXPECT_EQ(r["text"], json({{"ok", nullptr}})) << r.dump();
  EXPECT_EQ(r["stopped"], json({{"err", "L'imprimante a refusé le ticket."}}));
  EXPECT_EQ(r["missing"], json({{"err", "Imprimante introuvable : choisissez-en une dans « Réglages du poste »."}}));
  EXPECT_EQ(r["list"], json({{"ok", {{"printers", {"Arret", "Ticket58", "Ticket80"}}, {"default", "Ticket80"}}}}));
  // 203 dpi: the lengths are whole dots.
  const auto g = r["geometry"]["ok"];
  EXPECT_NEAR(g.value("paper_mm", 0.0), 80, 0.15) << r.dump();
  EXPECT_NEAR(g.value("printable_mm", 0.0), 72, 0.15);
  EXPECT_NEAR(g.value("offset_left_mm", 0.0), 4, 0.15);
  const auto g58 = r["geometry58"]["ok"];
  EXPECT_NEAR(g58.value("paper_mm", 0.0), 58, 0.15) << r.dump();
  EXPECT_NEAR(g58.value("printable_mm", 0.0), 48, 0.15);
  EXPECT_NEAR(g58.value("offset_left_mm", 0.0), 5, 0.15);
  EXPECT_EQ(r["geometryMissing"], json({{"err", "Imprimante inaccessible : Absente"}}));

  // The graphic ticket, on the default printer: 80 mm by the 150 mm the page measured; its script
  // did not run.
  const auto info80 = cups.wait_output("Ticket80", 60s);
  ASSERT_TRUE(info80) << "no PDF from Ticket80";
  EXPECT_NE(info80->find("Pages:           1"), std::string::npos) << *info80;
  auto [w, h] = page_size(*info80);
  EXPECT_NEAR(mm(w), 80, 0.3);
  EXPECT_NEAR(mm(h), 150, 0.3);
  const auto text80 = command_output("pdftotext '" + cups.output("Ticket80").string() + "' -");
  ASSERT_TRUE(text80);
  EXPECT_NE(text80->find("TOTAL 12 500 GNF"), std::string::npos) << *text80;
  EXPECT_NE(text80->find("sans script"), std::string::npos) << *text80;
  EXPECT_EQ(text80->find("SCRIPT"), std::string::npos) << *text80;

  // The text ticket on 58 mm: 4 lines at (58 − 6) ÷ 32 ÷ 0.6 mm, 1.2 high, 6 + 12 mm more; markup
  // printed as it is.
  const auto info58 = cups.wait_output("Ticket58", 60s);
  ASSERT_TRUE(info58) << "no PDF from Ticket58";
  std::tie(w, h) = page_size(*info58);
  EXPECT_NEAR(mm(w), 58, 0.3);
  EXPECT_NEAR(mm(h), 4 * (52.0 / 32 / 0.6) * 1.2 + 18, 0.3);
  const auto text58 = command_output("pdftotext -layout '" + cups.output("Ticket58").string() + "' -");
  ASSERT_TRUE(text58);
  for (const char* expected : {"ZELKO Caisse", "Ticket n° 42", "<b>Merci</b> & à bientôt", "TOTAL 12 500 GNF"}) {
    EXPECT_NE(text58->find(expected), std::string::npos) << expected << "\n" << *text58;
  }
  EXPECT_FALSE(fs::exists(cups.output("Arret")));

  // Four jobs, four windows, none left; the two sent together had consecutive numbers.
  EXPECT_EQ(ticket_windows_all_gone(), 4);
  EXPECT_TRUE(shell.line("created ticket-0 ", 1s));
  EXPECT_TRUE(shell.line("created ticket-1 ", 1s));
  EXPECT_EQ(shell.wait_exit(30s), 0);
}

TEST_F(Printing, APageThatNeverLoadsTimesOutAndLeavesNoWindow) {
  shell.env["ZELKO_TEST_STALL_TICKETS"] = "1";
  shell.env["ZELKO_TEST_TICKET_LOAD_MS"] = "1500";
  shell.env["ZELKO_TEST_EVAL"] =
      kSettle + "return await settle(b.invoke('print_ticket', { text: 'TOTAL', printer: 'Ticket80' }));";
  shell.start();
  EXPECT_EQ(eval_result(), json({{"err", "Le ticket n'a pas pu être mis en page."}}));
  EXPECT_EQ(ticket_windows_all_gone(), 1) << shell.transcript();
  EXPECT_FALSE(fs::exists(cups.output("Ticket80")));
  EXPECT_EQ(shell.wait_exit(30s), 0);
}
