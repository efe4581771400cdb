// The printers of the system: names, default, the device geometry of one, and whether one can take a
// job now. CUPS behind an interface (cups_spooler.cpp), so the ordering and the arithmetic are
// tested without a print server.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zelko::printing {

inline constexpr const char* kListFailed = "Liste des imprimantes : ";
inline constexpr const char* kNoDefaultPrinter = "Aucune imprimante par défaut.";
inline constexpr const char* kPrinterUnreachable = "Imprimante inaccessible : ";
inline constexpr const char* kPrinterNotFound =
    "Imprimante introuvable : choisissez-en une dans « Réglages du poste ».";
inline constexpr const char* kPrinterRefused = "L'imprimante a refusé le ticket.";

// What a driver reports, in device dots.
struct DeviceCaps {
  int dpi = 0;
  int physical_width = 0;
  int printable_width = 0;
  int offset_left = 0;
};

struct PrinterGeometry {
  double paper_mm = 0;
  double printable_mm = 0;
  double offset_left_mm = 0;
};

enum class PrinterState { ready, missing, refusing };

class Spooler {
 public:
  virtual ~Spooler() = default;
  // In the spooler's order; or the system's description of the failure.
  virtual std::variant<std::vector<std::string>, std::string> printer_names() = 0;
  virtual std::optional<std::string> default_printer() = 0;
  // nullopt when the printer cannot be opened.
  virtual std::optional<DeviceCaps> device_caps(const std::string& printer) = 0;
  // Whether a job sent now would be printed: the printer exists, is not stopped and accepts jobs.
  virtual PrinterState state(const std::string& printer) = 0;
};

// The spooler of this machine (CUPS; CUPS_SERVER chooses the server).
std::unique_ptr<Spooler> system_spooler();

// Stable, by each name's lower-case form compared byte by byte; duplicates kept.
void sort_printer_names(std::vector<std::string>& names);

// Device dots to millimetres at the device's resolution (below 1 counts as 1).
PrinterGeometry geometry_from_device(const DeviceCaps& caps);

// Blank: empty or Unicode white space only.
bool is_blank(const std::string& text);

}  // namespace zelko::printing
