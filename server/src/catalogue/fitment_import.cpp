#include "catalogue/handlers.hpp"
#include "catalogue/import_rules.hpp"
#include "catalogue/records.hpp"
#include "catalogue/routes.hpp"
#include "catalogue/vehicles.hpp"
#include "http/body.hpp"
#include "http/sheet.hpp"

#include <algorithm>

namespace zelko::catalogue {

namespace {

// A file of more rows is refused whole: it would hold the writer too long in one transaction.
constexpr std::size_t kMaxRows = 5000;

bool blank(const http::SheetRow& row) {
  return std::all_of(row.cells.begin(), row.cells.end(), [](const std::string& c) { return http::trim(c).empty(); });
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// The active variant of an active product whose SKU (case aside) or barcode is the code.
Result<std::int64_t> variant_by_code(db::Connection& db, const std::string& code) {
  db::Statement q(db,
                  "SELECT v.id AS id FROM variants v JOIN products p ON p.id = v.product_id"
                  " WHERE v.is_active = 1 AND p.is_active = 1 AND (v.sku = ?1 COLLATE NOCASE OR v.barcode = ?1)"
                  " ORDER BY v.id LIMIT 2");
  q.bind(1, code);
  if (!q.step()) return Error::bad_input("Aucun article actif n'a le SKU ou le code-barres « " + code + " ».");
  const auto id = q.get_int("id");
  if (q.step())
    return Error::bad_input("Plusieurs articles ont le SKU ou le code-barres « " + code + " » : rendez-le unique.");
  return id;
}

// Each row ties one variant to one vehicle, made when the register does not hold it yet. A row that
// is refused is reported with its line number and leaves the others; a file that cannot be read,
// lacks a required column or holds no row is refused whole and changes nothing.
Result<Reply> import_fitments(Request& req) {
  auto file = http::multipart_file(req.header("Content-Type"), req.upload, "file");
  if (!file || file->bytes.empty()) return field_error("file", "Choisissez un fichier .xlsx ou .csv à importer.");
  auto sheet = http::read_sheet(file->bytes);
  if (!sheet) return field_error("file", sheet.error().message);
  const auto& rows = sheet.value();
  const auto header = std::find_if(rows.begin(), rows.end(), [](const http::SheetRow& r) { return !blank(r); });
  if (header == rows.end()) return field_error("file", "Le fichier est vide.");
  const auto columns = fitment_columns(header->cells);
  if (const auto missing = missing_fitment_columns(columns); !missing.empty())
    return field_error("file", std::string(missing.size() > 1 ? "Colonnes manquantes : " : "Colonne manquante : ") +
                                   joined(missing) + ". Colonnes attendues : " + joined(fitment_column_names()) + ".");
  std::vector<const http::SheetRow*> data;
  for (auto it = header + 1; it != rows.end(); ++it)
    if (!blank(*it)) data.push_back(&*it);
  if (data.empty()) return field_error("file", "Le fichier ne contient aucune ligne à importer.");
  if (data.size() > kMaxRows)
    return field_error("file", "Le fichier dépasse " + std::to_string(kMaxRows) + " lignes : découpez-le en plusieurs fichiers.");

  auto& db = req.db();
  int created = 0;
  nlohmann::json errors = nlohmann::json::array();
  db::Statement dup(db, "SELECT 1 FROM fitments WHERE variant_id = ? AND vehicle_id = ?");
  db::Statement add(db, "INSERT INTO fitments (variant_id, vehicle_id, note) VALUES (?, ?, NULL)");
  for (const auto* row : data) {
    auto refuse = [&](const std::string& message) { errors.push_back({{"row", row->number}, {"message", message}}); };
    auto fields = read_fitment_row(row->cells, columns);
    if (!fields) {
      refuse(fields.error().message);
      continue;
    }
    auto variant = variant_by_code(db, fields->code);
    if (!variant) {
      refuse(variant.error().message);
      continue;
    }
    const VehicleFields vehicle{fields->make, fields->model, fields->year_from, fields->year_to, fields->trim};
    auto vehicle_id = find_vehicle(db, vehicle);
    if (vehicle_id) {
      dup.bind_all(*variant, *vehicle_id);
      const bool known = dup.step();
      dup.reset();
      if (known) {
        refuse("Cet article est déjà déclaré compatible avec ce véhicule.");
        continue;
      }
    } else {
      vehicle_id = insert_vehicle(db, vehicle);
    }
    add.bind_all(*variant, *vehicle_id);
    add.run();
    add.reset();
    ++created;
  }
  return Reply::json({{"created", created}, {"total_rows", data.size()}, {"errors", errors}});
}

}  // namespace

std::vector<http::Route> import_routes() {
  return {{Method::Post, "/api/v1/import/fitments", import_fitments, kManager, Mode::Write}};
}

}  // namespace zelko::catalogue
