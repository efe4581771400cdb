// The printing commands without a display: argument reading, printer order, geometry arithmetic, and
// the list and geometry answers over a fake spooler.
#include <gtest/gtest.h>

#include <map>

#include "print_commands.hpp"
#include "zelko/framework/args.hpp"

using namespace zelko::printing;
using nlohmann::json;

namespace {

// Checks the parts of printing that need no display. JSON arguments either become a TicketJob or
// raise ArgumentError, and argument_error turns that into a string, with "" for a normal return,
// so one expectation covers both accepted and rejected rows. Sorting, dots-to-millimetres
// conversion and blank-name detection are tested as plain functions. The list and geometry
// commands then run over FakeSpooler, whose fields each test fills beforehand, and their variant
// answer holds JSON on success or the error text on failure.
std::string argument_error(const std::function<void()>& read) {
  try {
    // Just ArgumentError is turned into text; another exception type leaves this function and
    // fails the calling test instead of passing for a refusal.
    read();
  } catch (const zelko::framework::ArgumentError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(PrintArguments, HtmlTicketsAreReadStrictlyInKeyOrder) {
  struct Case {
    json args;
    std::string error;  // empty: accepted
    double height_mm = 0;
    std::optional<std::string> printer;
    double paper_mm = 0;
  };
  // Shared start of the messages; a row adds the argument's name, the closing quote and the
  // complaint.
  const std::string cmd = "Commande print_ticket_html : l'argument « ";
  // A null html or heightMm counts as missing, while a null printer or paperMm counts as not
  // given, and paper then defaults to 80. A paperMm of 0 is a given value and stays 0. Reading
  // applies no range: a height of -4 and a paper of 300 pass unchanged. With html 5 and heightMm
  // "bad", both wrong, the answer names html, which is read first.
  const std::vector<Case> cases = {
      {{{"html", "<p>a</p>"}, {"heightMm", 150}}, "", 150, std::nullopt, 80.0},
      {{{"html", "<p>a</p>"}, {"heightMm", 150.5}, {"printer", nullptr}, {"paperMm", nullptr}},
       "",
       150.5,
       std::nullopt,
       80.0},
      {{{"html", ""}, {"heightMm", -4}, {"printer", ""}, {"paperMm", 58}}, "", -4, "", 58.0},
      {{{"html", "x"}, {"heightMm", 0}, {"printer", "  EPSON TM  "}, {"paperMm", 300}, {"app", "ignored"}},
       "",
       0,
       "  EPSON TM  ",
       300.0},
      {{{"html", "x"}, {"heightMm", 10}, {"paperMm", 0}}, "", 10, std::nullopt, 0.0},
      {json::object(), cmd + "html » est obligatoire.", 0, std::nullopt, 0},
      {{{"html", nullptr}, {"heightMm", 10}}, cmd + "html » est obligatoire.", 0, std::nullopt, 0},
      {{{"html", 5}, {"heightMm", "bad"}}, cmd + "html » doit être un texte.", 0, std::nullopt, 0},
      {{{"html", "x"}}, cmd + "heightMm » est obligatoire.", 0, std::nullopt, 0},
      {{{"html", "x"}, {"heightMm", nullptr}}, cmd + "heightMm » est obligatoire.", 0, std::nullopt, 0},
      {{{"html", "x"}, {"heightMm", "120"}}, cmd + "heightMm » doit être un nombre.", 0, std::nullopt, 0},
      {{{"html", "x"}, {"heightMm", 120}, {"printer", 7}},
       cmd + "printer » doit être un texte ou null.",
       0,
       std::nullopt,
       0},
      {{{"html", "x"}, {"heightMm", 120}, {"paperMm", "80"}},
       cmd + "paperMm » doit être un nombre ou null.",
       0,
       std::nullopt,
       0},
      {{{"html", "x"}, {"heightMm", 120}, {"paperMm", true}},
       cmd + "paperMm » doit être un nombre ou null.",
       0,
       std::nullopt,
       0},
      {json::array({"x", 1}), "Commande print_ticket_html : les arguments doivent être un objet JSON.", 0, std::nullopt,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    TicketJob job;
    // When the read throws, the assignment never happens and job keeps its default content, which
    // is why rejected rows stop at the next line.
    EXPECT_EQ(argument_error([&] { job = read_print_ticket_html_args(c.args); }), c.error);
    if (!c.error.empty()) continue;
    const auto& html = std::get<HtmlContent>(job.content);
    // Indexing a const json object needs the key to exist; rows that get this far all have html.
    EXPECT_EQ(html.html, c.args["html"].get<std::string>());
    EXPECT_EQ(html.height_mm, c.height_mm);
    // Compares optionals, so a printer given as "" must stay distinct from one not given.
    EXPECT_EQ(job.printer, c.printer);
    EXPECT_EQ(job.paper_mm, c.paper_mm);
  }
}

TEST(PrintArguments, TextTicketsAndGeometryFollowTheSameRules) {
  const std::string cmd = "Commande print_ticket : l'argument « ";
  TicketJob job = read_print_ticket_args({{"text", "TOTAL\n1 000 GNF"}, {"paperMm", 58}});
  EXPECT_EQ(std::get<TextContent>(job.content).text, "TOTAL\n1 000 GNF");
  EXPECT_EQ(job.paper_mm, 58.0);
  EXPECT_FALSE(job.printer);
  // The html key has no meaning for this command, so its wrong type raises nothing.
  job = read_print_ticket_args({{"text", ""}, {"printer", "Ticket80"}, {"html", 3}});
  EXPECT_EQ(std::get<TextContent>(job.content).text, "");
  EXPECT_EQ(job.printer, "Ticket80");
  EXPECT_EQ(job.paper_mm, 80.0);
  EXPECT_EQ(argument_error([] { read_print_ticket_args({{"printer", "EPSON"}}); }), cmd + "text » est obligatoire.");
  EXPECT_EQ(argument_error([] {
              read_print_ticket_args({{"text", json::array()}});
            }),
            cmd + "text » doit être un texte.");
  EXPECT_EQ(argument_error([] {
              read_print_ticket_args({{"text", "x"}, {"printer", false}});
            }),
            cmd + "printer » doit être un texte ou null.");

  // An absent key and an explicit null both give nullopt; a given name keeps its surrounding
  // spaces.
  EXPECT_EQ(read_printer_geometry_args(json::object()), std::nullopt);
  EXPECT_EQ(read_printer_geometry_args({{"printer", nullptr}}), std::nullopt);
  EXPECT_EQ(read_printer_geometry_args({{"printer", " a "}}), " a ");
  EXPECT_EQ(argument_error([] {
              read_printer_geometry_args({{"printer", 3}});
            }),
            "Commande printer_geometry : l'argument « printer » doit être un texte ou null.");
}

TEST(PrinterOrder, CaseFoldedByteOrderStableWithDuplicates) {
  // Names equal once folded keep their input order: b, a, A gives a, A, b, but b, A, a gives A, a,
  // b. Épson comes after zebra because its first UTF-8 byte, 0xC3, is above the 0x7A of z. Ticket
  // precedes ticket58 as the shorter prefix, then 5 sorts before 8.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"b", "a", "A"}, {"a", "A", "b"}},
      {{"b", "A", "a"}, {"A", "a", "b"}},
      {{"Épson", "zebra", "Brother"}, {"Brother", "zebra", "Épson"}},
      {{"Ticket80", "Ticket", "ticket58"}, {"Ticket", "ticket58", "Ticket80"}},
      {{"P", "local", "P"}, {"local", "P", "P"}},
      {{"seule"}, {"seule"}},
      {{}, {}},
  };
  // Taken by value, because the sort works in place and the table is const.
  for (auto [names, expected] : cases) {
    sort_printer_names(names);
    EXPECT_EQ(names, expected);
  }
}

TEST(PrinterGeometryArithmetic, DotsToMillimetresAtTheDeviceResolution) {
  // The fields are resolution, paper width, printable width and left offset, the last three in
  // dots: 576 × 25.4 ÷ 203 = 72.0709 and 32 × 25.4 ÷ 203 = 4.0039.
  auto g = geometry_from_device({203, 640, 576, 32});
  EXPECT_NEAR(g.paper_mm, 80.0788, 1e-4);
  EXPECT_NEAR(g.printable_mm, 72.0709, 1e-4);
  EXPECT_NEAR(g.offset_left_mm, 4.0039, 1e-4);
  g = geometry_from_device({203, 464, 384, 40});
  EXPECT_NEAR(g.paper_mm, 58.0571, 1e-4);
  EXPECT_NEAR(g.printable_mm, 48.0473, 1e-4);
  EXPECT_NEAR(g.offset_left_mm, 5.0049, 1e-4);
  // Multiplication first, as on the device: 640 × 25.4 ÷ 203 exactly.
  EXPECT_EQ(geometry_from_device({203, 640, 0, 0}).paper_mm, 640 * 25.4 / 203);
  // A resolution below 1 counts as 1; a width of 0 passes through.
  g = geometry_from_device({0, 3, 0, 1});
  EXPECT_DOUBLE_EQ(g.paper_mm, 3 * 25.4);
  EXPECT_EQ(g.printable_mm, 0.0);
  EXPECT_DOUBLE_EQ(geometry_from_device({-5, 2, 2, 0}).paper_mm, 2 * 25.4);
}

TEST(PrinterNames, BlankMeansEmptyOrUnicodeWhiteSpaceOnly) {
  for (const std::string blank : {"", " ", "\t\n\r\v\f", "\u00A0", "\u3000 \u2028", "\u202F\u205F\u0085"}) {
    EXPECT_TRUE(is_blank(blank)) << blank;
  }
  // U+200B, the zero width space, is invisible but lacks the Unicode White_Space property, so it
  // counts as a name.
  for (const std::string named : {"a", " Ticket80 ", "\u200B", "_"}) EXPECT_FALSE(is_blank(named)) << named;
}

namespace {

struct FakeSpooler final : Spooler {
  // Holds either the names or the text of a failure, the same two outcomes the interface can
  // report.
  std::variant<std::vector<std::string>, std::string> names = std::vector<std::string>{};
  std::optional<std::string> def;
  std::map<std::string, DeviceCaps> devices;
  // Names passed to device_caps, in call order, including those that were not found.
  std::vector<std::string> opened;

  std::variant<std::vector<std::string>, std::string> printer_names() override { return names; }
  std::optional<std::string> default_printer() override { return def; }
  std::optional<DeviceCaps> device_caps(const std::string& p) override {
    // Recorded before the lookup, so that a failed opening shows up in the log too.
    opened.push_back(p);
    const auto it = devices.find(p);
    if (it == devices.end()) return std::nullopt;
    return it->second;
  }
  PrinterState state(const std::string&) override { return PrinterState::ready; }
};

}  // namespace

TEST(PrinterCommands, ListSortsAndNamesTheDefault) {
  FakeSpooler s;
  s.names = std::vector<std::string>{"Zèbre", "caisse", "Caisse", "Bureau"};
  s.def = "caisse";
  // The spooler gave caisse before Caisse; they are equal when folded, so that order survives the
  // sort.
  EXPECT_EQ(std::get<json>(list_printers(s)),
            json({{"printers", {"Bureau", "caisse", "Caisse", "Zèbre"}}, {"default", "caisse"}}));
  s.names = std::vector<std::string>{};
  s.def.reset();
  // No printers is a valid answer, an empty array and a null default, not an error.
  EXPECT_EQ(std::get<json>(list_printers(s)), json({{"printers", json::array()}, {"default", nullptr}}));
  s.names = std::string("Service indisponible (0x00000502)");
  EXPECT_EQ(std::get<std::string>(list_printers(s)), "Liste des imprimantes : Service indisponible (0x00000502)");
}

TEST(PrinterCommands, GeometryOfTheNamedOrTheDefaultPrinter) {
  FakeSpooler s;
  s.devices["Ticket80"] = {203, 640, 576, 32};
  s.devices[" Ticket58 "] = {203, 464, 384, 40};
  s.def = "Ticket80";
  // No name, an empty one and one of white space alone all fall back to the default printer.
  for (const std::optional<std::string>& use_default :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("  \t")}) {
    const auto g = std::get<json>(printer_geometry(s, use_default));
    EXPECT_NEAR(g["paper_mm"].get<double>(), 80.0788, 1e-4);
    EXPECT_NEAR(g["printable_mm"].get<double>(), 72.0709, 1e-4);
    EXPECT_NEAR(g["offset_left_mm"].get<double>(), 4.0039, 1e-4);
  }
  // A name is used untrimmed.
  EXPECT_NEAR(std::get<json>(printer_geometry(s, " Ticket58 "))["paper_mm"].get<double>(), 58.0571, 1e-4);
  // The two spaces after the colon are the message's own and the name's first: the name is echoed
  // as it was asked for.
  EXPECT_EQ(std::get<std::string>(printer_geometry(s, " Ticket80 ")), "Imprimante inaccessible :  Ticket80 ");
  // Three openings from the loop, each resolved to the default, then the two named ones exactly as
  // given.
  EXPECT_EQ(s.opened, (std::vector<std::string>{"Ticket80", "Ticket80", "Ticket80", " Ticket58 ", " Ticket80 "}));
  s.def.reset();
  // Without a default there is nothing to fall back on, and a blank name gets the same answer as
  // none.
  EXPECT_EQ(std::get<std::string>(printer_geometry(s, std::nullopt)), "Aucune imprimante par défaut.");
  EXPECT_EQ(std::get<std::string>(printer_geometry(s, " ")), "Aucune imprimante par défaut.");
}
