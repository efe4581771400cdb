#include "import/rules.hpp"

#include "catalogue/rules.hpp"
#include "http/body.hpp"

#include <tuple>

namespace zelko::imports {

namespace {

// A header as the import compares it: without case, accents, spaces, stars or punctuation
// ("Année début" → "ANNEEDEBUT").
std::string header_key(std::string_view text) { return catalogue::plain_letters(text); }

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

const std::vector<std::string>& fitment_column_names() {
  static const std::vector<std::string> names = {"SKU ou Code-barres*", "Marque*",   "Modèle*",
                                                 "Année début",         "Année fin", "Finition/Note"};
  return names;
}

FitmentColumns fitment_columns(const std::vector<std::string>& header) {
  FitmentColumns c;
  std::optional<std::size_t>* slots[] = {&c.code, &c.make, &c.model, &c.year_from, &c.year_to, &c.trim};
  const auto& names = fitment_column_names();
  for (std::size_t col = 0; col < header.size(); ++col) {
    const auto key = header_key(header[col]);
    for (std::size_t k = 0; k < names.size(); ++k)
      if (!*slots[k] && !key.empty() && key == header_key(names[k])) *slots[k] = col;
  }
  return c;
}

std::vector<std::string> missing_fitment_columns(const FitmentColumns& c) {
  std::vector<std::string> out;
  const auto& names = fitment_column_names();
  if (!c.code) out.push_back(names[0]);
  if (!c.make) out.push_back(names[1]);
  if (!c.model) out.push_back(names[2]);
  return out;
}

Result<FitmentRow> read_fitment_row(const std::vector<std::string>& cells, const FitmentColumns& c) {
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
  if (r.code.empty()) return refuse("Le SKU ou le code-barres est obligatoire.");
  if (r.make.empty()) return refuse("La marque est obligatoire.");
  if (r.model.empty()) return refuse("Le modèle est obligatoire.");
  for (auto [text, max, label] :
       {std::tuple{&r.code, 64, "Le SKU ou le code-barres"}, std::tuple{&r.make, 60, "La marque"},
        std::tuple{&r.model, 60, "Le modèle"}, std::tuple{&trim, 80, "La finition"}})
    if (auto problem = http::name_problem(*text, static_cast<std::size_t>(max), label)) return refuse(*problem);
  if (!from.empty()) {
    r.year_from = year_of(from);
    if (!r.year_from) return refuse("Année début invalide : une année de 1900 à 2100 est attendue.");
  }
  if (!to.empty()) {
    r.year_to = year_of(to);
    if (!r.year_to) return refuse("Année fin invalide : une année de 1900 à 2100 est attendue.");
  }
  if (r.year_from && r.year_to && *r.year_to < *r.year_from) return refuse("L'année de fin précède l'année de début.");
  if (!trim.empty()) r.trim = trim;
  return r;
}

}  // namespace zelko::imports
