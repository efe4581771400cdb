/*
 * Links variants to vehicles from the rows of a fitment spreadsheet. import_fitments first judges
 * the sheet as a whole (a header, its required columns, the number of data rows) and returns a
 * field error before the first write. Then it takes the data rows one by one: cells checked, code
 * resolved to one variant, vehicle found or added, fitment inserted. A refused row goes into the
 * report and the loop carries on. The writes use the caller's connection, and no transaction is
 * opened here.
 */
#include "import/service.hpp"

#include "catalogue/records.hpp"
#include "catalogue/vehicles/records.hpp"
#include "catalogue/vehicles/service.hpp"
#include "http/body.hpp"
#include "import/rules.hpp"

#include <algorithm>

namespace zelko::imports {

namespace {

// True for a row without cells too, since all_of holds on an empty range.
bool blank(const SheetRow& row) {
  return std::all_of(row.cells.begin(), row.cells.end(), [](const std::string& c) { return http::trim(c).empty(); });
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The active variant of an active product whose SKU (case aside) or barcode is the code.
Result<std::int64_t> variant_by_code(db::Connection& db, const std::string& code) {
  // Two results are enough to tell a unique code from an ambiguous one.
  const auto ids = catalogue::sellable_variants_by_code(db, code, 2);
  if (ids.empty()) return Error::bad_input("Aucun article actif n'a le SKU ou le code-barres « " + code + " ».");
  if (ids.size() > 1)
    return Error::bad_input("Plusieurs articles ont le SKU ou le code-barres « " + code + " » : rendez-le unique.");
  return ids.front();
}

}  // namespace

Result<FitmentReport> import_fitments(db::Connection& db, const std::vector<SheetRow>& rows) {
  const auto header = std::find_if(rows.begin(), rows.end(), [](const SheetRow& r) { return !blank(r); });
  if (header == rows.end()) return field_error("file", "Le fichier est vide.");
  const auto columns = fitment_columns(header->cells);
  if (const auto missing = missing_fitment_columns(columns); !missing.empty())
    return field_error("file", std::string(missing.size() > 1 ? "Colonnes manquantes : " : "Colonne manquante : ") +
                                   joined(missing) + ". Colonnes attendues : " + joined(fitment_column_names()) + ".");
  std::vector<const SheetRow*> data;
  for (auto it = header + 1; it != rows.end(); ++it)
    if (!blank(*it)) data.push_back(&*it);
  if (data.empty()) return field_error("file", "Le fichier ne contient aucune ligne à importer.");
  // The header and blank rows do not count: 5000 filled rows pass, 5001 do not.
  if (data.size() > kMaxFitmentRows)
    return field_error("file", "Le fichier dépasse " + std::to_string(kMaxFitmentRows) +
                                   " lignes : découpez-le en plusieurs fichiers.");

  FitmentReport report;
  report.total_rows = data.size();
  catalogue::vehicles::VehicleIndex register_(db);
  for (const auto* row : data) {
    auto refuse = [&](const std::string& message) { report.errors.push_back({row->number, message}); };
    auto fields = read_fitment_row(row->cells, columns);
    if (!fields) {
      refuse(fields.error().message);
      continue;
    }
    // Resolved before the vehicle, so that an unknown code adds no vehicle to the register.
    auto variant = variant_by_code(db, fields->code);
    if (!variant) {
      refuse(variant.error().message);
      continue;
    }
    const catalogue::vehicles::VehicleFields vehicle{fields->make, fields->model, fields->year_from, fields->year_to,
                                                     fields->trim};
    const auto vehicle_id = register_.find_or_add(db, vehicle);
    // Also catches a pair repeated within the file: the earlier row was inserted through the same
    // connection.
    if (catalogue::vehicles::fitment_exists(db, *variant, vehicle_id)) {
      refuse("Cet article est déjà déclaré compatible avec ce véhicule.");
      continue;
    }
    catalogue::vehicles::insert_fitment(db, *variant, vehicle_id, std::nullopt);
    ++report.created;
  }
  return report;
}

}  // namespace zelko::imports
