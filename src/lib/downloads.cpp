/*
 * Builds a JSON notice from a download's outcome and posts it as a page event to the window the
 * download came from.
 */
#include "downloads.hpp"

namespace zelko::shell {

nlohmann::json download_notice(const framework::DownloadOutcome& outcome) {
  // Only the last folder is named: /home/x/Documents/f.pdf gives Documents.
  const std::string folder = outcome.file.parent_path().filename().string();
  const std::string message =
      outcome.saved ? "Fichier « " + outcome.file_name + " » enregistré dans « " + folder + " »."
                    : "Le fichier « " + outcome.file_name + " » n'a pas pu être enregistré : " + outcome.error + ".";
  return {{"status", outcome.saved ? "saved" : "failed"},
          {"file_name", outcome.file_name},
          {"path", outcome.file.string()},
          {"message", message}};
}

void on_download(const framework::AppHandle& app, const framework::DownloadOutcome& outcome) {
  // When no window has that label any more, the notice is dropped.
  if (const auto window = app.window(outcome.window_label))
    window->send_page_event(kDownloadEvent, download_notice(outcome));
}

}  // namespace zelko::shell
