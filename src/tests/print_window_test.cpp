// Ticket printing in the real shell under Xvfb: ticket windows with WebKitGTK, the print operation and
// the printer commands, against a cupsd of the test's own whose queues write PDF files. The shells
// here start no local server (printing needs none), so they never wait for port 8765.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/private_cups.hpp"
#include "support/shell_process.hpp"

// Last: Xlib's macros must not reach the other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using namespace shelltest;
using nlohmann::json;

namespace {

const std::string kSettle =
    "const b = window.__ZELKO_BRIDGE__;\n"
    "const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));\n";

// Width and height of the first page, in points.
std::pair<double, double> page_size(const std::string& pdfinfo) {
  std::smatch m;
  if (!std::regex_search(pdfinfo, m, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

double mm(double points) { return points / 72 * 25.4; }

// The first page of a PDF rendered in grey at `dpi`.
struct Raster {
  int width = 0, height = 0, dpi = 0;
  std::vector<unsigned char> pixels;
  bool dark(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] < 128; }
};

std::optional<Raster> render(const fs::path& pdf, int dpi) {
  const fs::path out = pdf.parent_path() / ("render-" + std::to_string(dpi));
  if (!command_output("pdftoppm -f 1 -l 1 -r " + std::to_string(dpi) + " -gray -singlefile '" + pdf.string() + "' '" +
                      out.string() + "'"))
    return std::nullopt;
  std::ifstream in(out.string() + ".pgm", std::ios::binary);
  std::string magic;
  Raster r;
  int max = 0;
  in >> magic >> r.width >> r.height >> max;
  in.get();
  if (magic != "P5" || max != 255 || r.width <= 0 || r.height <= 0) return std::nullopt;
  r.dpi = dpi;
  r.pixels.resize(static_cast<std::size_t>(r.width) * r.height);
  in.read(reinterpret_cast<char*>(r.pixels.data()), static_cast<std::streamsize>(r.pixels.size()));
  return in ? std::optional(r) : std::nullopt;
}

// Horizontal dark bands from top to bottom: their left edge, width and height in millimetres.
struct Band {
  double left_mm, width_mm, height_mm;
};
std::vector<Band> dark_bands(const Raster& r) {
  std::vector<Band> bands;
  const double px_mm = 25.4 / r.dpi;
  int start = -1, left = 0, right = 0;
  for (int y = 0; y <= r.height; ++y) {
    int l = -1, rt = -1;
    if (y < r.height) {
      for (int x = 0; x < r.width; ++x) {
        if (!r.dark(x, y)) continue;
        if (l < 0) l = x;
        rt = x;
      }
    }
    if (l >= 0 && start < 0) {
      start = y;
      left = l;
      right = rt;
    } else if (l < 0 && start >= 0) {
      bands.push_back({left * px_mm, (right - left + 1) * px_mm, (y - start) * px_mm});
      start = -1;
    }
  }
  return bands;
}

class Printing : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test runs CTest under xvfb-run)";
    if (!cups.unavailable().empty()) GTEST_SKIP() << "no private print server: " << cups.unavailable();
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
      EXPECT_EQ(field(l, "offscreen"), "1") << l;
      EXPECT_TRUE(shell.line("closed " + label + " ", 30s)) << label << " left behind\n" << shell.transcript();
    }
    return created;
  }

  PrivateCups cups;
  OwnDisplay display;
  ShellProcess shell;
};

