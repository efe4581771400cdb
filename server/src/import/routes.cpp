/*
 * Turns HTTP requests for spreadsheet imports and downloads into calls to the import service. An
 * upload goes from the multipart form to read_sheet, then to import_fitments or import_rows, and
 * an error from one of these steps ends the request. Rows refused one by one do not: they are
 * listed in the JSON reply beside the counts. Downloads wrap workbook bytes in attachment headers,
 * and the route table ties the handlers to their paths and access rules.
 */
#include "import/routes.hpp"

#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "import/rules.hpp"
#include "import/service.hpp"
#include "import/sheet.hpp"
#include "import/workbook.hpp"

namespace zelko::imports {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// An upload above this is a 413, whatever the route's own cap let through of the form around it.
constexpr std::size_t kMaxUpload = 10u * 1024 * 1024;

Result<Reply> fitments(Request& req) {
  auto file = http::multipart_file(req.header("Content-Type"), req.upload, "file");
  if (!file || file->bytes.empty()) return field_error("file", "Choisissez un fichier .xlsx ou .csv à importer.");
  auto sheet = read_sheet(file->bytes);
  // The result holds either a problem or a sheet, so returning here is what lets std::get<Sheet>
  // below succeed instead of throwing.
  if (const auto* problem = std::get_if<SheetProblem>(&sheet))
    return field_error("file", fitment_sheet_message(*problem));
  auto report = import_fitments(req.db(), std::get<Sheet>(sheet).rows);
  if (!report) return report.error();
  nlohmann::json errors = nlohmann::json::array();
  for (const auto& e : report->errors) errors.push_back({{"row", e.row}, {"message", e.message}});
  return Reply::json({{"created", report->created}, {"total_rows", report->total_rows}, {"errors", errors}});
}

// The file name goes between the quotes as it is, so it must not contain a quote itself. With
// no-store, a later download is built from current data rather than taken from a cache.
Reply workbook_reply(std::string bytes, const std::string& file_name) {
  auto reply = Reply::file(std::move(bytes), kWorkbookType);
  reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// Leaves out the catalogue on top of unknown keys: template_file has no file name for it.
// import_domain calls domain_of directly, so the catalogue can still be uploaded.
std::optional<Domain> path_domain(const Request& req) {
  const auto d = domain_of(req.param("domain"));
  if (!d || *d == Domain::Catalogue) return std::nullopt;
  return d;
}

Result<Reply> template_file(Request& req) {
  const auto domain = path_domain(req);
  if (!domain) return Error::not_found("Modèle inconnu.");
  auto bytes = template_workbook(*domain);
  if (!bytes) return bytes.error();
  // Indexed by the numeric value of Domain, so Clients, Products and Suppliers have to stay 0, 1
  // and 2. There is no fourth entry, which is why path_domain must refuse Catalogue first.
  const char* names[] = {"modele_clients.xlsx", "modele_produits.xlsx", "modele_fournisseurs.xlsx"};
  return workbook_reply(std::move(bytes.value()), names[static_cast<int>(*domain)]);
}

Result<Reply> export_catalogue(Request& req) {
  auto bytes = catalogue_workbook(req.db());
  if (!bytes) return bytes.error();
  return workbook_reply(std::move(bytes.value()), "catalogue.xlsx");
}

Result<Reply> import_file(Request& req, Domain domain) {
  auto file = http::multipart_file(req.header("Content-Type"), req.upload, "file");
  const bool catalogue = domain == Domain::Catalogue;
  if (!file || file->bytes.empty())
    return field_error("file", catalogue ? "Choisissez le fichier .xlsx du catalogue à importer."
                                         : "Choisissez un fichier .xlsx ou .csv à importer.");
  // Tested on the file alone and before it is parsed; a file of exactly 10 MiB (10485760 bytes)
  // passes.
  if (file->bytes.size() > kMaxUpload) return Error::too_large("Fichier trop volumineux (10 Mo au plus).");
  SheetOptions options;
  options.workbook_only = catalogue;
  const auto name = file->filename;
  options.named_workbook = name.size() >= 5 && (name.ends_with(".xlsx") || name.ends_with(".XLSX"));
  options.sheet = layout(domain).sheet;
  auto sheet = read_sheet(file->bytes, options);
  if (const auto* problem = std::get_if<SheetProblem>(&sheet)) {
    // A catalogue upload accepts workbooks only, so the general message, which also mentions CSV,
    // would mislead here.
    const auto message = catalogue && *problem == SheetProblem::NotASheet
                             ? std::string("Le catalogue se réimporte depuis son fichier .xlsx exporté.")
                             : import_sheet_message(*problem);
    return Error::invalid(message).field("file", message);
  }
  auto report = import_rows(req.db(), domain, std::get<Sheet>(sheet));
  if (!report) return report.error();
  nlohmann::json errors = nlohmann::json::array();
  for (const auto& e : report->errors) {
    nlohmann::json j = {{"row", e.row}, {"message", e.message}};
    // "sheet" here and "updated" below are left out of the JSON when the report does not set them,
    // rather than sent as null.
    if (e.sheet) j["sheet"] = *e.sheet;
    errors.push_back(std::move(j));
  }
  nlohmann::json out = {{"created", report->created}, {"total_rows", report->total_rows}, {"errors", errors}};
  if (report->updated) out["updated"] = *report->updated;
  return Reply::json(out);
}

Result<Reply> import_domain(Request& req) {
  const auto domain = domain_of(req.param("domain"));
  if (!domain) return Error::not_found("Import inconnu.");
  return import_file(req, *domain);
}

}  // namespace

std::vector<http::Route> routes() {
  // Shared by the catalogue and per-domain routes; fitments asks for a role instead. "fitments" is
  // no key of domain_of, so that path needs its own entry.
  const auto settings = Access::with_permission("settings.manage",
                                                "L'import de données est réservé aux personnes"
                                                " qui gèrent les réglages de l'entreprise.");
  return {
      {Method::Post, "/api/v1/import/fitments", fitments, Access::at_least(Role::Manager), Mode::Write},
      {Method::Get, "/api/v1/import/catalogue/export", export_catalogue, settings, Mode::Read},
      {Method::Get, "/api/v1/import/{domain}/template", template_file, settings, Mode::Read},
      {Method::Post, "/api/v1/import/{domain}", import_domain, settings, Mode::Write, kMaxUpload},
  };
}

}  // namespace zelko::imports
