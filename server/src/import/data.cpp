// The data import: customers, products and suppliers created row by row through their families'
// own checks and creation functions; the catalogue exported and imported back.
#include "catalogue/products/records.hpp"
#include "catalogue/products/service.hpp"
#include "catalogue/rules.hpp"
#include "catalogue/variants/body.hpp"
#include "catalogue/variants/records.hpp"
#include "catalogue/variants/service.hpp"
#include "core/clock.hpp"
#include "customers/service.hpp"
#include "http/body.hpp"
#include "import/records.hpp"
#include "import/service.hpp"
#include "import/workbook.hpp"
#include "suppliers/service.hpp"

#include <algorithm>

namespace zelko::imports {

namespace {

// The columns of each layout, by their place in it.
enum ClientColumn { kcName, kcPhone, kcType, kcEmail, kcAddress, kcContact, kcDiscount, kcTerms, kcWhatsApp };
enum ProductColumn {
  kpName,
  kpVariant,
  kpCategory,
  kpBrand,
  kpUnit,
  kpType,
  kpPrice,
  kpFloor,
  kpWholesale,
  kpCost,
  kpSku,
  kpBarcode
};
enum SupplierColumn { ksName, ksPhone, ksEmail, ksCurrency, ksTerms, ksNotes };
enum CatalogueColumn {
  kkId,
  kkProduct,
  kkVariant,
  kkSku,
  kkBarcode,
  kkUnit,
  kkPrice,
  kkFloor,
  kkWholesale,
  kkCost,
  kkActive
};

// Counts data rows, without the header and blank lines. The refusal in import_rows spells out the
// same figure, so the two change together.
constexpr std::size_t kMaxDataRows = 20'000;

// A row with no cells at all is blank too: all_of is true of an empty range.
bool blank(const SheetRow& row) {
  return std::all_of(row.cells.begin(), row.cells.end(), [](const std::string& c) { return http::trim(c).empty(); });
}

// The message serves twice, as the error's own text and as the text of its "file" field.
Error file_refusal(const std::string& message) { return Error::invalid(message).field("file", message); }

// The name to give is that of the record already holding the key, not the one on the refused row.
std::string already(const std::string& name) { return "Déjà présent : « " + name + " »."; }

// A row is all or nothing: what it wrote before a refusal is rolled back.
class RowScope {
 public:
  explicit RowScope(db::Connection& db) : db_(db) { db_.exec("SAVEPOINT import_row"); }
  // ROLLBACK TO undoes the row's writes but leaves the savepoint open, so RELEASE follows in both
  // cases; without it, one savepoint would stay open for each refused row.
  ~RowScope() {
    if (!kept_) db_.exec("ROLLBACK TO import_row");
    db_.exec("RELEASE import_row");
  }
  void keep() { kept_ = true; }

 private:
  db::Connection& db_;
  bool kept_ = false;
};

// Each importer checks and writes one row, or says why it did not.
using Cells = std::vector<std::string>;

// known maps a phone's digits to the name of the customer who has it. It is filled before the
// first row and extended after each creation, so a number is refused whether it came from the
// database or from an earlier row of the same file.
struct Clients {
  db::Connection& db;
  const ColumnMatch& m;
  std::map<std::string, std::string> known;