// The root window's pixels, as a screenshot of the whole screen.
std::optional<std::vector<std::uint32_t>> root_screenshot(const std::string& display_name) {
  Display* x = XOpenDisplay(display_name.c_str());
  if (!x) return std::nullopt;
  const ::Window root = DefaultRootWindow(x);
  XWindowAttributes a{};
  XGetWindowAttributes(x, root, &a);
  XImage* image =
      XGetImage(x, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  std::optional<std::vector<std::uint32_t>> pixels;
  if (image) {
    pixels.emplace();
    pixels->reserve(static_cast<std::size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
      for (int xx = 0; xx < a.width; ++xx) pixels->push_back(static_cast<std::uint32_t>(XGetPixel(image, xx, y)));
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return pixels;
}

// A window manager on the test's own display.
class WindowManagerOn {
 public:
  explicit WindowManagerOn(const std::string& display_name)
      : saved_(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") {
    setenv("DISPLAY", display_name.c_str(), 1);
    wm_.emplace();
  }
  ~WindowManagerOn() {
    wm_.reset();
    setenv("DISPLAY", saved_.c_str(), 1);
  }
  bool running() const { return wm_ && wm_->running(); }

 private:
  std::string saved_;
  std::optional<WindowManager> wm_;
};

// The lowest inked row of the first page, in millimetres from its top; -1 when it cannot be read.
double ink_bottom_mm(const fs::path& pdf) {
  const auto r = render(pdf, 300);
  if (!r) return -1;
  for (int y = r->height - 1; y >= 0; --y)
    for (int x = 0; x < r->width; ++x)
      if (r->dark(x, y)) return (y + 1) * 25.4 / r->dpi;
  return 0;
}

std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\f' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The widest right edge of the words pdftotext finds, in millimetres.
double text_right_edge_mm(const fs::path& pdf) {
  const auto html = command_output("pdftotext -bbox '" + pdf.string() + "' -");
  if (!html) return -1;
  double right = 0;
  const std::regex word(R"re(xMax="([0-9.]+)")re");
  for (auto it = std::sregex_iterator(html->begin(), html->end(), word); it != std::sregex_iterator(); ++it)
    right = std::max(right, mm(std::stod((*it)[1])));
  return right;
}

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

  // The text ticket on 58 mm: as high as its four lines, 3 mm of margin and 12 mm for the cutter;
  // markup printed as it is.
  const auto info58 = cups.wait_output("Ticket58", 60s);
  ASSERT_TRUE(info58) << "no PDF from Ticket58";
  std::tie(w, h) = page_size(*info58);
  EXPECT_NEAR(mm(w), 58, 0.3);
  const auto ink58 = ink_bottom_mm(cups.output("Ticket58"));
  EXPECT_GE(mm(h) - ink58, 15.0) << mm(h) << " " << ink58;
  EXPECT_LE(mm(h) - ink58, 16.5) << mm(h) << " " << ink58;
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

TEST_F(Printing, WhatIsComposedInMillimetresPrintsInMillimetres) {
  // Borders print whatever the background setting; each box 4 mm high, 3 mm apart.
  shell.env["ZELKO_TEST_EVAL"] = kSettle + R"JS(
    const box = (w) => `<div style="width:${w}mm;border-top:4mm solid #000"></div><div style="height:3mm"></div>`;
    const html = box(10) + box(50) + box(72);
    return await settle(b.invoke('print_ticket_html', { html, heightMm: 40, printer: null, paperMm: 80 }));
  )JS";
  shell.start();
  EXPECT_EQ(eval_result(), json({{"ok", nullptr}}));
  const auto info = cups.wait_output("Ticket80", 60s);
  ASSERT_TRUE(info) << "no PDF from Ticket80";
  auto [w, h] = page_size(*info);
  EXPECT_NEAR(mm(w), 80, 0.3);
  EXPECT_NEAR(mm(h), 40, 0.3);
  const auto raster = render(cups.output("Ticket80"), 600);
  ASSERT_TRUE(raster);
  const auto bands = dark_bands(*raster);
  ASSERT_EQ(bands.size(), 3u);
  const double widths[] = {10, 50, 72};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(widths[i]);
    EXPECT_NEAR(bands[i].width_mm, widths[i], 0.3);
    EXPECT_NEAR(bands[i].height_mm, 4, 0.3);
    EXPECT_NEAR(bands[i].left_mm, 0, 0.3);
  }
  EXPECT_EQ(ticket_windows_all_gone(), 1);
  EXPECT_EQ(shell.wait_exit(30s), 0);
}

TEST_F(Printing, AReceiptPrintsOnOnePageAsHighAsItsContent) {
  // Composed as the client composes a receipt: the height measured at the paper's width, in CSS
  // pixels at 96 per inch, 10 mm more for the cutter. The last case sends a height too small: the
  // page grows to the content rather than cutting it.
  for (const char* q : {"Recu30", "Recu60", "RecuCourt"}) ASSERT_TRUE(cups.add_queue(q, 80, 4));
  shell.env["ZELKO_TEST_EVAL"] = kSettle + R"JS(
    const receipt = (n) => '<div id="receipt" style="font:10pt sans-serif;padding:0 3mm">' +
      Array.from({ length: n }, (_, i) => `<p style="margin:0">Article ${i + 1} — 1 500 GNF</p>`).join('') +
      '<p style="margin:0">Monnaie rendue 500 GNF</p><p style="margin:0">Merci de votre visite</p></div>';
    const measured = (html) => {
      const host = document.createElement('div');
      host.style.cssText = 'position:fixed;left:-10000px;top:0;width:80mm';
      host.innerHTML = html;
      document.body.appendChild(host);
      const px = host.firstChild.getBoundingClientRect().height;
      host.remove();
      return Math.ceil((px * 25.4) / 96) + 10;
    };
    const print = (n, printer, heightMm) => {
      const html = receipt(n);
      return settle(b.invoke('print_ticket_html', { html, heightMm: heightMm ?? measured(html), printer, paperMm: 80 }))
        .then((r) => ({ r, heightMm: measured(html) }));
    };
    return await Promise.all([print(30, 'Recu30'), print(60, 'Recu60'), print(60, 'RecuCourt', 40)]);
  )JS";
  shell.start();
  const json r = eval_result();
  ASSERT_EQ(r.size(), 3u) << r.dump();
  const char* queues[] = {"Recu30", "Recu60", "RecuCourt"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(queues[i]);
    EXPECT_EQ(r[i]["r"], json({{"ok", nullptr}}));
    const auto info = cups.wait_output(queues[i], 60s);
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("Pages:           1\n"), std::string::npos) << *info;
    const double page_h = mm(page_size(*info).second);
    const double content_h = r[i]["heightMm"].get<double>() - 10;
    const double ink = ink_bottom_mm(cups.output(queues[i]));
    // The content ends where it was measured to end, and the page 10 mm below (or at once below
    // it, when the height sent was too small).
    EXPECT_LE(ink, content_h + 0.3) << page_h;
    EXPECT_GE(ink, content_h - 2.5) << page_h;
    if (i < 2) {
      EXPECT_NEAR(page_h, content_h + 10, 0.3);
    } else {
      EXPECT_NEAR(page_h, content_h + 1, 1.3);
    }
    const auto text = command_output("pdftotext '" + cups.output(queues[i]).string() + "' -");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Monnaie rendue 500 GNF"), std::string::npos);
    EXPECT_NE(text->find("Merci de votre visite"), std::string::npos);
  }
  EXPECT_EQ(ticket_windows_all_gone(), 3);
  EXPECT_EQ(shell.wait_exit(30s), 0);
}

