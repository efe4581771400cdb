// The vehicle fitment import over HTTP: rows matched by SKU or barcode, vehicles found or made, a
// French error per refused row, and files refused whole without a change.
#include "support/upload.hpp"
#include "support/xlsx.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::Provisioned;

namespace {

// Sends fitment files to the server and checks both its answer and what the catalogue holds
// afterwards. Each test builds its own Garage, whose constructor creates the variants over the
// same API, so that rows can name a known SKU, a known barcode, a code shared by two variants and
// a deactivated one. The first test mixes good and bad rows and expects the good ones to be kept;
// the second expects unusable files to be refused with 400 and compares a snapshot taken before
// the uploads with one taken after them.
const std::string kImport = "/api/v1/import/fitments";
const std::string kBase = "/api/v1/catalogue";

struct Garage {
  Provisioned p;
  // Read from p, so it must stay declared after it: members are initialised in the order of their
  // declaration.
  std::string token = p.admin().access;
  std::string filter, pads, twin_a, twin_b, old;

  Garage() {
    filter = variant({{"name", "Filtre à huile"}}, {{"sku", "FH-001"}, {"barcode", "6111000000012"}});
    pads = variant({{"name", "Plaquettes"}}, {{"sku", "PLQ-7"}});
    // The same code is the SKU of one variant and the barcode of the other, so a lookup that
    // stopped at its first hit would miss the clash that row 7 of the CSV must report.
    twin_a = variant({{"name", "Bougie A"}}, {{"sku", "DUP"}});
    twin_b = variant({{"name", "Bougie B"}}, {{"barcode", "DUP"}});
    old = variant({{"name", "Ancien filtre"}}, {{"sku", "OLD-1"}});
    // Deactivated only once created: OLD-1 does exist in the catalogue, and row 11 must still get
    // the same message as a code nobody has.
    p.api().patch(kBase + "/variants/" + old, {{"is_active", false}}, token);
  }

  // Both arguments are copies, completed here with prices and nested as the product's one variant.
  // A refusal throws because gtest's ASSERT macros cannot be used in a constructor or in a
  // function that returns a value.
  std::string variant(json product, json v) {
    v["display_price"] = "45000";
    v["floor_price"] = "0";
    product["variants"] = json::array({v});
    auto a = p.api().post(kBase + "/products", product, token);
    if (a.status != 201) throw std::runtime_error(a.body.dump());
    return a.body["variants"][0]["id"];
  }

  // The default name ends in .csv whatever the bytes are, so the binary cases below must be
  // refused for their content.
  Answer upload(const std::string& bytes, const std::string& name = "compat.csv") {
    return zelko::test::upload(p, kImport, name, bytes, token);
  }

  // Labels keep the order of the answer, and the tests compare them as ordered lists.
  json fitments(const std::string& variant_id) {
    json out = json::array();
    for (const auto& f : p.api().get(kBase + "/variants/" + variant_id + "/fitments", token).body)
      out.push_back(f["vehicle_label"]);
    return out;
  }

  json state() {
    return {{"vehicles", p.api().get(kBase + "/vehicles", token).body},
            {"filter", fitments(filter)},
            {"pads", fitments(pads)}};
  }
};

}  // namespace