  Status row(const Cells& cells) {
    auto at = [&](int c) { return cell_of(cells, m, static_cast<std::size_t>(c)); };
    nlohmann::json body = {{"full_name", at(kcName)}, {"phone", at(kcPhone)}};
    // The body holds the name and phone even when their cells are empty, which leaves
    // read_customer_fields to judge them; phone_cell looks at a filled cell alone.
    if (!at(kcPhone).empty())
      if (auto s = phone_cell(at(kcPhone)); !s) return s.error();
    const auto type = customer_type_of(at(kcType));
    if (!type) return Error::invalid("Type inconnu : « " + at(kcType) + " » (particulier ou professionnel).");
    body["customer_type"] = *type;
    for (auto [column, key] :
         {std::pair{kcEmail, "email"}, std::pair{kcAddress, "address"}, std::pair{kcContact, "contact_name"}})
      if (!at(column).empty()) body[key] = at(column);
    // The cell readers have three outcomes: an error refuses the row, an empty optional leaves the
    // key out of the body, and a value goes in. Hence the two tests, and the double dereference
    // below: first the Result, then the optional.
    auto discount = money_cell(at(kcDiscount), "La remise");
    if (!discount) return discount.error();
    if (*discount) body["discount_rate"] = discount.value()->to_string();
    auto terms = days_cell(at(kcTerms), "Le délai de paiement");
    if (!terms) return terms.error();
    if (*terms) body["payment_terms_days"] = **terms;
    auto whatsapp = yes_no_cell(at(kcWhatsApp), "Accepte WhatsApp");
    if (!whatsapp) return whatsapp.error();
    if (*whatsapp) body["whatsapp_opt_in"] = **whatsapp;
    auto fields = customers::read_customer_fields(body);
    if (!fields) return fields.error();
    // The digits are taken from the phone as read_customer_fields returned it, not from the raw
    // cell.
    const auto digits = phone_digits(*fields->phone);
    if (auto it = known.find(digits); it != known.end()) return Error::conflict(already(it->second));
    auto made = customers::create_customer(db, fields.value(), iso_utc(now_seconds()));
    if (!made) return made.error();
    // Recorded after the creation succeeded: a refused row must not make a later, corrected row
    // with the same number look like a duplicate.
    known.emplace(digits, made->full_name);
    return ok_status();
  }
};

// A supplier may come without a phone, so known is keyed by name and phone digits together. The
// same name with two different numbers gives two suppliers; a repeated pair is refused.
struct Suppliers {
  db::Connection& db;
  const ColumnMatch& m;
  std::map<std::pair<std::string, std::string>, std::string> known;

  Status row(const Cells& cells) {
    auto at = [&](int c) { return cell_of(cells, m, static_cast<std::size_t>(c)); };
    nlohmann::json body = {{"name", at(ksName)}};
    if (!at(ksPhone).empty()) {
      if (auto s = phone_cell(at(ksPhone)); !s) return s.error();
      body["phone"] = at(ksPhone);
    }
    // An empty cell leaves its key out of the body instead of sending an empty text, so
    // read_supplier sees the field as not given.
    for (auto [column, key] : {std::pair{ksEmail, "email"}, std::pair{ksNotes, "notes"}})
      if (!at(column).empty()) body[key] = at(column);
    if (!at(ksCurrency).empty()) body["currency_code"] = at(ksCurrency);
    auto terms = days_cell(at(ksTerms), "Le délai de paiement");
    if (!terms) return terms.error();
    if (*terms) body["payment_terms_days"] = **terms;
    auto fields = suppliers::read_supplier(body, true);
    if (!fields) return fields.error();
    // The name is compared in its plain_letters form, while the message shows the name as
    // recorded. The keys loaded from the database have to be built in the same way for the lookup
    // to find them.
    const std::pair key{catalogue::plain_letters(*fields->name), phone_digits(at(ksPhone))};
    if (auto it = known.find(key); it != known.end()) return Error::conflict(already(it->second));
    auto made = suppliers::create_supplier(db, fields.value());
    if (!made) return made.error();
    known.emplace(key, *fields->name);
    return ok_status();
  }
};

// A product with its first variant, from a row of the products template or a new row of the
// catalogue: the catalogue's own checks of both, then its creation function.
struct NewRow {
  // Both callers fill this struct by position and every member is a string, so a change of order
  // here would still compile and put values in the wrong fields.
  std::string name, variant, unit, type_label, category, brand, sku, barcode;
  std::string price, floor, wholesale, cost;
};

// codes holds SKUs and barcodes in one map, keyed by their lower_code form, so a new SKU that
// equals a known barcode is refused as well.
struct Products {
  db::Connection& db;
  std::map<std::string, std::string> codes;