TEST_F(Printing, EveryColumnOfATextTicketPrintsOnBothRollWidths) {
  // The 42-column receipt and the 32-column test ticket, each on 80 and 58 mm.
  struct Case {
    const char* queue;
    int columns;
    int paper_mm;
  };
  const Case cases[] = {{"Texte42x80", 42, 80}, {"Texte42x58", 42, 58}, {"Texte32x80", 32, 80}, {"Texte32x58", 32, 58}};
  for (const auto& c : cases) ASSERT_TRUE(cups.add_queue(c.queue, c.paper_mm, 4));
  shell.env["ZELKO_TEST_EVAL"] = kSettle + R"JS(
    const row = (n, left, right) => left + ' '.repeat(n - left.length - right.length) + right;
    const ticket = (n) => [
      row(n, n >= 42 ? 'Ticket 1-000042' : 'T 1-000042', 'Date 16/12/2026 08:15'),
      '-'.repeat(n),
      row(n, 'Ciment x12', '1 140 000 GNF'),
      row(n, 'Fer 10 mm x40', '1 540 000 GNF'),
      '='.repeat(n),
      row(n, 'TOTAL', '2 680 000 GNF'),
    ].join('\n');
    const cases = [['Texte42x80', 42, 80], ['Texte42x58', 42, 58], ['Texte32x80', 32, 80], ['Texte32x58', 32, 58]];
    const results = await Promise.all(cases.map(([printer, n, paperMm]) =>
      settle(b.invoke('print_ticket', { text: ticket(n), printer, paperMm }))));
    return { results, tickets: { 42: ticket(42), 32: ticket(32) } };
  )JS";
  shell.start();
  const json r = eval_result();
  ASSERT_TRUE(r.contains("results")) << r.dump();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.queue);
    EXPECT_EQ(r["results"][i], json({{"ok", nullptr}}));
    const auto info = cups.wait_output(c.queue, 60s);
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("Pages:           1\n"), std::string::npos) << *info;
    EXPECT_NEAR(mm(page_size(*info).first), c.paper_mm, 0.3);
    const auto text = command_output("pdftotext -layout '" + cups.output(c.queue).string() + "' -");
    ASSERT_TRUE(text);
    const std::string printed = squeezed(*text);
    const std::string ticket = r["tickets"][std::to_string(c.columns)];
    std::size_t start = 0;
    while (start <= ticket.size()) {
      const std::size_t end = std::min(ticket.find('\n', start), ticket.size());
      const std::string line = squeezed(ticket.substr(start, end - start));
      EXPECT_NE(printed.find(line), std::string::npos) << "missing: " << line << "\n" << *text;
      start = end + 1;
    }
    // Inside the paper less its 3 mm margins.
    const double right = text_right_edge_mm(cups.output(c.queue));
    // On screen and on paper WebKit gives the glyphs whole-pixel advances: the font that fits may be
    // a step smaller than the room.
    EXPECT_GT(right, c.paper_mm * 0.75);
    EXPECT_LE(right, c.paper_mm - 3.0);
  }
  EXPECT_EQ(ticket_windows_all_gone(), 4);
  EXPECT_EQ(shell.wait_exit(30s), 0);
}

