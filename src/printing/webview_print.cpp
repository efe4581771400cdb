// WebKitGTK's print operation for the ticket window: the only file of the printing module that sees
// GTK and WebKit types.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "ticket_window.hpp"

namespace zelko::printing {

namespace {

struct PrintRun {
  PrintReply::Sender reply;
  std::optional<std::string> failure;
};

std::string gerror_text(const GError* error) {
  return std::string(kPrintFailed) + (error && error->message ? error->message : "échec sans description") + " (" +
         (error ? g_quark_to_string(error->domain) : "?") + " " + std::to_string(error ? error->code : 0) + ")";
}

void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* run = static_cast<PrintRun*>(data);
  if (run->failure) return;
  if (error && error->domain == WEBKIT_PRINT_ERROR && error->code == WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND) {
    run->failure = kPrinterNotFound;
  } else {
    run->failure = gerror_text(error);
  }
}

void on_finished(WebKitPrintOperation* operation, gpointer data) {
  auto* run = static_cast<PrintRun*>(data);
  // A result that nobody waits for any more (the job gave up) is dropped by the send.
  run->reply.send(run->failure);
  run->reply.reset();
  // Let go of the operation once its own signal emission is over.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer op) -> gboolean {
        g_object_unref(op);
        return G_SOURCE_REMOVE;
      },
      operation, nullptr);
}

}  // namespace

void start_webview_print(void* web_view, const PrintRequest& page, const std::string& printer,
                         PrintReply::Sender reply) {
  auto* view = WEBKIT_WEB_VIEW(web_view);
  webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(view), FALSE);

  GtkPaperSize* paper =
      gtk_paper_size_new_custom("zelko-ticket", "Ticket", page.width_in, page.height_in, GTK_UNIT_INCH);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_INCH);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_INCH);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_INCH);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_INCH);

  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, printer.c_str());
  gtk_print_settings_set_orientation(settings, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_print_settings_set_paper_size(settings, paper);
  gtk_print_settings_set_n_copies(settings, 1);

  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_page_setup(operation, setup);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  g_object_unref(setup);
  gtk_paper_size_free(paper);

  auto* run = new PrintRun{std::move(reply), std::nullopt};
  g_signal_connect_data(operation, "failed", G_CALLBACK(on_failed), run, nullptr, GConnectFlags(0));
  g_signal_connect_data(operation, "finished", G_CALLBACK(on_finished), run,
                        [](gpointer d, GClosure*) { delete static_cast<PrintRun*>(d); }, GConnectFlags(0));
  // Held until "finished"; the print itself goes on in WebKit without a dialog.
  webkit_print_operation_print(operation);
}

}  // namespace zelko::printing
