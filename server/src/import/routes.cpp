#include "import/routes.hpp"

#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "http/sheet.hpp"
#include "import/service.hpp"

namespace zelko::imports {

namespace {

using http::Reply;
using http::Request;

Result<Reply> fitments(Request& req) {
  auto file = http::multipart_file(req.header("Content-Type"), req.upload, "file");
  if (!file || file->bytes.empty()) return field_error("file", "Choisissez un fichier .xlsx ou .csv à importer.");
  auto sheet = http::read_sheet(file->bytes);
  if (!sheet) return field_error("file", sheet.error().message);
  auto report = import_fitments(req.db(), sheet.value());
  if (!report) return report.error();
  nlohmann::json errors = nlohmann::json::array();
  for (const auto& e : report->errors) errors.push_back({{"row", e.row}, {"message", e.message}});
  return Reply::json({{"created", report->created}, {"total_rows", report->total_rows}, {"errors", errors}});
}

}  // namespace

std::vector<http::Route> routes() {
  return {{http::Method::Post, "/api/v1/import/fitments", fitments, http::Access::at_least(Role::Manager),
           http::Mode::Write}};
}

}  // namespace zelko::imports