TEST_F(Printing, PrintsThatCompleteAfterTheirTimeOutLeaveTheShellRunning) {
  // Every print gives up at once, so each one finishes after the job has answered and gone.
  shell.env["ZELKO_TEST_TICKET_PRINT_MS"] = "1";
  shell.env["ZELKO_TEST_EVAL"] = kSettle + R"JS(
    const results = [];
    for (let i = 0; i < 20; i++) results.push(await settle(b.invoke('print_ticket', { text: 'Essai ' + i, printer: null })));
    return results;
  )JS";
  shell.start();
  const json r = eval_result();
  ASSERT_EQ(r.size(), 20u) << r.dump();
  for (const auto& one : r) EXPECT_EQ(one, json({{"err", "L'imprimante ne répond pas."}}));
  // Each window goes once its late print is over, and the shell outlives them all.
  EXPECT_EQ(ticket_windows_all_gone(), 20);
  const auto text = command_output("pdftotext '" + cups.output("Ticket80").string() + "' -");
  EXPECT_TRUE(text && text->find("Essai") != std::string::npos);
  EXPECT_EQ(shell.wait_exit(60s), 0) << shell.transcript();
}

TEST_F(Printing, ATicketWindowIsNeverOnScreenAndSeesNothingOfTheApp) {
  WindowManagerOn wm(display.name());
  ASSERT_TRUE(wm.running());
  shell.env["ZELKO_TEST_EVAL"] = kSettle + R"JS(
    // A colour of its own on the main page: a ticket window shown anywhere would change the screen.
    document.documentElement.style.background = '#204060';
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    localStorage.setItem('zelko.test.secret', 's3cret');
    document.cookie = 'zelko_test=1';
    const html = '<p id="leak">rien</p>' +
      '<img src="absente.png" onerror="document.getElementById(\'leak\').textContent = \'FUITE \' + localStorage.length">' +
      '<script>document.getElementById("leak").textContent = "SCRIPT"</script>';
    return await settle(b.invoke('print_ticket_html', { html, heightMm: 30, printer: null, paperMm: 80 }));
  )JS";
  // Main stays open on a page that never moves, so that the screen after the print is the screen
  // during it, less any ticket.
  shell.env.erase("ZELKO_TEST_CLOSE_MAIN");
  shell.env["ZELKO_TEST_LOAD"] = "zelko://app/ticket.html";
  // The print server answers nothing until the window has been looked for on the screen.
  cups.freeze(true);
  shell.start();
  const auto loaded = shell.line("loaded ticket-0", 120s);
  ASSERT_TRUE(loaded) << shell.transcript();
  EXPECT_EQ(field(*loaded, "storage"), "none") << *loaded;
  EXPECT_EQ(field(*loaded, "cookies"), "0") << *loaded;
  EXPECT_EQ(loaded->find("zelko://"), std::string::npos) << *loaded;
  const auto tree = command_output("DISPLAY=" + display.name() + " xwininfo -root -tree");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->find("\"Ticket\""), std::string::npos) << *tree;
  const auto shot = root_screenshot(display.name());
  ASSERT_TRUE(shot);
  cups.freeze(false);
  EXPECT_EQ(eval_result(), json({{"ok", nullptr}}));
  const auto info = cups.wait_output("Ticket80", 60s);
  ASSERT_TRUE(info);
  const auto text = command_output("pdftotext '" + cups.output("Ticket80").string() + "' -");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("rien"), std::string::npos) << *text;
  EXPECT_EQ(text->find("FUITE"), std::string::npos) << *text;
  EXPECT_EQ(text->find("SCRIPT"), std::string::npos) << *text;
  EXPECT_EQ(ticket_windows_all_gone(), 1);
  // The screen during the print showed nothing but the main window: the same as once it is over.
  const auto after = root_screenshot(display.name());
  ASSERT_TRUE(after);
  EXPECT_EQ(shot->size(), after->size());
  EXPECT_TRUE(*shot == *after) << "the screen changed during the print";
  shell.signal(SIGTERM);
  EXPECT_EQ(shell.wait_exit(30s), 128 + SIGTERM);
}

