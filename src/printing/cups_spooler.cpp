// The spooler over CUPS. Each call asks the server afresh (CUPS_SERVER, or the system's): nothing is
// cached between calls, and every destination list and information record is freed before returning.
#include <cups/cups.h>

#include <cmath>
#include <cstdio>

#include "spooler.hpp"

namespace zelko::printing {

namespace {

std::string ipp_error_text() {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(cupsLastError()));
  const char* message = cupsLastErrorString();
  std::string text = message ? message : "";
  while (!text.empty() && std::string_view(" \t\n\v\f\r").find(text.back()) != std::string_view::npos) text.pop_back();
  return text.empty() ? std::string("(") + code + ")" : text + " (" + code + ")";
}

bool failed() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

class Dests {
 public:
  Dests() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
  ~Dests() { cupsFreeDests(count_, dests_); }
  Dests(const Dests&) = delete;
  Dests& operator=(const Dests&) = delete;
  int count() const { return count_; }
  cups_dest_t* at(int i) const { return &dests_[i]; }
  cups_dest_t* find(const std::string& name) const { return cupsGetDest(name.c_str(), nullptr, count_, dests_); }
  cups_dest_t* default_dest() const { return cupsGetDest(nullptr, nullptr, count_, dests_); }

 private:
  cups_dest_t* dests_ = nullptr;
  int count_ = 0;
};

// The destination's horizontal resolution in dots per inch, or 0 when it reports none.
int resolution(cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* attr = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
  if (!attr) attr = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
  if (!attr || ippGetValueTag(attr) != IPP_TAG_RESOLUTION) return 0;
  int y = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  const int x = ippGetResolution(attr, 0, &y, &units);
  return units == IPP_RES_PER_CM ? static_cast<int>(std::lround(x * 2.54)) : x;
}

class CupsSpooler final : public Spooler {
 public:
  std::variant<std::vector<std::string>, std::string> printer_names() override {
    Dests dests;
    if (dests.count() == 0 && failed()) return ipp_error_text();
    std::vector<std::string> names;
    for (int i = 0; i < dests.count(); ++i) {
      // Instances are the user's saved option sets, not printers.
      if (dests.at(i)->name && !dests.at(i)->instance) names.emplace_back(dests.at(i)->name);
    }
    return names;
  }

  std::optional<std::string> default_printer() override {
    Dests dests;
    const cups_dest_t* def = dests.default_dest();
    if (!def || !def->name) return std::nullopt;
    return std::string(def->name);
  }

  std::optional<DeviceCaps> device_caps(const std::string& printer) override {
    Dests dests;
    cups_dest_t* dest = dests.find(printer);
    if (!dest) return std::nullopt;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info) return std::nullopt;
    cups_size_t size{};
    const bool have_size = cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) != 0;
    const int dpi = resolution(dest, info);
    cupsFreeDestInfo(info);
    if (!have_size) return std::nullopt;
    // Sizes come in hundredths of a millimetre; a driver reports dots, at its resolution when it has
    // one (so lengths are rounded to whole dots as on the device), else at 2540 per inch (exact).
    const int per_inch = dpi > 0 ? dpi : 2540;
    const auto dots = [per_inch](int hundredths) {
      return static_cast<int>(std::lround(hundredths * static_cast<double>(per_inch) / 2540.0));
    };
    return DeviceCaps{per_inch, dots(size.width), dots(size.width - size.left - size.right), dots(size.left)};
  }

  PrinterState state(const std::string& printer) override {
    Dests dests;
    cups_dest_t* dest = dests.find(printer);
    if (!dest) return PrinterState::missing;
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    if (state && std::string_view(state) == "5") return PrinterState::refusing;  // stopped
    if (accepting && std::string_view(accepting) == "false") return PrinterState::refusing;
    return PrinterState::ready;
  }
};

}  // namespace

std::unique_ptr<Spooler> system_spooler() { return std::make_unique<CupsSpooler>(); }

}  // namespace zelko::printing
