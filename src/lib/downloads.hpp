// Tells the page where its download went: the French notice a screen shows after "Facture".
#pragma once

#include <nlohmann/json.hpp>

#include "zelko/framework/app.hpp"

namespace zelko::shell {

// The DOM event the page hears, on its window.
inline constexpr const char* kDownloadEvent = "zelko:download";

// { "status": "saved" | "failed", "file_name", "path", "message" }.
nlohmann::json download_notice(const framework::DownloadOutcome& outcome);

// The framework's download callback: the notice goes to the window whose page downloaded.
void on_download(const framework::AppHandle& app, const framework::DownloadOutcome& outcome);

}  // namespace zelko::shell
