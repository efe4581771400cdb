#pragma once

// A shop ready to sell (PosShop) that also makes invoicing documents: customers, the document list,
// the PDFs read back as text.

#include "support/pos_shop.hpp"

#include <httplib.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace zelko::test {

inline const std::string kDocs = "/api/v1/invoicing/documents";

inline std::string year_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return std::to_string(tm.tm_year + 1900);
}

struct InvoicingShop : PosShop {
  InvoicingShop() : PosShop(std::map<std::string, std::string>{{"ZELKO_TEST_CONTROLS", "1"}}) {}
  std::string customer(const std::string& name, const std::string& phone, const std::string& limit = "0",
                       const std::string& type = "retail") {
    auto a = post("/api/v1/customers",
                  {{"full_name", name}, {"phone", phone}, {"credit_limit", limit}, {"customer_type", type}});
    must(a.status == 201, "client", a);
    return a.body["id"];
  }
  std::string balance(const std::string& customer_id) {
    return get("/api/v1/customers/" + customer_id).body["credit_balance"];
  }
  nlohmann::json document(const std::string& id) {
    for (const auto& d : get(kDocs).body)
      if (d["id"] == id) return d;
    return nullptr;
  }
  // What a poppler tool prints of the PDF at `path`; "status N" when the PDF is not given.
  std::string pdf_tool(const std::string& path, const std::string& tool) {
    httplib::Client raw("127.0.0.1", p.server().port());
    auto r = raw.Get(path.c_str(), {{"Authorization", "Bearer " + token}});
    if (!r || r->status != 200) return "status " + std::to_string(r ? r->status : 0);
    const auto file = p.home() / "doc.pdf";
    std::ofstream(file, std::ios::binary) << r->body;
    std::string words;
    if (FILE* f = popen((tool + " " + file.string() + (tool.starts_with("pdftotext") ? " -" : "")).c_str(), "r")) {
      char buf[4096];
      while (auto n = fread(buf, 1, sizeof buf, f)) words.append(buf, n);
      pclose(f);
    }
    return words;
  }
  std::string pdf_text(const std::string& path) { return pdf_tool(path, "pdftotext -layout"); }
  // The pictures of the PDF, "width×height" each, from `pdfimages -list`.
  std::vector<std::string> pdf_pictures(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream rows(pdf_tool(path, "pdfimages -list"));
    std::string row;
    for (int n = 0; std::getline(rows, row); ++n) {
      if (n < 2) continue;  // the two heading lines
      std::istringstream cells(row);
      std::string page, num, type, width, height;
      if (cells >> page >> num >> type >> width >> height && type == "image") out.push_back(width + "×" + height);
    }
    return out;
  }
  nlohmann::json body(nlohmann::json lines, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json b = {{"store_id", store}, {"mode", "proforma"}, {"lines", lines}, {"pricing_mode", "retail"}};
    b.update(extra);
    return b;
  }
  // A document made through the API; its id.
  std::string make(nlohmann::json lines, nlohmann::json extra = nlohmann::json::object()) {
    auto a = post(kDocs, body(std::move(lines), std::move(extra)));
    must(a.status == 201, "document", a);
    return a.body["id"];
  }
};

}  // namespace zelko::test
