// Linked into the test build of the shell only (zelko-caisse-testable): prints what the windows do as
// "ZELKO-TEST ..." lines on the standard output, and, when asked through the environment, runs a
// script in "main" and closes it.
//   ZELKO_TEST_LOAD=URI         load URI in "main" before the script
//   ZELKO_TEST_EVAL=BODY        body of an async function run in "main" once it is shown and its page
//                               has had its load event
//   ZELKO_TEST_RESTORE_MAIN=1   un-maximize "main" and ask it for 600 × 400
//   ZELKO_TEST_CLOSE_MAIN=1     close "main" at the end, as its close button does
//   ZELKO_TEST_STALL_TICKETS=1  ticket windows never report a finished load (their handlers are blocked)
//   ZELKO_TEST_PRINT_DIALOG=1   a page's print request reports the paper GTK's dialog would offer
//                               (tenths of a millimetre) and opens no dialog

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "hooks.hpp"

// Last: Xlib's macros (None, Status, Bool...) must not reach the other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace zelko::framework::detail {
namespace {

const gint64 kStart = g_get_monotonic_time();

long long elapsed_ms() { return (g_get_monotonic_time() - kStart) / 1000; }

void say(const std::string& line) {
  std::printf("ZELKO-TEST %s\n", line.c_str());
  std::fflush(stdout);
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A window manager runs when the root window names a check window that names itself; one that died
// leaves the root naming a window that is gone.
bool window_manager_runs() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Atom check = gdk_x11_get_xatom_by_name_for_display(display, "_NET_SUPPORTING_WM_CHECK");
  const auto named = [&](Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window out = None;
    if (XGetWindowProperty(x, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
      out = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return out;
  };
  gdk_x11_display_error_trap_push(display);
  const Window child = named(DefaultRootWindow(x));
  const bool runs = child != None && named(child) == child;
  gdk_x11_display_error_trap_pop_ignored(display);
  return runs;
}

// The size the window manager gives for a request of width × height: no less than the window's minimum.
std::pair<int, int> granted_size(GdkWindow* gdk, int width, int height) {
  XSizeHints hints{};
  long supplied = 0;
  if (GDK_IS_X11_WINDOW(gdk) && XGetWMNormalHints(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &hints, &supplied) &&
      (hints.flags & PMinSize))
    return {std::max(width, hints.min_width), std::max(height, hints.min_height)};
  return {width, height};
}

// How long the window manager may take to grant a state on a loaded machine.
constexpr gint64 kSettleDeadlineMs = 30000;

struct Tracked {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowWishes wishes;
  std::pair<int, int> restore_size{0, 0};  // once main is asked to restore
  bool mapped = false;
  bool reported = false;
  bool loaded = false;
};

class ShellTestHooks;
using LabelData = std::pair<ShellTestHooks*, std::string>;
gboolean on_map(GtkWidget*, GdkEvent*, gpointer d);
gboolean on_print_dialog(WebKitWebView*, WebKitPrintOperation* operation, gpointer d);
void free_label(gpointer d, GClosure*) { delete static_cast<LabelData*>(d); }

class ShellTestHooks final : public TestHooks {
 public:
  ShellTestHooks() { test_hooks() = this; }

  void window_created(const std::string& label, GtkWindow* window, WebKitWebView* view, WindowWishes wishes) override {
    windows_[label] = Tracked{window, view, wishes};
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    say("created " + label + " visible=" + std::to_string(gtk_widget_get_visible(GTK_WIDGET(window))) +
        " t=" + std::to_string(elapsed_ms()) + " decorated=" + std::to_string(gtk_window_get_decorated(window)) +
        " taskbar=" + std::to_string(!gtk_window_get_skip_taskbar_hint(window)) +
        " focus=" + std::to_string(gtk_window_get_accept_focus(window) || gtk_window_get_focus_on_map(window)) +
        " x=" + std::to_string(x) + " y=" + std::to_string(y) +
        " offscreen=" + std::to_string(GTK_IS_OFFSCREEN_WINDOW(window)));
    if (label.rfind("ticket-", 0) == 0 && env("ZELKO_TEST_STALL_TICKETS") == "1") {
      // The *_matched helpers need a closure, function or data to match; find the handlers one by one.
      const guint signal = g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW);
      while (const gulong id =
                 g_signal_handler_find(view, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), signal, 0,
                                       nullptr, nullptr, nullptr)) {
        g_signal_handler_block(view, id);
      }
    }
    if (env("ZELKO_TEST_PRINT_DIALOG") == "1") {
      // Says what GTK's print dialog would open with, and opens none.
      g_signal_connect_data(view, "print", G_CALLBACK(on_print_dialog), new LabelData(this, label), free_label,
                            GConnectFlags(0));
    }
    auto* data = new std::pair<ShellTestHooks*, std::string>(this, label);
    g_signal_connect_data(window, "map-event", G_CALLBACK(on_map), data, free_label, GConnectFlags(0));
  }

  void before_setup() override {
    std::string labels;
    for (const auto& [label, t] : windows_) labels += (labels.empty() ? "" : ",") + label;
    say("setup windows=" + labels);
  }

  void load_finished(const std::string& label, GtkWindow*, WebKitWebView* view) override {
    if (label == "main") {
      if (const auto uri = env("ZELKO_TEST_LOAD"); !uri.empty() && !custom_loaded_) {
        custom_loaded_ = true;
        webkit_web_view_load_uri(view, uri.c_str());
        return;
      }
    }
    // WebKit reports the load finished before the page's module scripts have run: the page is ready at
    // its own load event.
    auto* data = new LabelData(this, label);
    webkit_web_view_call_async_javascript_function(
        view,
        "if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r, { once: true }));"
        // What the page could read of web storage and cookies: a ticket must see none of the app's.
        "let storage = 'none';"
        "try { if (window.localStorage) storage = String(localStorage.length); } catch (e) {}"
        "return location.href + ' storage=' + storage + ' cookies=' + document.cookie.length;",
        -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer d) {
          std::unique_ptr<LabelData> p(static_cast<LabelData*>(d));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            // The page was left before its load event: the next load reports.
            if (error) g_error_free(error);
            return;
          }
          char* href = jsc_value_to_string(value);
          p->first->page_loaded(p->second, href ? href : "");
          g_free(href);
          g_object_unref(value);
        },
        data);
  }

  void page_loaded(const std::string& label, const std::string& href) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    say("loaded " + label + " uri=" + href);
    if (label != "main") return;
    it->second.loaded = true;
    maybe_run_script();
  }

  void window_destroyed(const std::string& label) override {
    windows_.erase(label);
    say("closed " + label + " t=" + std::to_string(elapsed_ms()));
  }

 public:
  void mapped(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end() || it->second.mapped) return;
    it->second.mapped = true;
    say("mapped " + label + " t=" + std::to_string(elapsed_ms()));
    report_when_settled(label, "state", Awaited::Wishes);
  }

  enum class Awaited { Wishes, Restored };

  // Whether the window manager has granted what the window waits for.
  bool settled(const Tracked& t, Awaited awaited) const {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(t.window));
    if (!gdk) return false;
    const GdkWindowState state = gdk_window_get_state(gdk);
    const bool maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    int width = 0, height = 0;
    gtk_window_get_size(t.window, &width, &height);
    if (awaited == Awaited::Restored) return !maximized && std::pair(width, height) == t.restore_size;
    if (t.wishes.above && !(state & GDK_WINDOW_STATE_ABOVE)) return false;
    if (!t.wishes.maximized) return true;
    // Maximized comes with the state first, then the size, in separate events.
    GdkRectangle screen{};
    if (GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk))
      gdk_monitor_get_geometry(m, &screen);
    return maximized && width == screen.width;
  }

  // Reports once the window manager has settled the window's states, or what they are after a
  // generous deadline. With no window manager nothing will change them: the report comes at once.
  void report_when_settled(const std::string& label, const std::string& what, Awaited awaited) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    if (!window_manager_runs() || settled(it->second, awaited)) {
      reported(label, what);
      return;
    }
    struct Wait {
      ShellTestHooks* hooks;
      std::string label, what;
      Awaited awaited;
      gint64 start;
    };
    auto* wait = new Wait{this, label, what, awaited, g_get_monotonic_time()};
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 20,
        +[](gpointer d) -> gboolean {
          auto* w = static_cast<Wait*>(d);
          auto found = w->hooks->windows_.find(w->label);
          if (found == w->hooks->windows_.end()) return G_SOURCE_REMOVE;
          const bool late = (g_get_monotonic_time() - w->start) / 1000 >= kSettleDeadlineMs;
          if (!late && !w->hooks->settled(found->second, w->awaited)) return G_SOURCE_CONTINUE;
          w->hooks->reported(w->label, w->what);
          return G_SOURCE_REMOVE;
        },
        wait, [](gpointer d) { delete static_cast<Wait*>(d); });
  }

  void reported(const std::string& label, const std::string& what) {
    report(label, what);
    if (what == "restored") {
      restore_done_ = true;
      maybe_run_script();
    }
  }

  void report(const std::string& label, const std::string& what) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    GtkWindow* w = it->second.window;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    GdkRectangle screen{};
    if (GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk) : nullptr)
      gdk_monitor_get_geometry(m, &screen);
    int x = 0, y = 0;
    gtk_window_get_position(w, &x, &y);
    say(what + " " + label + " visible=" + std::to_string(gtk_widget_get_visible(GTK_WIDGET(w))) +
        " maximized=" + std::to_string((state & GDK_WINDOW_STATE_MAXIMIZED) != 0) +
        " above=" + std::to_string((state & GDK_WINDOW_STATE_ABOVE) != 0) + " decorated=" +
        std::to_string(gtk_window_get_decorated(w)) + " resizable=" + std::to_string(gtk_window_get_resizable(w)) +
        " width=" + std::to_string(width) + " height=" + std::to_string(height) + " x=" + std::to_string(x) +
        " y=" + std::to_string(y) + " screen=" + std::to_string(screen.width) + "x" + std::to_string(screen.height) +
        " t=" + std::to_string(elapsed_ms()));
    if (what == "state") {
      it->second.reported = true;
      if (label == "main" && env("ZELKO_TEST_RESTORE_MAIN") == "1") {
        gtk_window_unmaximize(w);
        gtk_window_resize(w, 600, 400);
        it->second.restore_size = gdk ? granted_size(gdk, 600, 400) : std::pair(600, 400);
        report_when_settled(label, "restored", Awaited::Restored);
        return;
      }
      if (label == "main") maybe_run_script();
    }
  }

  void maybe_run_script() {
    auto it = windows_.find("main");
    if (it == windows_.end() || script_started_) return;
    if (!it->second.loaded || !it->second.reported) return;
    if (env("ZELKO_TEST_RESTORE_MAIN") == "1" && !restore_done_) return;
    script_started_ = true;
    const auto body = env("ZELKO_TEST_EVAL");
    if (body.empty()) {
      finish();
      return;
    }
    webkit_web_view_call_async_javascript_function(
        it->second.view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer d) {
          auto* self = static_cast<ShellTestHooks*>(d);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            say(std::string("eval-error ") + (error ? error->message : "?"));
            if (error) g_error_free(error);
          } else {
            char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            say(std::string("eval ") + (json ? json : "null"));
            g_free(json);
            g_object_unref(value);
          }
          self->finish();
        },
        this);
  }

  void finish() {
    if (env("ZELKO_TEST_CLOSE_MAIN") != "1") return;
    auto it = windows_.find("main");
    if (it != windows_.end()) gtk_window_close(it->second.window);
  }

  std::map<std::string, Tracked> windows_;
  bool custom_loaded_ = false;
  bool script_started_ = false;
  bool restore_done_ = false;
};

gboolean on_map(GtkWidget*, GdkEvent*, gpointer d) {
  auto* p = static_cast<LabelData*>(d);
  p->first->mapped(p->second);
  return FALSE;
}

gboolean on_print_dialog(WebKitWebView*, WebKitPrintOperation* operation, gpointer d) {
  auto* p = static_cast<LabelData*>(d);
  GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation);
  const auto mm = [](double v) { return std::to_string(static_cast<long>(std::lround(v * 10))); };
  say("print-dialog " + p->second + " width=" + mm(gtk_page_setup_get_paper_width(setup, GTK_UNIT_MM)) +
      " height=" + mm(gtk_page_setup_get_paper_height(setup, GTK_UNIT_MM)) + " margins=" +
      mm(gtk_page_setup_get_top_margin(setup, GTK_UNIT_MM) + gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_MM) +
         gtk_page_setup_get_left_margin(setup, GTK_UNIT_MM) + gtk_page_setup_get_right_margin(setup, GTK_UNIT_MM)));
  return TRUE;
}

ShellTestHooks instance;

}  // namespace
}  // namespace zelko::framework::detail
