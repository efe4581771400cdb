// The data import on the real server: customers, products and suppliers from files, each row
// through its family's checks; the templates; the catalogue exported, corrected and imported back;
// the files refused whole and who may import.
#include "import/sheet.hpp"
#include "import/workbook.hpp"
#include "support/upload.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::Provisioned;
using zelko::test::upload;

namespace {

// One provisioned server per test, with the calls the tests share. Whatever a test creates stays
// for its later steps, so the counts checked further down add up everything done so far on the
// same Shop.
struct Shop {
  Provisioned p;
  // Members are initialised in declaration order and this one reads p, so it must stay declared
  // after p.
  std::string token = p.admin().access;

  // Posts the bytes as an uploaded file. An empty who means the admin's token; the role checks
  // pass another user's token instead.
  Answer import(const std::string& domain, const std::string& bytes, const std::string& name = "liste.csv",
                const std::string& who = {}) {
    return upload(p, "/api/v1/import/" + domain, name, bytes, who.empty() ? token : who);
  }
  std::pair<int, std::string> download(const std::string& path, const std::string& who = {}) {
    auto r = p.server().client()->Get(path.c_str(), {{"Authorization", "Bearer " + (who.empty() ? token : who)}});
    if (!r) throw std::runtime_error("pas de réponse pour " + path);
    // The content type is only really checked on a 200. For another status the expected value is
    // compared with itself, so a refusal passes here and the caller judges the status.
    EXPECT_EQ(r->status == 200 ? r->get_header_value("Content-Type") : std::string(zelko::imports::kWorkbookType),
              zelko::imports::kWorkbookType);
    return {r->status, r->body};
  }
  json list(const std::string& path) { return p.api().get(path, token).body; }
};

// Flattens each error to "row message", for instance "3 Le nom du client est obligatoire.", so one
// vector comparison checks the row numbers, the texts and their order together.
std::vector<std::string> messages(const Answer& a) {
  std::vector<std::string> out;
  for (const auto& e : a.body["errors"])
    out.push_back(std::to_string(e["row"].get<int>()) + " " + e["message"].get<std::string>());
  return out;
}

TEST(DataImportHttp, EachDomainCreatesTheGoodRowsAndReportsTheOthers) {
  Shop s;
  // These two records exist before the import so that rows can collide with them. "Ana bis" with
  // 620112233 is refused because of 620 11 22 33: spacing doesn't count, and the message names the
  // customer already there, not the row's own name.
  ASSERT_EQ(
      s.p.api().post("/api/v1/customers", {{"full_name", "Ana Diallo"}, {"phone", "620 11 22 33"}}, s.token).status,
      201);
  ASSERT_EQ(s.p.api().post("/api/v1/suppliers", {{"name", "Sodiprix"}, {"phone", "664000000"}}, s.token).status, 201);

  // Every file has five data rows, and created plus the errors must account for all of them: 1 + 4
  // for clients, 2 + 3 for products, 1 + 4 for suppliers. Row numbers count the header as row 1,
  // so the first data row is 2. In products, "riz-25" collides with RIZ-25 from row 2 of the same
  // file, so a row is also checked against those created just before it, whatever the case of the
  // SKU.
  struct Case {
    const char* domain;
    std::string file;
    int created;
    std::vector<std::string> errors;
  } cases[] = {
      {"clients",
       "Nom*;Téléphone*;TYPE;Remise (%);Accepte WhatsApp;Colonne inconnue\n"
       "Mariama Bah;+224 655 00 00 01;professionnel;7,5;oui;x\n"
       ";655000002;;;;\n"
       "Sékou Camara;65-abc;;;;\n"
       "Ana bis;620112233;;;;\n"
       "Fanta Keita;655000003;grossiste en gros;;;\n",
       1,
       {"3 Le nom du client est obligatoire.", "4 Téléphone invalide : « 65-abc ».", "5 Déjà présent : « Ana Diallo ».",
        "6 Type inconnu : « grossiste en gros » (particulier ou professionnel)."}},
      {"products",
       "nom*;Prix de vente*;Prix d'achat;SKU;Catégorie\n"
       "Riz parfumé 25 kg;285 000;250000;RIZ-25;Céréales\n"
       ";1000;;;\n"
       "Huile 1 L;douze;;;\n"
       "Riz bis;1000;;riz-25;\n"
       "Sucre 1 kg;1,25E4;;SUC-1;\n",
       2,
       {"3 Le nom du produit est obligatoire.",
        "4 Le prix de vente invalide : « douze » n'est pas un montant (ex. 12500 ou 12500,50).",
        "5 Déjà présent : « Riz parfumé 25 kg »."}},
      {"suppliers",
       "Nom*;Téléphone;Délai de paiement (jours)\n"
       "Batimat;620 00 00 01;30\n"
       ";620000002;\n"
       "Kaloum Import;++620;\n"
       "SODIPRIX;664 00 00 00;\n"
       "Matoto SA;;400\n",
       1,
       {"3 Le nom du fournisseur est obligatoire.", "4 Téléphone invalide : « ++620 ».",
        "5 Déjà présent : « Sodiprix ».",
        "6 Le délai de paiement : un nombre entier de jours, de 0 à 365, est attendu."}},
  };
  for (const auto& c : cases) {
    auto a = s.import(c.domain, c.file);
    // Bad rows don't fail the request: the answer stays 200 and carries the errors in its body.
    ASSERT_EQ(a.status, 200) << c.domain << " " << a.body;
    EXPECT_EQ(a.body["created"], c.created) << c.domain;
    EXPECT_EQ(a.body["total_rows"], 5) << c.domain;
    EXPECT_FALSE(a.body.contains("updated")) << c.domain;
    EXPECT_EQ(messages(a), c.errors) << c.domain << " " << a.body;
  }
  const auto customers = s.list("/api/v1/customers");
  // Ana, posted at the start, plus Mariama, the one good row of the file.
  ASSERT_EQ(customers.size(), 2u);
  for (const auto& c : customers)
    if (c["full_name"] == "Mariama Bah") {
      // The header "TYPE" is recognised despite its capitals and "Colonne inconnue" is ignored.
      // The French words become stored values, "professionnel" giving b2b and "oui" giving true,
      // while the phone keeps the spacing it had in the file.
      EXPECT_EQ(c["customer_type"], "b2b");
      EXPECT_EQ(c["whatsapp_opt_in"], true);
      EXPECT_EQ(c["phone"], "+224 655 00 00 01");
    }
  const auto products = s.list("/api/v1/catalogue/products");
  ASSERT_EQ(products.size(), 2u) << products;
  const auto suppliers = s.list("/api/v1/suppliers");
  ASSERT_EQ(suppliers.size(), 2u);
  // The same file again creates nothing more: every row is already there.
  auto again = s.import("suppliers", "Nom*;Téléphone\nBatimat;620 00 00 01\n");
  EXPECT_EQ(again.body["created"], 0);
  EXPECT_EQ(messages(again), (std::vector<std::string>{"2 Déjà présent : « Batimat »."}));
}

TEST(DataImportHttp, TemplatesAreWorkbooksThatImportAsTheyCome) {
  Shop s;
  struct Case {
    const char* domain;
    const char* sheet;
    const char* list;
  } cases[] = {{"clients", "Clients", "/api/v1/customers"},
               {"products", "Produits", "/api/v1/catalogue/products"},
               {"suppliers", "Fournisseurs", "/api/v1/suppliers"}};
  for (const auto& c : cases) {
    auto [status, bytes] = s.download(std::string("/api/v1/import/") + c.domain + "/template");
    ASSERT_EQ(status, 200) << c.domain;
    // The workbook holds several sheets, and the option asks for the notes by name. The import
    // below receives the same bytes and must find the data sheet by itself.
    zelko::imports::SheetOptions readme;
    readme.sheet = "Lisez-moi";
    auto notes = zelko::imports::read_sheet(bytes, readme);
    ASSERT_TRUE(std::holds_alternative<zelko::imports::Sheet>(notes)) << c.domain;
    EXPECT_EQ(std::get<zelko::imports::Sheet>(notes).name, "Lisez-moi");
    // Its example row is a valid one.
    auto a = s.import(c.domain, bytes, std::string("modele_") + c.domain + ".xlsx");
    ASSERT_EQ(a.status, 200) << c.domain << " " << a.body;
    // Exactly one row is created, so the notes sheet adds none.
    EXPECT_EQ(a.body["created"], 1) << c.domain << " " << a.body;
    EXPECT_EQ(s.list(c.list).size(), 1u) << c.domain;
  }
}

TEST(DataImportHttp, TheCatalogueGoesOutAndComesBackUpdated) {
  Shop s;
  // Two names start with "=" and "+", which a spreadsheet could take for a formula. They must
  // survive the export and the import unchanged.
  for (const auto& [name, sku, price] :
       {std::tuple{"=SOMME(A1)", "FORM-1", "1000"}, std::tuple{"Savon", "SAV-1", "2500"},
        std::tuple{"+33 Huile", "HUI-1", "9000"}}) {
    auto a = s.p.api().post(
        "/api/v1/catalogue/products",
        {{"name", name}, {"variants", {{{"sku", sku}, {"display_price", price}, {"floor_price", price}}}}}, s.token);
    ASSERT_EQ(a.status, 201) << a.body;
  }
  auto [status, bytes] = s.download("/api/v1/import/catalogue/export");
  ASSERT_EQ(status, 200);
  // Texts are string cells, never formulas.
  EXPECT_EQ(bytes.find("<f>"), std::string::npos);
  zelko::imports::SheetOptions options;
  options.sheet = "Produits";
  auto read = zelko::imports::read_sheet(bytes, options);
  ASSERT_TRUE(std::holds_alternative<zelko::imports::Sheet>(read));
  auto rows = std::get<zelko::imports::Sheet>(read).rows;
  // The header and one row for each of the three products, which have a single variant each.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].cells[0], "ID variante");
  // The soap's price changed, and a new line added; written back as a spreadsheet would.
  std::vector<zelko::imports::OutSheet> book(1);
  book[0].name = "Produits";
  // The header goes back exactly as read, so the columns keep the names and the order the import
  // expects.
  book[0].header = rows[0].cells;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::vector<zelko::imports::OutCell> cells;
    for (const auto& c : rows[r].cells) cells.push_back(zelko::imports::OutCell::of(c));
    // Column 6 is the selling price. Only this cell changes, from 2500 to 2750.5, and it is
    // written as a number.
    if (rows[r].cells[1] == "Savon") cells[6] = zelko::imports::OutCell::of_number(2750.5);
    book[0].rows.push_back(cells);
  }
  // With no variant ID in the first cell, the row is taken as a new product.
  book[0].rows.push_back({zelko::imports::OutCell::empty(), zelko::imports::OutCell::of("Sucre"),
                          zelko::imports::OutCell::of("Standard"), zelko::imports::OutCell::of("SUC-9"),
                          zelko::imports::OutCell::empty(), zelko::imports::OutCell::of("piece"),
                          zelko::imports::OutCell::of_number(12000)});
  // An ID that matches no variant is an error for its row and doesn't create a product in its
  // place.
  book[0].rows.push_back({zelko::imports::OutCell::of_number(99999), zelko::imports::OutCell::of("Fantôme")});
  auto corrected = zelko::imports::write_workbook(book);
  ASSERT_TRUE(corrected);
  auto a = s.import("catalogue", corrected.value(), "catalogue.xlsx");
  ASSERT_EQ(a.status, 200) << a.body;
  // The three rows that carry a known ID all count as updated, though only the soap's price
  // differs. With Sucre created and Fantôme refused, that makes the five rows.
  EXPECT_EQ(a.body["updated"], 3);
  EXPECT_EQ(a.body["created"], 1);
  EXPECT_EQ(a.body["total_rows"], 5);
  ASSERT_EQ(a.body["errors"].size(), 1u);
  // Row 6 is the header, three exported rows, Sucre, then Fantôme. The error also names its sheet.
  EXPECT_EQ(a.body["errors"][0],
            json({{"sheet", "Produits"}, {"row", 6}, {"message", "Variante inconnue ou supprimée : « 99999 »."}}));
  std::map<std::string, std::string> prices;
  // Keyed by name, so the order of the list doesn't matter. Prices come back as text with two
  // decimals: 2750.5 reads "2750.50".
  for (const auto& p : s.list("/api/v1/catalogue/products")) prices[p["name"]] = p["variants"][0]["display_price"];
  EXPECT_EQ(prices,
            (std::map<std::string, std::string>{
                {"=SOMME(A1)", "1000.00"}, {"+33 Huile", "9000.00"}, {"Savon", "2750.50"}, {"Sucre", "12000.00"}}));
  // A CSV is not the catalogue's file.
  auto csv = s.import("catalogue", "ID variante;Produit\n1;Savon\n", "catalogue.csv");
  EXPECT_EQ(csv.status, 422);
  EXPECT_EQ(csv.message(), "Le catalogue se réimporte depuis son fichier .xlsx exporté.");
}

