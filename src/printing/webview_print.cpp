// WebKitGTK's print operation for the ticket window: the only file of the printing module that sees
// GTK and WebKit types.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ticket_window.hpp"

namespace zelko::printing {

namespace {

constexpr double kCssPxPerInch = 96.0;
constexpr double kFitSlackMm = 1.0;

// Fits a text ticket's font to its room from the measured advance of the font, checks that the widest
// line fits, and answers the content's height in CSS pixels. Run as a script of ours: the page's own
// scripts are off.
constexpr const char* kMeasureScript = R"JS((() => {
  const mm = 96 / 25.4;
  const pre = document.getElementById('ticket');
  if (pre && pre.dataset.room) {
    const room = Number(pre.dataset.room) * mm;
    const columns = Math.max(1, Number(pre.dataset.columns) || 1);
    const probe = document.createElement('span');
    probe.textContent = 'M'.repeat(100);
    pre.appendChild(probe);
    const size = parseFloat(getComputedStyle(pre).fontSize);
    const advance = probe.getBoundingClientRect().width / 100 / size;
    probe.remove();
    let fitted = advance > 0 ? room / (columns * advance) : size;
    pre.style.fontSize = fitted + 'px';
    for (let i = 0; i < 60 && pre.getBoundingClientRect().width > room; i++) {
      fitted *= 0.99;
      pre.style.fontSize = fitted + 'px';
    }
  }
  return Math.ceil(Math.max(document.body.getBoundingClientRect().height, document.body.scrollHeight, 0));
})())JS";

struct PrintRun {
  PrintReply::Sender reply;
  std::shared_ptr<void> hold;  // the window stays until WebKit is done with its view
  std::optional<std::string> failure;
  bool done = false;
};

struct MeasureRun {
  WebKitWebView* view;  // referenced for the length of the measure
  PrintRequest page;
  std::string printer;
  PrintReply::Sender reply;
  std::shared_ptr<void> hold;
};

std::string gerror_text(const GError* error) {
  return std::string(kPrintFailed) + (error && error->message ? error->message : "échec sans description") + " (" +
         (error ? g_quark_to_string(error->domain) : "?") + " " + std::to_string(error ? error->code : 0) + ")";
}

void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* run = static_cast<PrintRun*>(data);
  if (run->failure || run->done) return;
  if (error && error->domain == WEBKIT_PRINT_ERROR && error->code == WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND) {
    run->failure = kPrinterNotFound;
  } else {
    run->failure = gerror_text(error);
  }
}

void on_finished(WebKitPrintOperation* operation, gpointer data) {
  auto* run = static_cast<PrintRun*>(data);
  if (run->done) return;
  run->done = true;
  // A result that nobody waits for any more (the job gave up) is dropped by the send.
  run->reply.send(run->failure);
  run->reply.reset();
  // Let go of the operation once its own signal emission is over; the window (and so the view)
  // may go after it.
  struct Release {
    WebKitPrintOperation* operation;
    std::shared_ptr<void> hold;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer d) -> gboolean {
        auto* r = static_cast<Release*>(d);
        g_object_unref(r->operation);
        return G_SOURCE_REMOVE;
      },
      new Release{operation, std::move(run->hold)}, [](gpointer d) { delete static_cast<Release*>(d); });
}

void print_at(WebKitWebView* view, double width_in, double height_in, const std::string& printer,
              PrintReply::Sender reply, std::shared_ptr<void> hold) {
  webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(view), FALSE);

  GtkPaperSize* paper = gtk_paper_size_new_custom("zelko-ticket", "Ticket", width_in, height_in, GTK_UNIT_INCH);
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
  // WebKit shrinks what it laid out to the paper's width; laid out at exactly the paper's width in
  // CSS pixels (the page's body is), that is 0.75 point per CSS pixel: 1:1. No scale on top of it.
  gtk_print_settings_set_scale(settings, 100.0);

  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_page_setup(operation, setup);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  g_object_unref(setup);
  gtk_paper_size_free(paper);

  auto* run = new PrintRun{std::move(reply), std::move(hold), std::nullopt, false};
  g_signal_connect_data(operation, "failed", G_CALLBACK(on_failed), run, nullptr, GConnectFlags(0));
  g_signal_connect_data(
      operation, "finished", G_CALLBACK(on_finished), run,
      [](gpointer d, GClosure*) { delete static_cast<PrintRun*>(d); }, GConnectFlags(0));
  // Held until "finished"; the print itself goes on in WebKit without a dialog.
  webkit_print_operation_print(operation);
}

void on_measured(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<MeasureRun> m(static_cast<MeasureRun*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  double height_px = 0;
  const bool measured = value != nullptr;
  if (value) {
    if (jsc_value_is_number(value)) height_px = jsc_value_to_double(value);
    g_object_unref(value);
  }
  // The window went, or is going, while the page was measured: nothing to print; the job has
  // stopped waiting. A window destroyed with the app ends its pending measure from inside its own
  // destruction, still in place: printing that view then crashes in WebKit.
  auto* widget = GTK_WIDGET(m->view);
  const bool gone = !gtk_widget_get_parent(widget) || gtk_widget_in_destruction(widget) ||
                    gtk_widget_in_destruction(gtk_widget_get_toplevel(widget));
  // A page that could not be measured is in no state to print.
  if (!gone && !measured) m->reply.send(std::optional<std::string>(gerror_text(error)));
  if (error) g_error_free(error);
  if (gone || !measured) {
    g_object_unref(m->view);
    return;
  }
  double height_in = m->page.height_in;
  if (height_px > 0) {
    const double content_in = height_px / kCssPxPerInch;
    // A page exactly as high as its content may still spill a pixel onto a second page.
    height_in = m->page.text ? content_in + TEXT_EXTRA_HEIGHT_MM / MM_PER_INCH
                             : std::max(height_in, content_in + kFitSlackMm / MM_PER_INCH);
    height_in = hold_in(height_in, TICKET_HEIGHT_MM_MIN / MM_PER_INCH, TICKET_HEIGHT_MM_MAX / MM_PER_INCH);
  }
  print_at(m->view, m->page.width_in, height_in, m->printer, std::move(m->reply), std::move(m->hold));
  g_object_unref(m->view);
}

}  // namespace

void start_webview_print(void* web_view, const PrintRequest& page, const std::string& printer, PrintReply::Sender reply,
                         std::shared_ptr<void> hold) {
  auto* view = WEBKIT_WEB_VIEW(web_view);
  auto* m = new MeasureRun{WEBKIT_WEB_VIEW(g_object_ref(view)), page, printer, std::move(reply), std::move(hold)};
  webkit_web_view_evaluate_javascript(view, kMeasureScript, -1, nullptr, nullptr, nullptr, on_measured, m);
}

}  // namespace zelko::printing