TEST(FitmentImport, ImportsGoodRowsAndNamesEachRefusedOne) {
  Garage g;
  ASSERT_EQ(g.p.api()
                .post(kBase + "/variants/" + g.filter + "/fitments",
                      {{"make", "Toyota"},
                       {"model", "Hilux"},
                       {"year_from", 2012},
                       {"year_to", 2015},
                       {"trim", "4x4"},
                       {"note", nullptr}},
                      g.token)
                .status,
            201);
  // Headers without accents or stars and in another order; Excel's BOM and CRLF; a blank line.
  const std::string csv =
      "\xEF\xBB\xBF"
      "Marque;Modele;sku ou code barres;Annee debut;Annee fin;Finition / note\r\n"
      "toyota;HILUX;FH-001;2012;2015;4X4\r\n"                     // 2: the same vehicle, already fitted
      "Toyota;Corolla;fh-001;2010;;\r\n"                          // 3: new vehicle, SKU case aside
      "Toyota;Corolla;6111000000012;2010;;\r\n"                   // 4: by barcode: the vehicle of row 3, already fitted
      ";;;;;\r\n"                                                 // 5: blank, not counted
      "Nissan;Patrol;INCONNU;;;\r\n"                              // 6
      "Nissan;Patrol;DUP;;;\r\n"                                  // 7
      ";Patrol;PLQ-7;;;\r\n"                                      // 8
      "Nissan;Patrol;PLQ-7;2015;2010;\r\n"                        // 9
      "Nissan;Patrol;PLQ-7;deux mille;;\r\n"                      // 10
      "Nissan;Patrol;OLD-1;;;\r\n"                                // 11
      "Mitsubishi;\"L200; Sportero\";PLQ-7;2008;2014;Diesel\r\n"  // 12
      "Toyota;Corolla;PLQ-7;2010;;\r\n";                          // 13
  auto a = g.upload(csv);
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["created"], 3);
  // Twelve lines follow the header and the blank one is left out: 11 rows, 3 created (3, 12 and
  // 13) and 8 refused. The blank line still takes number 5, so later errors point at the right
  // line of the file.
  EXPECT_EQ(a.body["total_rows"], 11);
  const json errors = json::parse(R"([
    {"row": 2, "message": "Cet article est déjà déclaré compatible avec ce véhicule."},
    {"row": 4, "message": "Cet article est déjà déclaré compatible avec ce véhicule."},
    {"row": 6, "message": "Aucun article actif n'a le SKU ou le code-barres « INCONNU »."},
    {"row": 7, "message": "Plusieurs articles ont le SKU ou le code-barres « DUP » : rendez-le unique."},
    {"row": 8, "message": "La marque est obligatoire."},
    {"row": 9, "message": "L'année de fin précède l'année de début."},
    {"row": 10, "message": "Année début invalide : une année de 1900 à 2100 est attendue."},
    {"row": 11, "message": "Aucun article actif n'a le SKU ou le code-barres « OLD-1 »."}
  ])");
  EXPECT_EQ(a.body["errors"], errors);
  EXPECT_EQ(g.fitments(g.filter), json({"Toyota Hilux (2012-2015) 4x4", "Toyota Corolla (2010+)"}));
  EXPECT_EQ(g.fitments(g.pads), json({"Mitsubishi L200; Sportero (2008-2014) Diesel", "Toyota Corolla (2010+)"}));
  // One Corolla for the three rows that name it; Nissan rows, all refused, made no vehicle.
  EXPECT_EQ(g.p.api().get(kBase + "/vehicles", g.token).body.size(), 3u);

  // An .xlsx says the same: shared and inline strings, years as numbers, the barcode as a number.
  const std::string data =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
      "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c><c r=\"F1\" t=\"s\"><v>5</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>6111000000012</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>Peugeot</t></is></c>"
      "<c r=\"C2\" t=\"inlineStr\"><is><t>Partner</t></is></c><c r=\"D2\"><v>2018</v></c>"
      "<c r=\"F2\" t=\"inlineStr\"><is><t>1.6 HDi</t></is></c></row>";
  // The row has no E2 cell: F2 must be placed by its reference, not by its rank, or the finish
  // would be read as the end year.
  auto x =
      g.upload(zelko::test::xlsx_workbook(data, {"<t>SKU ou Code-barres*</t>", "<t>Marque*</t>", "<t>Modèle*</t>",
                                                 "<t>Année début</t>", "<t>Année fin</t>", "<t>Finition/Note</t>"}),
               "compat.xlsx");
  ASSERT_EQ(x.status, 200) << x.body.dump();
  EXPECT_EQ(x.body, json({{"created", 1}, {"total_rows", 1}, {"errors", json::array()}}));
  EXPECT_EQ(g.fitments(g.filter).back(), "Peugeot Partner (2018+) 1.6 HDi");
  // The register's product list now offers the part for that vehicle.
  auto products = g.p.api().get(kBase + "/products", g.token).body;
  // The filter's three vehicles are the Hilux, the Corolla and the Partner; the pads have only
  // two.
  EXPECT_EQ(products[0]["fitted_vehicle_ids"].size(), 3u);
}

TEST(FitmentImport, RefusedFilesChangeNothing) {
  Garage g;
  const auto before = g.state();
  std::string many = "SKU ou Code-barres*;Marque*;Modèle*\n";
  // Each row is good by itself, with a model of its own, so an import that began before counting
  // the rows would leave vehicles for the final comparison to find.
  for (int i = 0; i < 5001; ++i) many += "FH-001;Toyota;Modèle " + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    // A std::string built with explicit lengths, since some cases hold zero bytes, where a plain C
    // string would end.
    std::string bytes;
    const char* message;  // when the exact text matters
  } cases[] = {
      {"colonne manquante", "SKU ou Code-barres*;Marque*;Année début\nFH-001;Toyota;2010\n",
       "Colonne manquante : Modèle*. Colonnes attendues : SKU ou Code-barres*, Marque*, Modèle*, Année début, "
       "Année fin, Finition/Note."},
      {"en-tête seul", "SKU ou Code-barres*;Marque*;Modèle*\n;;\n", "Le fichier ne contient aucune ligne à importer."},
      {"fichier vide", "\n\n", nullptr},
      {"trop de lignes", many, nullptr},
      {"classeur .xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0'), nullptr},
      {"image renommée en .csv", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'), nullptr},
      {"zip endommagé", std::string("PK\x03\x04", 4) + std::string(100, 'z'), nullptr},
  };
  for (const auto& c : cases) {
    auto a = g.upload(c.bytes);
    EXPECT_EQ(a.status, 400) << c.name << " " << a.body.dump();
    EXPECT_TRUE(a.body["errors"]["json"].contains("file")) << c.name;
    if (c.message) {
      EXPECT_EQ(a.message(), c.message) << c.name;
    } else {
      EXPECT_FALSE(a.message().empty()) << c.name;
    }
  }
  EXPECT_EQ(g.p.api().post(kImport, json::object(), g.token).status, 400);  // no file at all
  // The file would be accepted from the admin, so the 403 can only come from the role.
  auto cashier = g.p.user("cashier", "+224620000031");
  EXPECT_EQ(zelko::test::upload(g.p, kImport, "c.csv", "SKU ou Code-barres*;Marque*;Modèle*\nFH-001;Toyota;Yaris\n",
                                cashier.access)
                .status,
            403);
  // One comparison covers every request above, the cashier's included.
  EXPECT_EQ(g.state(), before);
}