TEST(DataImportHttp, RefusedFilesChangeNothingAndOnlyTheSettingsManagersImport) {
  Shop s;
  // Each file is refused as a whole, with a single message instead of errors by row. The "texte
  // renommé" content would be a valid CSV, but under an .xlsx name it is refused. The last file is
  // 11 × 1024 × 1024 bytes, above the 10 Mo limit, and gets 413 where the others get 422.
  struct Case {
    const char* name;
    std::string bytes, file_name;
    int status;
    const char* message;
  } cases[] = {
      {"colonne obligatoire absente", "Nom*;Adresse\nMariama;Kaloum\n", "l.csv", 422,
       "Colonne obligatoire absente : « Téléphone* ». Partez du modèle à télécharger."},
      {"ancien .xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(64, '\0'), "l.xls", 422,
       "Ce fichier n'est pas un classeur .xlsx ou un CSV lisible."},
      {"texte renommé", "Nom*;Téléphone*\nMariama;620000001\n", "l.xlsx", 422,
       "Ce fichier n'est pas un classeur .xlsx ou un CSV lisible."},
      {"trop gros", std::string(11u * 1024 * 1024, 'a'), "l.csv", 413, "Fichier trop volumineux (10 Mo au plus)."},
  };
  for (const auto& c : cases) {
    auto a = s.import("clients", c.bytes, c.file_name);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body;
    EXPECT_EQ(a.message(), c.message) << c.name;
  }
  // Mariama appears in two of the refused files and must not have been created by either.
  EXPECT_EQ(s.list("/api/v1/customers").size(), 0u);

  // Windows-1252 with ";", as a French spreadsheet saves a CSV.
  auto latin = s.import("clients", std::string("Nom*;T\xE9l\xE9phone*\nS\xE9kou Tour\xE9;620000009\n"));
  ASSERT_EQ(latin.status, 200) << latin.body;
  // The name comes back in UTF-8. Index 0 is enough since the list was empty just before.
  EXPECT_EQ(s.list("/api/v1/customers")[0]["full_name"], "Sékou Touré");

  auto manager = s.p.user("manager", "620300001");
  auto cashier = s.p.user("cashier", "620300002");
  for (const auto& who : {manager.access, cashier.access}) {
    // The file itself is valid, so the 403 comes from the role alone. The template is refused to
    // the same users.
    EXPECT_EQ(s.import("clients", "Nom*;Téléphone*\nX;620000010\n", "l.csv", who).status, 403);
    auto r = s.p.server().client()->Get("/api/v1/import/clients/template", {{"Authorization", "Bearer " + who}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
  }
  // Still only Sékou Touré: neither refused upload left its row "X" behind.
  EXPECT_EQ(s.list("/api/v1/customers").size(), 1u);
}

}  // namespace
