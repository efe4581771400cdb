/*
 * Holds the import's rules on text: which columns a sheet must have, how a header finds its
 * column, and how a cell becomes a typed value or a French refusal. The first half serves vehicle
 * fitments, with a fixed set of six columns; the second serves the other domains through Layout
 * tables. In both, the header row is matched once, required columns are checked on that match, and
 * cells are then read through it. The functions keep no state between calls, and the tables are
 * constant.
 */
#include "import/rules.hpp"

#include "catalogue/rules.hpp"
#include "http/body.hpp"

#include <algorithm>
#include <tuple>

namespace zelko::imports {

namespace {

// A header as the import compares it: without case, accents, spaces, stars or punctuation
// ("Année début" → "ANNEEDEBUT").
std::string header_key(std::string_view text) { return catalogue::plain_letters(text); }

// Takes digits only, so a sign or a decimal point is refused, and the limit of four characters
// keeps the sum small. "2015" builds up as 2, 20, 201, 2015; "15" is read as the year 15 and
// refused by the range, not completed to a century.
std::optional<std::int64_t> year_of(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::int64_t y = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    y = y * 10 + (c - '0');
  }
  if (y < 1900 || y > 2100) return std::nullopt;
  return y;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a new
// SheetProblem. TooManyRows leaves through break to the final return, which also gives the
// function a result on every path.
std::string fitment_sheet_message(SheetProblem problem) {
  switch (problem) {
    case SheetProblem::Damaged:
      return "Le classeur .xlsx est illisible ou endommagé.";
    case SheetProblem::Encrypted:
      return "Le classeur est protégé par un mot de passe : enregistrez-le sans protection.";
    case SheetProblem::TooBig:
      return "Le classeur est trop volumineux une fois décompressé.";
    case SheetProblem::OldXls:
      return "Les classeurs .xls (Excel 97-2003) ne sont pas pris en charge : enregistrez le fichier en .xlsx ou en "
             ".csv.";
    case SheetProblem::NotASheet:
      return "Le fichier n'est ni un classeur .xlsx ni un fichier .csv.";
    case SheetProblem::TooManyRows:
      break;
  }
  return "Le fichier dépasse 5000 lignes : découpez-le en plusieurs fichiers.";
}

const std::vector<std::string>& fitment_column_names() {
  static const std::vector<std::string> names = {"SKU ou Code-barres*", "Marque*",   "Modèle*",
                                                 "Année début",         "Année fin", "Finition/Note"};
  return names;
}

FitmentColumns fitment_columns(const std::vector<std::string>& header) {
  FitmentColumns c;
  // Same order as fitment_column_names: slot k receives the column whose header matches name k, so
  // the two lists have to change together.
  std::optional<std::size_t>* slots[] = {&c.code, &c.make, &c.model, &c.year_from, &c.year_to, &c.trim};
  const auto& names = fitment_column_names();
  for (std::size_t col = 0; col < header.size(); ++col) {
    const auto key = header_key(header[col]);
    // The first matching column wins and a blank header matches nothing. With the headers
    // "Marque", "Modèle", "Marque", make is 0, model is 1 and the third column is ignored.
    for (std::size_t k = 0; k < names.size(); ++k)
      if (!*slots[k] && !key.empty() && key == header_key(names[k])) *slots[k] = col;
  }
  return c;
}

// The indexes follow the order of fitment_column_names, whose first three entries are the required
// ones. Years and trim may be absent from the sheet.
std::vector<std::string> missing_fitment_columns(const FitmentColumns& c) {
  std::vector<std::string> out;
  const auto& names = fitment_column_names();
  if (!c.code) out.push_back(names[0]);
  if (!c.make) out.push_back(names[1]);
  if (!c.model) out.push_back(names[2]);
  return out;
}

Result<FitmentRow> read_fitment_row(const std::vector<std::string>& cells, const FitmentColumns& c) {
  // An unmatched column and a row shorter than the header both read as an empty cell, so the
  // checks below need not tell them apart from a blank.
  auto cell = [&](const std::optional<std::size_t>& col) {
    return col && *col < cells.size() ? http::trim(cells[*col]) : std::string{};
  };
  auto refuse = [](const std::string& message) { return Error::bad_input(message); };
  FitmentRow r;
  r.code = cell(c.code);
  r.make = cell(c.make);
  r.model = cell(c.model);
  const auto from = cell(c.year_from), to = cell(c.year_to);
  auto trim = cell(c.trim);
  // Checks run in a fixed order and stop at the first failure, so a row yields one message even
  // when several cells are wrong.
  if (r.code.empty()) return refuse("Le SKU ou le code-barres est obligatoire.");
  if (r.make.empty()) return refuse("La marque est obligatoire.");
  if (r.model.empty()) return refuse("Le modèle est obligatoire.");
  for (auto [text, max, label] :
       {std::tuple{&r.code, 64, "Le SKU ou le code-barres"}, std::tuple{&r.make, 60, "La marque"},
        std::tuple{&r.model, 60, "Le modèle"}, std::tuple{&trim, 80, "La finition"}})
    if (auto problem = http::name_problem(*text, static_cast<std::size_t>(max), label)) return refuse(*problem);
  // A blank year leaves the field empty, whereas text that is not a valid year refuses the row.
  // Testing for blank first is what separates the two.
  if (!from.empty()) {
    r.year_from = year_of(from);
    if (!r.year_from) return refuse("Année début invalide : une année de 1900 à 2100 est attendue.");
  }
  if (!to.empty()) {
    r.year_to = year_of(to);
    if (!r.year_to) return refuse("Année fin invalide : une année de 1900 à 2100 est attendue.");
  }
  // Compared only when both ends are given, so an open range such as 2015 with no end passes.
  // Equal years pass too, for a single model year.
  if (r.year_from && r.year_to && *r.year_to < *r.year_from) return refuse("L'année de fin précède l'année de début.");
  if (!trim.empty()) r.trim = trim;
  return r;
}

}  // namespace zelko::imports

namespace zelko::imports {

namespace {

// Applied to both sides of each comparison, sheet text and Layout headers alike, so a header typed
// differently from the template can still match.
std::string key_of(std::string_view text) { return catalogue::plain_letters(text); }

// Each column gives its header, whether it is required, a hint and an example. ColumnMatch follows
// the order of this list, so moving an entry shifts the index that cell_of has to be given.
const Layout kClients{"Clients",
                      {
                          {"Nom*", true, "Nom complet du client.", "Mariama Bah"},
                          {"Téléphone*", true, "Numéro de téléphone ; un client par numéro.", "620 11 22 33"},
                          {"Type", false, "« particulier » (par défaut) ou « professionnel ».", "particulier"},
                          {"Email", false, "Adresse e-mail.", ""},
                          {"Adresse", false, "Adresse postale ou quartier.", "Kaloum, Conakry"},
                          {"Interlocuteur", false, "Personne à contacter chez un professionnel.", ""},
                          {"Remise (%)", false, "Remise automatique d'un professionnel, de 0 à 100.", "0"},
                          {"Délai de paiement (jours)", false, "Nombre entier de jours, de 0 à 365.", "0"},
                          {"Accepte WhatsApp", false, "« oui » ou « non » (par défaut).", "oui"},
                      }};

// Only the name and the selling price are required. The default type named in the hint is the one
// product_type_of returns for a blank cell, so the two have to agree.
const Layout kProducts{"Produits",
                       {
                           {"Nom*", true, "Nom du produit.", "Riz parfumé 25 kg"},
                           {"Variante", false, "Nom de la variante ; « Standard » par défaut.", ""},
                           {"Catégorie", false, "Catégorie du produit.", "Céréales"},
                           {"Marque", false, "Marque du produit.", ""},
                           {"Unité", false, "Unité de stock (pièce, kg, litre…) ; « piece » par défaut.", "sac"},
                           {"Type", false,
                            "« produit fini » (par défaut), « semi-fini », « matière première », « consommable » ou "
                            "« service ».",
                            "produit fini"},
                           {"Prix de vente*", true, "Prix de vente en GNF.", "285000"},
                           {"Prix plancher", false, "Prix minimum en GNF ; le prix de vente par défaut.", "270000"},
                           {"Prix de gros", false, "Prix de gros en GNF.", ""},
                           {"Prix d'achat", false, "Coût d'achat en GNF.", "250000"},
                           {"SKU", false, "Référence interne ; un article par SKU.", "RIZ-25"},
                           {"Code-barres", false, "Code-barres ; un article par code.", ""},
                       }};

// The phone is optional here, in line with suppliers_by_name_and_phone, which keeps suppliers that
// have none.
const Layout kSuppliers{"Fournisseurs",
                        {
                            {"Nom*", true, "Nom du fournisseur.", "Sodiprix"},
                            {"Téléphone", false, "Numéro de téléphone.", "664 00 00 00"},
                            {"Email", false, "Adresse e-mail.", ""},
                            {"Devise", false, "Code ISO de la devise (GNF par défaut, USD, EUR…).", "GNF"},
                            {"Délai de paiement (jours)", false, "Nombre entier de jours, de 0 à 365.", "30"},
                            {"Notes", false, "Remarques libres.", ""},
                        }};

// No column is marked required, so missing_columns finds nothing to report for this layout,
// whatever the sheet's header holds.
const Layout kCatalogue{"Produits",
                        {
                            {"ID variante", false,
                             "Ne pas modifier : il désigne la variante mise à jour. Vide pour "
                             "une nouvelle ligne, qui crée un produit.",
                             ""},
                            {"Produit", false, "Nom du produit.", ""},
                            {"Variante", false, "Nom de la variante.", ""},
                            {"SKU", false, "Référence interne, unique.", ""},
                            {"Code-barres", false, "Code-barres, unique.", ""},
                            {"Unité", false, "Unité de stock du produit.", ""},
                            {"Prix de vente", false, "En GNF.", ""},
                            {"Prix plancher", false, "En GNF.", ""},
                            {"Prix de gros", false, "En GNF ; vide pour aucun.", ""},
                            {"Prix d'achat", false, "En GNF.", ""},
                            {"Actif", false, "« oui » ou « non ».", ""},
                        }};

// A decimal text without exponent: at most one point, digits, a leading minus.
std::optional<std::string> decimal_text(const std::string& typed) {
  // Grouping marks go first, so "12 500,50" becomes "12500,50", then "12500.50" once the comma is
  // replaced. The non-breaking spaces take several bytes in UTF-8, so they are erased as whole
  // sequences rather than in the character loop.
  std::string t;
  for (char c : typed)
    if (c != ' ' && c != '\'' && c != '_') t += c;
  // A non-breaking or narrow space between thousands, as French spreadsheets write them.
  for (const char* space : {"\xC2\xA0", "\xE2\x80\xAF"})
    for (auto at = t.find(space); at != std::string::npos; at = t.find(space)) t.erase(at, std::string(space).size());
  // A comma is taken as the decimal mark only when there is no point. "1.234,50" therefore reaches
  // plain_number with its comma still in place.
  if (t.find('.') == std::string::npos) std::replace(t.begin(), t.end(), ',', '.');
  return plain_number(t);
}

// The decimal text scaled to `scale` places, half away from zero.
std::optional<std::int64_t> scaled(const std::string& text, int scale) {
  // Needs text already in plain form: an optional minus, digits and at most one point. Other
  // characters would be added up as if they were digits. The sign is set aside so that rounding
  // works on the magnitude.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string body = negative ? text.substr(1) : text;
  const auto dot = body.find('.');
  std::string whole = body.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : body.substr(dot + 1);
  // The first dropped digit has to be read before resize cuts it off. With scale 2, "12.345" keeps
  // "34" and notes the 5, giving 1234 and then 1235; "-12.345" gives -1235. Resize also pads, so
  // "7.5" becomes 750.
  const bool up = fraction.size() > static_cast<std::size_t>(scale) && fraction[scale] >= '5';
  fraction.resize(static_cast<std::size_t>(scale), '0');
  const std::string digits = whole + fraction;
  // Seventeen digits, leading zeros included, always fit in 64 bits, so the loop below cannot
  // overflow.
  if (digits.size() > 17) return std::nullopt;
  std::int64_t n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  if (up) ++n;
  return negative ? -n : n;
}

}  // namespace

// Keys are compared exactly, case included: "Clients" gives no domain.
std::optional<Domain> domain_of(std::string_view key) {
  if (key == "clients") return Domain::Clients;
  if (key == "products") return Domain::Products;
  if (key == "suppliers") return Domain::Suppliers;
  if (key == "catalogue") return Domain::Catalogue;
  return std::nullopt;
}

// Returns a reference to a constant that lives as long as the program, so callers may keep it.
// Catalogue is the result after the switch, which leaves no path without a value.
const Layout& layout(Domain domain) {
  switch (domain) {
    case Domain::Clients:
      return kClients;
    case Domain::Products:
      return kProducts;
    case Domain::Suppliers:
      return kSuppliers;
    case Domain::Catalogue:
      break;
  }
  return kCatalogue;
}

ColumnMatch match_columns(const Layout& l, const std::vector<std::string>& header) {
  // One slot per layout column, in layout order; a slot left empty means that the sheet lacks that
  // column.
  ColumnMatch match(l.columns.size());
  for (std::size_t col = 0; col < header.size(); ++col) {
    const auto key = key_of(header[col]);
    if (key.empty()) continue;
    for (std::size_t k = 0; k < l.columns.size(); ++k)
      if (!match[k] && key == key_of(l.columns[k].header)) {
        // The first matching column keeps the slot, and a later one with the same header is
        // ignored. Unknown headers fill nothing and raise no error.
        match[k] = col;
        break;
      }
  }
  return match;
}

// No value means that the sheet can be read. Otherwise the absent headers are gathered into one
// sentence, with the singular or plural opening chosen by their count, so the user can add them
// all at once.
std::optional<std::string> missing_columns(const Layout& l, const ColumnMatch& match) {
  std::string names;
  int count = 0;
  for (std::size_t k = 0; k < l.columns.size(); ++k)
    if (l.columns[k].required && !match[k]) {
      names += std::string(count++ ? ", " : "") + "« " + l.columns[k].header + " »";
    }
  if (count == 0) return std::nullopt;
  return std::string(count > 1 ? "Colonnes obligatoires absentes : " : "Colonne obligatoire absente : ") + names +
         ". Partez du modèle à télécharger.";
}

// Damaged, OldXls and NotASheet share the closing message. For a catalogue, import_file words
// NotASheet itself and does not call this.
std::string import_sheet_message(SheetProblem problem) {
  switch (problem) {
    case SheetProblem::Encrypted:
      return "Le classeur est protégé par un mot de passe : enregistrez-le sans protection.";
    case SheetProblem::TooBig:
      return "Le classeur est trop volumineux une fois décompressé (32 Mo au plus).";
    case SheetProblem::TooManyRows:
      return "Le fichier dépasse 20 000 lignes : découpez-le en plusieurs fichiers.";
    case SheetProblem::Damaged:
    case SheetProblem::OldXls:
    case SheetProblem::NotASheet:
      break;
  }
  return "Ce fichier n'est pas un classeur .xlsx ou un CSV lisible.";
}

// The index is not checked against the match, so it has to be a position in the layout that the
// match was built from. An absent column or a short row gives an empty string.
std::string cell_of(const std::vector<std::string>& cells, const ColumnMatch& match, std::size_t column) {
  const auto& at = match[column];
  return at && *at < cells.size() ? http::trim(cells[*at]) : std::string{};
}

// Has three outcomes: a blank cell succeeds with no amount, leaving its meaning to the caller, a
// readable one gives the amount, and the rest are errors. "12500,50" becomes "12500.50", then
// 1250050 cents.
Result<std::optional<Money>> money_cell(const std::string& text, const char* column) {
  if (text.empty()) return std::optional<Money>{};
  const auto refusal = Error::invalid(std::string(column) + " invalide : « " + http::cut(text, 30) +
                                      " » n'est pas un montant (ex. 12500 ou 12500,50).");
  const auto decimal = decimal_text(text);
  const auto cents = decimal ? scaled(*decimal, 2) : std::nullopt;
  if (!cents) return refusal;
  const auto money = Money::from_cents(*cents);
  // A negative amount gets its own message, since the text is a number and the general refusal
  // would say that it is not an amount.
  if (money.is_negative()) return Error::invalid(std::string(column) + " ne peut pas être négatif.");
  if (money > http::kMaxAmount) return refusal;
  return std::optional<Money>(money);
}

// Blank succeeds with no value, so a caller can tell an unanswered cell from a "non". A word in
// neither list is refused rather than read as false.
Result<std::optional<bool>> yes_no_cell(const std::string& text, const char* column) {
  if (text.empty()) return std::optional<bool>{};
  const auto k = key_of(text);
  for (const char* yes : {"OUI", "VRAI", "1", "X", "TRUE", "YES", "O"})
    if (k == yes) return std::optional<bool>(true);
  for (const char* no : {"NON", "FAUX", "0", "FALSE", "NO", "N"})
    if (k == no) return std::optional<bool>(false);
  return Error::invalid(std::string(column) + " : « oui » ou « non » attendu.");
}

Result<std::optional<std::int64_t>> days_cell(const std::string& text, const char* column) {
  if (text.empty()) return std::optional<std::int64_t>{};
  const auto decimal = plain_number(text);
  // The order of the tests matters: the value must exist before it is inspected, and the limit of
  // three characters comes before std::stoi, which throws on numbers too large for int. "365"
  // passes and "366" is refused.
  if (!decimal || decimal->find('.') != std::string::npos || decimal->size() > 3 || (*decimal)[0] == '-' ||
      std::stoi(*decimal) > 365)
    return Error::invalid(std::string(column) + " : un nombre entier de jours, de 0 à 365, est attendu.");
  return std::optional<std::int64_t>(std::stoi(*decimal));
}

// Drops all formatting, so "620 11 22 33" and "620-11-22-33" both give "620112233". A country code
// stays part of the result and makes a different key.
std::string phone_digits(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

Status phone_cell(const std::string& text) {
  const auto refusal = Error::invalid("Téléphone invalide : « " + http::cut(text, 30) + " ».");
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A plus sign is accepted only as the very first character; elsewhere it refuses the number.
    if (!((c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-' || c == '(' || c == ')' || (c == '+' && i == 0)))
      return refusal;
  }
  const auto n = phone_digits(text).size();
  // Counts digits, not characters: "620 11 22 33" has 9 and passes. Empty text has none and is
  // refused, so a caller with an optional phone has to skip blanks first.
  if (n < 6 || n > 15) return refusal;
  return ok_status();
}

// A blank label means a retail customer, as the template's hint says. An unknown label gives no
// value instead of that default, so a typing mistake can be told apart from an empty cell.
std::optional<std::string> customer_type_of(const std::string& label) {
  const auto k = key_of(label);
  if (k.empty() || k == "PARTICULIER" || k == "RETAIL") return "retail";
  if (k == "PROFESSIONNEL" || k == "PRO" || k == "B2B" || k == "GROSSISTE") return "b2b";
  return std::nullopt;
}

// Labels go through key_of first, so "semi-fini" is compared as "SEMIFINI". Blank falls back to a
// finished good, and an unknown label gives no value.
std::optional<std::string> product_type_of(const std::string& label) {
  const auto k = key_of(label);
  if (k.empty() || k == "PRODUITFINI") return "finished_good";
  if (k == "SEMIFINI" || k == "PRODUITSEMIFINI" || k == "INTERMEDIAIRE") return "intermediate";
  if (k == "MATIEREPREMIERE") return "raw_material";
  if (k == "CONSOMMABLE") return "consumable";
  if (k == "SERVICE") return "service";
  return std::nullopt;
}

}  // namespace zelko::imports

namespace zelko::imports {
std::string lower_code(std::string_view code) {
  auto t = http::trim(code);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes of accented UTF-8 letters can be where char is signed.
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}
}  // namespace zelko::imports