  // Every check made here comes before create_product, the one call that writes. The first problem
  // found ends the row, so a row with several mistakes reports one of them.
  Status create(const NewRow& r) {
    namespace cp = catalogue::products;
    if (r.name.empty()) return Error::invalid("Le nom du produit est obligatoire.");
    if (auto p = http::name_problem(r.name, 200, "Le nom du produit")) return Error::invalid(*p);
    // New rows of the catalogue arrive with an empty label, so product_type_of has to give a type
    // for an empty text or none of them could be created.
    const auto type = product_type_of(r.type_label);
    if (!type) return Error::invalid("Type de produit inconnu : « " + r.type_label + " ».");
    nlohmann::json variant = nlohmann::json::object();
    if (!r.variant.empty()) variant["name"] = r.variant;
    if (!r.sku.empty()) variant["sku"] = r.sku;
    if (!r.barcode.empty()) variant["barcode"] = r.barcode;
    // Tested apart from the other amounts, because the loop below passes over an amount that is
    // not given.
    if (r.price.empty()) return Error::invalid("Le prix de vente est obligatoire.");
    for (auto [text, key, label] : {std::tuple{&r.price, "display_price", "Le prix de vente"},
                                    std::tuple{&r.floor, "floor_price", "Le prix plancher"},
                                    std::tuple{&r.wholesale, "wholesale_price", "Le prix de gros"},
                                    std::tuple{&r.cost, "cost_price", "Le prix d'achat"}}) {
      auto money = money_cell(*text, label);
      if (!money) return money.error();
      if (*money) variant[key] = money.value()->to_string();
    }
    // A product without a floor price gets its selling price as floor: a price of 50000 and an
    // empty floor cell give a floor of 50000.
    if (!variant.contains("floor_price")) variant["floor_price"] = variant["display_price"];
    for (const auto& code : {r.sku, r.barcode})
      if (!code.empty())
        if (auto it = codes.find(lower_code(code)); it != codes.end()) return Error::conflict(already(it->second));
    auto first = catalogue::variants::read_new_variant(variant, *type);
    if (!first) return first.error();
    cp::NewProduct p;
    p.name = r.name;
    // The result is used directly, so each type name product_type_of returns must be one that
    // product_type_from knows.
    p.product_type = *cp::product_type_from(*type);
    // Without a unit in the row, base_unit keeps the value NewProduct starts with.
    if (!r.unit.empty()) {
      if (auto problem = http::name_problem(r.unit, 40, "L'unité")) return Error::invalid(*problem);
      p.base_unit = r.unit;
    }
    for (auto [text, key, label] :
         {std::tuple{&r.category, "category", "La catégorie"}, std::tuple{&r.brand, "brand", "La marque"}}) {
      if (text->empty()) continue;
      if (auto problem = http::name_problem(*text, 120, label)) return Error::invalid(*problem);
      p.texts[key] = *text;
    }
    auto made = cp::create_product(db, p, first.value());
    if (!made) return made.error();
    // Added once the product exists, so that later rows of the file are checked against its codes
    // too.
    for (const auto& code : {r.sku, r.barcode})
      if (!code.empty()) codes.emplace(lower_code(code), r.name);
    return ok_status();
  }

  Status row(const Cells& cells, const ColumnMatch& m) {
    auto at = [&](int c) { return cell_of(cells, m, static_cast<std::size_t>(c)); };
    // The order is that of NewRow, not of ProductColumn: unit and type come before category and
    // brand.
    return create({at(kpName), at(kpVariant), at(kpUnit), at(kpType), at(kpCategory), at(kpBrand), at(kpSku),
                   at(kpBarcode), at(kpPrice), at(kpFloor), at(kpWholesale), at(kpCost)});
  }
};

// A row of the catalogue's export: the variant it names changed in the columns the file has.
struct Catalogue {
  db::Connection& db;
  const ColumnMatch& m;
  Products products;

  // Tells a column missing from the file, whose values stay as they are, from an empty cell in a
  // column that is there, which clears a code or a wholesale price.
  bool has(int column) const { return m[static_cast<std::size_t>(column)].has_value(); }