TEST_F(Printing, ThePrintDialogOfAFramedTicketOffersItsPaperWithNoMargins) {
  // As the client prints when the shell's own print fails: a frame written with its @page size,
  // focused, then printed; a page with no size gets the dialog as it is.
  shell.env["ZELKO_TEST_PRINT_DIALOG"] = "1";
  shell.env.erase("ZELKO_TEST_CLOSE_MAIN");  // the dialog is asked for after the script has returned
  shell.env["ZELKO_TEST_EVAL"] = R"JS(
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-same-origin allow-modals');
    frame.style.cssText = 'position:fixed;left:-10000px;top:0;border:0;width:72mm;height:150mm';
    document.body.appendChild(frame);
    frame.contentDocument.open();
    frame.contentDocument.write('<!doctype html><html><head><style>@page{size:72mm 150mm;margin:0}' +
      'html,body{margin:0}</style></head><body><p>TOTAL 12 500 GNF</p></body></html>');
    frame.contentDocument.close();
    const started = Date.now();
    frame.contentWindow.focus();
    frame.contentWindow.print();
    return { returnedAfterMs: Date.now() - started };
  )JS";
  shell.start();
  const json r = eval_result();
  EXPECT_LT(r.value("returnedAfterMs", 1e9), 2000) << r.dump();
  const auto dialog = shell.line("print-dialog main ", 60s);
  ASSERT_TRUE(dialog) << shell.transcript();
  EXPECT_EQ(field(*dialog, "width"), "720") << *dialog;
  EXPECT_EQ(field(*dialog, "height"), "1500") << *dialog;
  EXPECT_EQ(field(*dialog, "margins"), "0") << *dialog;
  shell.signal(SIGTERM);
  EXPECT_EQ(shell.wait_exit(30s), 128 + SIGTERM);
}