  // Whether the row named a variant (and so counts as updated).
  Result<bool> row(const Cells& cells) {
    namespace cv = catalogue::variants;
    auto at = [&](int c) { return cell_of(cells, m, static_cast<std::size_t>(c)); };
    const auto id_text = at(kkId);
    if (id_text.empty()) {
      // The catalogue layout has no type, category or brand column, so these three go in empty.
      auto made = products.create({at(kkProduct), at(kkVariant), at(kkUnit), "", "", "", at(kkSku), at(kkBarcode),
                                   at(kkPrice), at(kkFloor), at(kkWholesale), at(kkCost)});
      if (!made) return made.error();
      return false;
    }
    const auto number = plain_number(id_text);
    // A text that is no number yields no id, and without an id neither lookup runs. Unreadable and
    // unknown ids thus end in the same refusal below.
    const auto id = number ? http::parse_id(*number) : std::nullopt;
    // line holds the stored values the cells are compared with; state is what change_refusals
    // judges the changes against.
    const auto line = id ? catalogue_line(db, *id) : std::nullopt;
    const auto state = id ? cv::variant_state(db, *id) : std::nullopt;
    if (!line || !state) return Error::invalid("Variante inconnue ou supprimée : « " + id_text + " ».");

    // Two sets of changes, because the name and unit belong to the product and the rest to its
    // variant. A field is set when its cell differs from the stored value, so a row exported and
    // left untouched sets none.
    cv::VariantChanges c;
    catalogue::products::ProductChanges pc;
    // An emptied name or unit cell counts as no change, unlike an emptied code: these fields can't
    // be cleared by the import.
    if (has(kkProduct) && !at(kkProduct).empty() && at(kkProduct) != line->product) {
      if (auto p = http::name_problem(at(kkProduct), 200, "Le nom du produit")) return Error::invalid(*p);
      pc.name = at(kkProduct);
    }
    if (has(kkUnit) && !at(kkUnit).empty() && at(kkUnit) != line->base_unit) {
      if (auto p = http::name_problem(at(kkUnit), 40, "L'unité")) return Error::invalid(*p);
      pc.base_unit = at(kkUnit);
    }
    if (has(kkVariant) && !at(kkVariant).empty() && at(kkVariant) != line->variant) {
      if (auto p = http::name_problem(at(kkVariant), 120, "Le nom de la variante")) return Error::invalid(*p);
      c.name = at(kkVariant);
    }
    // A code column present and emptied clears the code.
    for (auto [column, current, target, label] :
         {std::tuple{kkSku, &line->sku, &c.sku, "Le SKU"},
          std::tuple{kkBarcode, &line->barcode, &c.barcode, "Le code-barres"}}) {
      if (!has(column)) continue;
      const auto typed = at(column);
      // No stored code and an empty cell compare equal, so nothing is set. With "A1" stored, an
      // empty cell differs and goes on to clear it.
      if (typed == current->value_or("")) continue;
      if (!typed.empty())
        if (auto p = http::name_problem(typed, 64, label)) return Error::invalid(*p);
      *target = typed.empty() ? std::optional<std::string>{} : std::optional<std::string>(typed);
    }
    // A missing column and an empty cell both give an empty optional. Where the difference
    // matters, as for the wholesale price, the caller has to ask has() again.
    auto price = [&](int column, const char* label) -> Result<std::optional<Money>> {
      if (!has(column)) return std::optional<Money>{};
      return money_cell(at(column), label);
    };
    auto display = price(kkPrice, "Le prix de vente");
    if (!display) return display.error();
    auto floor = price(kkFloor, "Le prix plancher");
    if (!floor) return floor.error();
    auto wholesale = price(kkWholesale, "Le prix de gros");
    if (!wholesale) return wholesale.error();
    auto cost = price(kkCost, "Le prix d'achat");
    if (!cost) return cost.error();
    // For the selling, floor and cost prices an empty cell means no change, so the optional is
    // tested before its amount is compared.
    if (*display && **display != line->display_price) c.display_price = **display;
    if (*floor && **floor != line->floor_price) c.floor_price = **floor;
    // The one price that can be cleared, so the optionals themselves are compared. With 900
    // stored, an empty cell sets an empty price; has() keeps a missing column from doing the same.
    if (has(kkWholesale) && *wholesale != line->wholesale_price) c.wholesale_price = *wholesale;
    if (*cost && **cost != line->cost_price) c.cost_price = std::optional<Money>(**cost);
    if (has(kkActive)) {
      auto active = yes_no_cell(at(kkActive), "Actif");
      if (!active) return active.error();
      if (*active && **active != state->active) c.is_active = **active;
    }
    // The new prices and the active flag are passed together with the current state, so a row that
    // changes both price and floor is judged on the two at once.
    if (const auto refusals = cv::change_refusals(*state, c.display_price, c.floor_price, c.is_active);
        !refusals.empty())
      return cv::refusal_error(refusals);
    // The variant is written first. If the product's update is then refused, the error returned
    // makes RowScope undo the variant's change as well.
    if (auto done = cv::update_variant(db, *id, c); !done) return done.error();
    if (pc.name || pc.base_unit)
      if (auto done = catalogue::products::update_product(db, line->product_id, pc); !done) return done.error();
    // A row that names a variant but changes nothing is counted as updated too.
    return true;
  }
};

}  // namespace

// Problems of the file as a whole return an error before any row is written. From then on a
// refused row goes into the report and the import carries on, so created, updated and errors add
// up to total_rows: of 10 rows with 2 refused, 8 are created or updated.
Result<ImportReport> import_rows(db::Connection& db, Domain domain, const Sheet& sheet) {
  const auto& l = layout(domain);
  const auto& rows = sheet.rows;
  // The first row that isn't blank is the header, so empty lines above it do no harm.
  const auto header = std::find_if(rows.begin(), rows.end(), [](const SheetRow& r) { return !blank(r); });
  if (header == rows.end()) return file_refusal("Le fichier est vide.");
  const auto match = match_columns(l, header->cells);
  if (auto missing = missing_columns(l, match)) return file_refusal(*missing);
  // Pointers into sheet.rows, which stays unchanged during the import. Each row carries its own
  // number, so skipping blank lines doesn't shift the numbers reported in errors.
  std::vector<const SheetRow*> data;
  for (auto it = header + 1; it != rows.end(); ++it)
    if (!blank(*it)) data.push_back(&*it);
  if (data.empty()) return file_refusal("Le fichier ne contient aucune ligne à importer.");
  if (data.size() > kMaxDataRows)
    return file_refusal("Le fichier dépasse 20 000 lignes : découpez-le en plusieurs fichiers.");

  ImportReport report;
  report.total_rows = data.size();
  // Errors name a sheet for the catalogue alone; when the sheet has no name, the layout's stands
  // in.
  const std::optional<std::string> sheet_name =
      domain == Domain::Catalogue ? std::optional<std::string>(sheet.name.empty() ? l.sheet : sheet.name)
                                  : std::nullopt;
  // updated stays unset for the other domains. The increment at the end of the loop relies on this
  // line: only the Catalogue case can turn the row's flag on.
  if (domain == Domain::Catalogue) report.updated = 0;
  // All the importers are built whatever the domain, but the database is read just for the map
  // this domain uses; the others get an empty one. They keep references to db and match, which
  // must outlive them.
  Clients clients{db, match, domain == Domain::Clients ? customers_by_phone(db) : decltype(Clients::known){}};
  Suppliers suppliers{db, match,
                      domain == Domain::Suppliers ? suppliers_by_name_and_phone(db) : decltype(Suppliers::known){}};
  Products products{db, domain == Domain::Products || domain == Domain::Catalogue ? variants_by_code(db)
                                                                                  : decltype(Products::codes){}};
  // products is moved from here on, which is why the Products case below goes through
  // catalogue.products.
  Catalogue catalogue{db, match, std::move(products)};
  for (const auto* row : data) {
    // Opened before the importer writes and closed at the end of the iteration, so a refusal
    // undoes its own row and leaves the earlier ones in place.
    RowScope scope(db);
    Status done = ok_status();
    bool updated = false;
    switch (domain) {
      case Domain::Clients:
        done = clients.row(row->cells);
        break;
      case Domain::Suppliers:
        done = suppliers.row(row->cells);
        break;
      case Domain::Products:
        done = catalogue.products.row(row->cells, match);
        break;
      case Domain::Catalogue: {
        auto r = catalogue.row(row->cells);
        if (r)
          updated = r.value();
        else
          done = r.error();
        break;
      }
    }
    if (!done) {
      report.errors.push_back({row->number, done.error().message, sheet_name});
      continue;
    }
    // Reached by accepted rows alone: the continue above leaves the scope without keep(), which
    // rolls the row back.
    scope.keep();
    if (updated)
      ++*report.updated;
    else
      ++report.created;
  }
  return report;
}

namespace {

OutSheet readme(const Layout& l, const std::vector<std::string>& intro) {
  // The members are name, header, rows and widths. Each intro line fills one cell of a row; an
  // empty row then separates them from the rows describing the columns.
  OutSheet sheet{"Lisez-moi", {"Colonne", "Obligatoire", "Contenu et valeurs admises"}, {}, {28, 12, 90}};
  for (const auto& line : intro) sheet.rows.push_back({OutCell::of(line)});
  if (!intro.empty()) sheet.rows.push_back({});
  for (const auto& c : l.columns)
    sheet.rows.push_back({OutCell::of(c.header), OutCell::of(c.required ? "oui" : "non"), OutCell::of(c.help)});
  return sheet;
}

// For number cells on the way out: 1250 cents become 12.5.
double units(Money m) { return static_cast<double>(m.cents()) / 100.0; }

}  // namespace

Result<std::string> template_workbook(Domain domain) {
  const auto& l = layout(domain);
  // The double braces start the sheet with one empty row, the example row that the loop fills
  // through rows[0].
  OutSheet data{l.sheet, {}, {{}}, {}};
  for (const auto& c : l.columns) {
    data.header.push_back(c.header);
    // size() counts UTF-8 bytes, so an accented letter counts for more than one. A header of 12
    // bytes gives a width of 16, and one of 10 or fewer gives 14.
    data.widths.push_back(std::max<double>(14, std::string_view(c.header).size() + 4));
    const std::string example = c.example;
    // Amounts, rates and days are number cells, as a spreadsheet would keep them.
    const bool numeric = !example.empty() && plain_number(example) && example.find(' ') == std::string::npos;
    // stod stops at a space and would read "10 000" as 10, so an example containing a space is
    // written as text.
    data.rows[0].push_back(example.empty() ? OutCell::empty()
                           : numeric       ? OutCell::of_number(std::stod(example))
                                           : OutCell::of(example));
  }
  // The data sheet goes before the explanations, because read_sheet takes the first sheet of a
  // workbook.
  return write_workbook(
      {data, readme(l, {"Remplissez une ligne par fiche sous l'en-tête de la feuille « " + std::string(l.sheet) +
                            " », puis importez le fichier.",
                        "Les colonnes marquées d'une * sont obligatoires ; l'ordre des colonnes "
                        "est libre et les colonnes inconnues sont ignorées.",
                        "Une ligne refusée est signalée avec son numéro ; les autres sont créées."})});
}

Result<std::string> catalogue_workbook(db::Connection& db) {
  const auto& l = layout(Domain::Catalogue);
  // Headers come from the layout, while the widths and the cells below are placed by position: all
  // three must follow the order of CatalogueColumn, 11 columns in all.
  OutSheet data{l.sheet, {}, {}, {12, 32, 20, 16, 18, 10, 14, 14, 14, 14, 8}};
  for (const auto& c : l.columns) data.header.push_back(c.header);
  for (const auto& line : catalogue_lines(db)) {
    // A code that isn't set becomes an empty cell, which Catalogue::row takes as unchanged when
    // the file comes back.
    auto text = [](const std::optional<std::string>& t) { return t ? OutCell::of(*t) : OutCell::empty(); };
    data.rows.push_back({OutCell::of_number(static_cast<double>(line.variant_id)), OutCell::of(line.product),
                         OutCell::of(line.variant), text(line.sku), text(line.barcode), OutCell::of(line.base_unit),
                         OutCell::of_number(units(line.display_price)), OutCell::of_number(units(line.floor_price)),
                         line.wholesale_price ? OutCell::of_number(units(*line.wholesale_price)) : OutCell::empty(),
                         OutCell::of_number(units(line.cost_price)), OutCell::of(line.active ? "oui" : "non")});
  }
  // These instructions promise what Catalogue::row does with a missing id, a removed column and an
  // emptied cell, so a change of those rules has to be made here too.
  return write_workbook(
      {data, readme(l, {"Corrigez les lignes de la feuille « Produits », puis réimportez ce fichier : chaque ligne "
                        "met à jour la variante de sa colonne « ID variante ».",
                        "Ne modifiez pas la colonne « ID variante ». Une ligne sans ID crée un nouveau produit (nom "
                        "et prix de vente obligatoires).",
                        "Une colonne supprimée du fichier laisse ses valeurs inchangées ; un SKU, un code-barres ou "
                        "un prix de gros vidé est effacé.",
                        "Les prix sont en GNF ; « Actif » vaut « oui » ou « non »."})});
}

}  // namespace zelko::imports
