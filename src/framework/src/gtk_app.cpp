// The GTK3 + WebKitGTK side of the framework: main loop, windows, web views, the zelko:// asset
// protocol and the bridge. Everything here runs on the main thread; other threads come in through
// post_window_op and post_exit.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/random.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <map>
#include <stdexcept>
#include <utility>

#include "core.hpp"
#include "gtk_compat.hpp"
#include "hooks.hpp"
#include "zelko/framework/downloads.hpp"
#include "zelko/framework/folders.hpp"
#include "zelko/framework/process.hpp"

namespace zelko::framework {

namespace detail {
TestHooks*& test_hooks() {
  static TestHooks* hooks = nullptr;
  return hooks;
}
}  // namespace detail

namespace {

// The bridge script and the signal detail in create_window spell this name out again; all three
// must agree or no message reaches on_bridge_message.
constexpr const char* kBridgeHandler = "zelkoBridge";
constexpr const char* kRefused = "Appel refusé : cette page n'a pas accès aux commandes du bureau.";

// Owns one reference to a GObject: it adopts the pointer without adding a reference and drops it
// at the end. Setting ptr directly releases no old value, so assign it only while it is null.
template <class T>
struct GObjectPtr {
  T* ptr = nullptr;
  GObjectPtr() = default;
  explicit GObjectPtr(T* p) : ptr(p) {}
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() {
    if (ptr) g_object_unref(ptr);
  }
  T* get() const { return ptr; }
};

// Both pointers are borrowed: GTK owns the window and the window holds the view. The entry leaves
// Gui::windows when the window is destroyed.
struct GuiWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool offscreen = false;
};

}  // namespace

// State of the display side, used on the main thread, which is why the map of windows has no lock.
// The functions open to other threads test AppCore::gui for null and post a job.
struct Gui {
  // Weak, since this object is never freed and a shared pointer would keep the core alive to the
  // end of the process.
  std::weak_ptr<AppCore> core;
  GMainLoop* loop = nullptr;
  GObjectPtr<WebKitWebContext> web_context;
  GObjectPtr<WebKitWebContext> isolated_context;  // made with the first isolated window
  std::string bridge_token;
  std::string bridge_script;
  std::map<std::string, GuiWindow> windows;
  // Responses read straight from these strings while WebKit streams them, so an entry must not be
  // changed or erased once it is in.
  std::map<std::string, std::string> decompressed;  // asset cache
  bool exiting = false;
  int exit_code = 0;
};

namespace {

// Runs `job` on the main loop. The closure owns the job and frees it through its destroy notify.
bool post_to_main(std::function<void()> job) {
  auto* boxed = new std::function<void()>(std::move(job));
  // On a thread that owns the default main context the job runs before this call returns; from
  // another thread it is queued. Callers must not count on it running later.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  // True means handed over, not carried out: the window jobs look their window up when they run
  // and do nothing if it is gone.
  return true;
}

// Sixteen random bytes become 32 hexadecimal digits, high half first: byte 0xa7 gives "a7". The
// result needs no escaping when it is pasted into the bridge script.
std::string random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop goes on from where it stopped.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) throw std::runtime_error("aucune source d'aléa");
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

// Gives the page an invoke function that posts {token, command, args} and settles its promise from
// send_reply's {ok, value} or {ok, error}. Starting from Promise.resolve() turns an exception
// while posting into a rejection too. The token is inserted unescaped, so it must hold no quote or
// backslash.
std::string make_bridge_script(const std::string& token) {
  // Defined only in the top frame of a page of our own origin; the token, kept in this closure, is
  // what the native side checks, so a frame of another origin cannot post commands itself.
  return R"JS((() => {
  if (window.top !== window || location.origin !== "zelko://app") return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zelkoBridge;
  if (!handler) return;
  const token = ")JS" +
         token + R"JS(";
  const invoke = (command, args) =>
    Promise.resolve()
      .then(() => handler.postMessage({ token, command: String(command), args: args === undefined ? {} : args }))
      .then((reply) => (reply && reply.ok ? reply.value : Promise.reject(reply ? reply.error : "Réponse invalide de l'application.")));
  Object.defineProperty(window, "__ZELKO_BRIDGE__", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();)JS";
}

bool is_app_uri(const char* uri) {
  if (!uri) return false;
  const std::string_view u(uri);
  const std::string_view origin = kAppOrigin;
  return u.substr(0, origin.size()) == origin && (u.size() == origin.size() || u[origin.size()] == '/');
}

void emit(const std::shared_ptr<AppCore>& core, RunEvent event) {
  if (core->on_event) core->on_event(AppHandle(core), event);
}

// Acts once: the first caller's code is kept and later calls return at the flag. The flag must be
// set before the windows go, because destroying them leads through on_window_destroy back to this
// function.
void request_exit(const std::shared_ptr<AppCore>& core, int code) {
  Gui* gui = core->gui;
  if (!gui || gui->exiting) return;
  gui->exiting = true;
  gui->exit_code = code;
  emit(core, {RunEventKind::exit_requested, code});
  // Destroying a window erases its map entry through forget_window, so the pointers are copied out
  // first; walking the map itself would step on freed nodes.
  std::vector<GtkWindow*> open;
  for (auto& [label, w] : gui->windows) open.push_back(w.window);
  for (GtkWindow* w : open) gtk_widget_destroy(GTK_WIDGET(w));
  g_main_loop_quit(gui->loop);
}

// --- asset protocol -------------------------------------------------------------------------------

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(g_quark_from_static_string("zelko-assets"), 404, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Serves a page's request from the embedded assets: address check, lookup, decompression on first
// use, then the response. Each refusal goes through finish_with_error, as a request left
// unanswered would keep the page waiting.
void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* gui = static_cast<Gui*>(data);
  auto core = gui->core.lock();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!core || !is_app_uri(uri)) {
    finish_with_error(request, std::string("Adresse inconnue : ") + (uri ? uri : ""));
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const Asset* asset = resolve_asset(core->context.assets, path ? path : "");
  if (!asset) {
    finish_with_error(request, std::string("Ressource introuvable : ") + (path ? path : ""));
    return;
  }
  // Cached under the asset's own key, not the requested path, so paths that resolve to one asset
  // share one decompressed copy.
  auto cached = gui->decompressed.find(std::string(asset->key));
  if (cached == gui->decompressed.end()) {
    auto bytes = decompress_asset(*asset);
    if (!bytes) {
      finish_with_error(request, "Ressource illisible : " + std::string(asset->key));
      return;
    }
    cached = gui->decompressed.emplace(std::string(asset->key), std::move(*bytes)).first;
  }
  // std::map keeps its nodes in place when others are added, so this reference and the bytes made
  // from it survive later insertions.
  const std::string& body = cached->second;
  GBytes* bytes = g_bytes_new_static(body.data(), body.size());  // the cache outlives the request
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  const std::string type = media_type_for(asset->key, body);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // Without headers of its own the page's fetch sees no media type; the response takes ownership.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Content-Length", std::to_string(body.size()).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// --- bridge ---------------------------------------------------------------------------------------

struct BridgeClosure {
  std::weak_ptr<AppCore> core;
  std::string label;
  WebKitWebView* view;  // not owned: the closure dies with the view's content manager
};

// Holds a reference to the reply and one to the JavaScript context until the answer is ready,
// perhaps long after the message handler returned. send_reply gives both back and deletes the
// object, so it must run exactly once for each.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// On success the payload is JSON text, on failure a plain message: true with "3" becomes
// {"ok":true,"value":3}, false with "x" becomes {"error":"x","ok":false}. The bridge script
// resolves or rejects by ok.
void send_reply(PendingReply* pending, bool ok, const std::string& payload) {
  nlohmann::json wrapped = {{"ok", ok}};
  if (ok) {
    wrapped["value"] = nlohmann::json::parse(payload, nullptr, false);
  } else {
    wrapped["error"] = payload;
  }
  // Bytes that are not valid UTF-8 are replaced; the default handling would throw.
  const std::string text = wrapped.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (JSCValue* value = jsc_value_new_from_json(pending->context, text.c_str())) {
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, "Réponse illisible de l'application.");
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
}

// Returns TRUE on every path, which tells WebKit the reply is dealt with, now or later. A page
// that has moved to another address is refused even with the right token.
gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* closure = static_cast<BridgeClosure*>(data);
  auto core = closure->core.lock();
  // The page's origin before anything else.
  if (!core || !is_app_uri(webkit_web_view_get_uri(closure->view))) {
    webkit_script_message_reply_return_error_message(reply, kRefused);
    return TRUE;
  }
  char* json_text = jsc_value_to_json(value, 0);
  // Missing or malformed text comes out as a value that is no object, so the next test refuses it
  // without an exception.
  nlohmann::json message = nlohmann::json::parse(json_text ? json_text : "", nullptr, false);
  g_free(json_text);
  // The order matters: contains comes before each lookup and is_string before each get, since a
  // lookup adds a missing key and get throws on another type.
  if (!message.is_object() || !message.contains("token") || !message["token"].is_string() ||
      message["token"].get<std::string>() != core->gui->bridge_token || !message.contains("command") ||
      !message["command"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, kRefused);
    return TRUE;
  }

  // WebKit only lends the reply and the value for this call, so references are taken for an answer
  // that may come later.
  auto* pending =
      new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  Responder responder([pending](bool ok, const std::string& payload) {
    // Replies may come from any thread; WebKit is answered on the main thread.
    post_to_main([pending, ok, payload] { send_reply(pending, ok, payload); });
  });
  // A message without args reaches the handler with an empty object. The label is the one fixed
  // when the window was made, not something the page says.
  Invocation invocation{message["command"].get<std::string>(),
                        message.contains("args") ? message["args"] : nlohmann::json::object(), closure->label,
                        std::move(responder), AppHandle(core)};
  dispatch_invocation(core->handler, invocation);
  return TRUE;
}

// --- page events ----------------------------------------------------------------------------------

void dispatch_page_event(WebKitWebView* view, const std::string& name, const nlohmann::json& detail) {
  // The page may have been left for another origin since the event was posted.
  if (!is_app_uri(webkit_web_view_get_uri(view))) return;
  // ASCII-only JSON is a valid JavaScript literal (no raw U+2028 or U+2029).
  const auto literal = [](const nlohmann::json& v) {
    return v.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  // With name sale and detail {"n":1} this gives window.dispatchEvent(new CustomEvent("sale", {
  // detail: {"n":1} })); the dump supplies quotes and escapes, so a quote inside either value does
  // not end the literal.
  const std::string script =
      "window.dispatchEvent(new CustomEvent(" + literal(name) + ", { detail: " + literal(detail) + " }));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// --- downloads ------------------------------------------------------------------------------------

struct DownloadClosure {
  // One closure serves the handlers of one download: decide-destination reserves the file, failed
  // notes the error, finished reports the outcome. WebKit emits finished after a failure too, so
  // cleaning up belongs there.
  std::weak_ptr<AppCore> core;
  DownloadOutcome outcome;
  bool reserved = false;  // the empty file we created to hold the name
  bool failed = false;
};

// An empty label means no registered window holds this view, for instance when it was closed while
// the download went on.
std::string label_of_view(Gui* gui, WebKitWebView* view) {
  for (const auto& [label, w] : gui->windows)
    if (w.view == view) return label;
  return {};
}

gboolean on_download_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* closure = static_cast<DownloadClosure*>(data);
  // The page chooses a name, never a folder.
  closure->outcome.file_name = safe_download_name(suggested ? suggested : "");
  std::error_code ec;
  const auto folder = download_folder();
  const auto path = folder ? reserve_download(*folder, closure->outcome.file_name, ec) : std::nullopt;
  if (!path) {
    // The outcome still names the file that could not be made, for the callback to report; without
    // a folder the path stays empty.
    closure->outcome.file = folder ? *folder / closure->outcome.file_name : std::filesystem::path();
    closure->outcome.error = folder ? system_error_text(ec) : "aucun dossier de téléchargement (HOME n'est pas défini)";
    closure->failed = true;
    // Cancelling makes WebKit emit failed with a message of its own; the flag is already set, so
    // on_download_failed leaves the real reason in place.
    webkit_download_cancel(download);
    return TRUE;
  }
  closure->reserved = true;
  closure->outcome.file = *path;
  // Read back from the reserved path, so the outcome gives the name on disk and not the one asked
  // for.
  closure->outcome.file_name = path->filename().string();
  // The file is the one we just created, empty: WebKit may replace it.
  webkit_download_set_allow_overwrite(download, TRUE);
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* closure = static_cast<DownloadClosure*>(data);
  if (!closure->failed) {
    closure->failed = true;
    closure->outcome.error = error && error->message ? error->message : "raison inconnue";
  }
}

void on_download_finished(WebKitDownload* download, gpointer data) {
  auto* closure = static_cast<DownloadClosure*>(data);
  // Reached after a failure as well, so the flag decides and not the signal.
  closure->outcome.saved = !closure->failed;
  if (closure->failed && closure->reserved) {
    // Only our own empty placeholder goes; whatever else is there stays.
    std::error_code ec;
    // On error file_size returns the largest possible value, not 0, so a file that cannot be
    // measured is left alone, as is one with bytes in it.
    if (std::filesystem::is_regular_file(closure->outcome.file, ec) &&
        std::filesystem::file_size(closure->outcome.file, ec) == 0)
      std::filesystem::remove(closure->outcome.file, ec);
  }
  auto core = closure->core.lock();
  if (core && core->gui) {
    if (WebKitWebView* view = webkit_download_get_web_view(download))
      closure->outcome.window_label = label_of_view(core->gui, view);
    if (core->on_download) core->on_download(AppHandle(core), closure->outcome);
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* gui = static_cast<Gui*>(data);
  auto* closure = new DownloadClosure{gui->core, {}, false, false};
  // The closure goes with the download's last handler.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_decide_destination), closure);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), closure);
  // The two handlers above carry no destroy notify: freeing there as well would delete the closure
  // twice.
  g_signal_connect_data(
      download, "finished", G_CALLBACK(on_download_finished), closure,
      [](gpointer d, GClosure*) { delete static_cast<DownloadClosure*>(d); }, GConnectFlags(0));
}

// --- windows --------------------------------------------------------------------------------------

void forget_window(const std::shared_ptr<AppCore>& core, const std::string& label) {
  {
    // The lock covers the list of labels only; the map of windows belongs to the main thread.
    std::lock_guard lock(core->windows_mutex);
    std::erase(core->window_labels, label);
  }
  core->gui->windows.erase(label);
  if (auto* hooks = detail::test_hooks()) hooks->window_destroyed(label);
}

struct WindowClosure {
  std::weak_ptr<AppCore> core;
  std::string label;
};

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* closure = static_cast<WindowClosure*>(data);
  auto core = closure->core.lock();
  if (!core || !core->gui) return;
  forget_window(core, closure->label);
  // Off-screen windows (a ticket whose print WebKit has not finished) keep no application open.
  const auto& left = core->gui->windows;
  // none_of is true for an empty map, so closing the last window exits with 0. With an ordinary
  // window and an off-screen one open, closing the ordinary one exits too; a hidden ordinary
  // window still counts as open.
  if (std::none_of(left.begin(), left.end(), [](const auto& w) { return !w.second.offscreen; })) request_exit(core, 0);
}

struct ViewClosure {
  std::weak_ptr<AppCore> core;
  std::string label;
  std::function<void(PageLoadEvent)> on_page_load;  // goes with the view
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* closure = static_cast<ViewClosure*>(data);
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  if (closure->on_page_load) {
    closure->on_page_load(event == WEBKIT_LOAD_STARTED ? PageLoadEvent::started : PageLoadEvent::finished);
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto core = closure->core.lock();
  if (!core || !core->gui) return;
  // Looked up after the callback has run, because the callback is free to close the window.
  const auto it = core->gui->windows.find(closure->label);
  if (it == core->gui->windows.end()) return;
  if (auto* hooks = detail::test_hooks()) hooks->load_finished(closure->label, it->second.window, view);
}

// --- print dialogs ----------------------------------------------------------------------------------
// GTK's print dialog knows nothing of a page's @page size: it offers the printer's default paper. A
// page's print request is taken in two steps: the first is answered at once (the page goes on) while
// a script of ours reads the @page size of the frame that asked (the focused one) and lays that
// document out at its paper's width (which makes the print 1:1); then the frame is asked to print
// again, and this time the dialog opens with that paper and no margins.

constexpr const char* kPrintPageKey = "zelko-print-page";

// When no usable size was found, sized stays false and the object is stored all the same: its
// presence is what lets the second request through.
struct PrintPage {
  bool sized = false;
  double width_mm = 0;
  double height_mm = 0;
};

// Takes the first @page rule whose size is two lengths in millimetres: "80mm 200mm" returns
// {"width":80,"height":200}, while "A4" or a single length is passed over. Style sheets that
// cannot be read are skipped. When nothing fits, or the frame's document is out of reach, the
// answer is {} and the layout stays as it was.
constexpr const char* kFindPageScript = R"JS((() => {
  const active = document.activeElement;
  let doc = document;
  if (active && active.tagName === 'IFRAME') {
    try { doc = active.contentDocument || null; } catch (e) { doc = null; }
  }
  if (!doc) return '{}';
  for (const sheet of Array.from(doc.styleSheets)) {
    let rules = [];
    try { rules = Array.from(sheet.cssRules); } catch (e) { continue; }
    for (const rule of rules) {
      if (rule.type !== CSSRule.PAGE_RULE) continue;
      const mm = rule.style.getPropertyValue('size').trim().split(/\s+/).map((p) => /^([0-9.]+)mm$/.exec(p));
      if (mm.length !== 2 || !mm[0] || !mm[1]) continue;
      const width = Number(mm[0][1]), height = Number(mm[1][1]);
      if (!(width > 0 && height > 0)) continue;
      doc.documentElement.style.width = width + 'mm';
      return JSON.stringify({ width, height });
    }
  }
  return '{}';
})())JS";

// Picks the frame by the same test on activeElement as the script before it, so the frame measured
// is the one printed as long as the focus has not moved.
constexpr const char* kPrintAgainScript = R"JS((() => {
  const active = document.activeElement;
  const target = active && active.tagName === 'IFRAME' && active.contentWindow ? active.contentWindow : window;
  target.print();
})())JS";

// Stores the script's answer on the view and sets off the second print request. The reference
// taken in on_print_requested keeps the view alive until here and is dropped on both ways out.
void on_print_page_found(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  if (!value) {
    if (error) g_error_free(error);
    g_object_unref(view);
    return;  // the page went meanwhile
  }
  auto* page = new PrintPage;
  char* text = jsc_value_to_string(value);
  const auto found = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  g_object_unref(value);
  if (found.is_object() && found.contains("width") && found.contains("height")) {
    page->sized = true;
    page->width_mm = found.value("width", 0.0);
    page->height_mm = found.value("height", 0.0);
  }
  // Must come before the script below: the print it triggers reads this entry, and without it
  // would start the first step over again, without end.
  g_object_set_data_full(G_OBJECT(view), kPrintPageKey, page, [](gpointer d) { delete static_cast<PrintPage*>(d); });
  webkit_web_view_evaluate_javascript(view, kPrintAgainScript, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_object_unref(view);
}

// TRUE takes the request over and no dialog opens; FALSE lets WebKit go on with whatever was set
// on the operation.
gboolean on_print_requested(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  auto* page = static_cast<PrintPage*>(g_object_get_data(G_OBJECT(view), kPrintPageKey));
  if (!page) {
    webkit_web_view_evaluate_javascript(view, kFindPageScript, -1, nullptr, nullptr, nullptr, on_print_page_found,
                                        g_object_ref(view));
    return TRUE;
  }
  if (page->sized) {
    GtkPaperSize* paper =
        gtk_paper_size_new_custom("zelko-page", "Ticket", page->width_mm, page->height_mm, GTK_UNIT_MM);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                     gtk_page_setup_set_right_margin})
      set(setup, 0, GTK_UNIT_MM);
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_paper_size(settings, paper);
    gtk_print_settings_set_orientation(settings, GTK_PAGE_ORIENTATION_PORTRAIT);
    // In percent: with the document laid out at the paper's width, 100 keeps a millimetre of page
    // a millimetre on paper.
    gtk_print_settings_set_scale(settings, 100.0);
    webkit_print_operation_set_page_setup(operation, setup);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    g_object_unref(setup);
    gtk_paper_size_free(paper);
  }
  // Clearing the entry frees page, which must not be used after this, and makes the next print
  // read the size afresh.
  g_object_set_data(G_OBJECT(view), kPrintPageKey, nullptr);
  return FALSE;  // WebKit's own handler opens the dialog for the frame that asked
}

// Builds, registers, shows and loads one window, on the main thread. An empty result means
// success, otherwise the text is the reason. The tests come before the first GTK object is made,
// so a refusal leaves nothing to clean up.
std::optional<std::string> create_window(const std::shared_ptr<AppCore>& core, const WindowConfig& config) {
  Gui* gui = core->gui;
  const std::string page = config.page.empty() ? "index.html" : config.page;
  // Assets are looked up with a leading slash: index.html is sought as /index.html. A window given
  // its document as text needs no page and skips the test.
  if (config.document.empty() && !find_asset(core->context.assets, page.front() == '/' ? page : "/" + page)) {
    return "la page « " + page + " » n'est pas embarquée";
  }
  if (gui->exiting) return std::string("l'application se ferme");
  // Posted operations find their window by label, so two windows cannot share one.
  if (gui->windows.contains(config.label)) return "une fenêtre « " + config.label + " » existe déjà";

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const auto add_script = [content](const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  // The script gives up if the handler is absent when the page starts, so both are put in place
  // before anything is loaded.
  if (config.bridge) {
    add_script(gui->bridge_script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, nullptr);
  }
  if (!config.init_script.empty()) add_script(config.init_script);

  if (config.isolated && !gui->isolated_context.get()) {
    // No website data manager on our folders: nothing it stores outlives it, and it sees nothing of the
    // app's storage, cookies or caches; no zelko:// scheme is registered on it.
    gui->isolated_context.ptr = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(gui->isolated_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  }
  WebKitWebContext* web_context = config.isolated ? gui->isolated_context.get() : gui->web_context.get();
  // The context and the content manager can only be set while the view is being constructed, hence
  // g_object_new with properties.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  g_object_unref(content);  // the view holds it
  compat::configure_settings(view);
  if (!config.page_scripts) compat::forbid_page_scripts(view);

  if (config.bridge) {
    auto* bridge = new BridgeClosure{core, config.label, view};
    g_signal_connect_data(
        content, "script-message-with-reply-received::zelkoBridge", G_CALLBACK(on_bridge_message), bridge,
        [](gpointer d, GClosure*) { delete static_cast<BridgeClosure*>(d); }, GConnectFlags(0));
  }

  // An off-screen window is drawn into memory only: no window manager ever sees it.
  GtkWindow* window = GTK_WINDOW(config.offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config.title.c_str());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (config.resizable) {
    gtk_window_set_default_size(window, config.size.width, config.size.height);
  } else {
    compat::set_fixed_size(window, GTK_WIDGET(view), config.size.width, config.size.height);
  }
  // GTK reads only the fields named in mask, so a window with just a minimum leaves the zeroes of
  // the maximum unused.
  if (config.min_size || config.max_size) {
    GdkGeometry hints{};
    int mask = 0;
    if (config.min_size) {
      hints.min_width = config.min_size->width;
      hints.min_height = config.min_size->height;
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_size) {
      hints.max_width = config.max_size->width;
      hints.max_height = config.max_size->height;
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
  }
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.maximized) gtk_window_maximize(window);
  // Without focus, the window does not take the keyboard when it appears nor accept it later, and
  // the view refuses it too.
  gtk_window_set_focus_on_map(window, config.focus);
  gtk_window_set_accept_focus(window, config.focus);
  if (!config.focus) gtk_widget_set_can_focus(GTK_WIDGET(view), FALSE);
  if (config.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
  }
  if (config.position) gtk_window_move(window, config.position->x, config.position->y);

  g_signal_connect_data(
      window, "destroy", G_CALLBACK(on_window_destroy), new WindowClosure{core, config.label},
      [](gpointer d, GClosure*) { delete static_cast<WindowClosure*>(d); }, GConnectFlags(0));
  // Isolated windows keep WebKit's own print handling, without the two steps above.
  if (!config.isolated) g_signal_connect(view, "print", G_CALLBACK(on_print_requested), nullptr);
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(on_load_changed), new ViewClosure{core, config.label, config.on_page_load},
      [](gpointer d, GClosure*) { delete static_cast<ViewClosure*>(d); }, GConnectFlags(0));

  // Registered before the window is shown and loaded, because on_load_changed and the download
  // handlers look it up here.
  gui->windows[config.label] = GuiWindow{config.label, window, view, config.offscreen};
  {
    std::lock_guard lock(core->windows_mutex);
    core->window_labels.push_back(config.label);
  }

  gtk_widget_show(GTK_WIDGET(view));
  if (config.visible) gtk_widget_show(GTK_WIDGET(window));
  if (auto* hooks = detail::test_hooks())
    hooks->window_created(config.label, window, view, {config.maximized, config.always_on_top});

  if (!config.document.empty()) {
    // Without a base address the document counts as about:blank, so is_app_uri refuses its bridge
    // messages and page events are not sent to it.
    webkit_web_view_load_html(view, config.document.c_str(), nullptr);
    return std::nullopt;
  }
  // The slash is put in once: index.html and /index.html both give the origin followed by
  // /index.html.
  const std::string uri = std::string(kAppOrigin) + "/" + (page.front() == '/' ? page.substr(1) : page);
  webkit_web_view_load_uri(view, uri.c_str());
  return std::nullopt;
}

// Runs once, from inside the loop. The set-up hook may itself create windows or ask for an exit;
// after an exit request create_window turns down the windows that follow.
gboolean on_ready(gpointer data) {
  auto core = static_cast<std::weak_ptr<AppCore>*>(data)->lock();
  if (!core) return G_SOURCE_REMOVE;
  // The set-up hook first: what it starts (the local server) runs while the web views are made.
  if (auto* hooks = detail::test_hooks()) hooks->before_setup();
  if (core->setup) core->setup(AppHandle(core));
  for (const auto& config : core->context.windows) {
    if (!config.create_at_start) continue;
    // A window that fails is reported on stderr and the others are still made.
    if (const auto error = create_window(core, config)) {
      std::fprintf(stderr, "zelko-caisse : fenêtre « %s » : %s\n", config.label.c_str(), error->c_str());
    }
  }
  mark_start_windows(*core);
  emit(core, {RunEventKind::ready, 0});
  return G_SOURCE_REMOVE;
}

// The application whose display connection this process holds.
std::weak_ptr<AppCore>& display_owner() {
  // Weak, so that a display lost after the core is gone skips the event and goes straight to the
  // end of the process.
  static std::weak_ptr<AppCore> owner;
  return owner;
}

// The display went away (the X server stopped, the session ended): an exit like any other, so the Exit
// event stops the local server, and then the end of the process, as nothing can be shown any more.
void on_display_lost() {
  static std::atomic<bool> once{false};
  if (once.exchange(true)) {
    for (;;) ::pause();  // another thread met it too: the first one ends the process
  }
  std::fprintf(stderr, "zelko-caisse : l'affichage a disparu ; arrêt de l'application\n");
  if (auto core = display_owner().lock()) {
    // Set before the event goes out: no loop will run jobs any more, so the post functions must
    // refuse them.
    core->loop_ended = true;
    mark_start_windows(*core);
    // The receiver has to finish its work before it returns: _exit follows at once and runs
    // neither destructors nor atexit handlers.
    emit(core, {RunEventKind::exit, kDisplayLostExit});
  }
  ::_exit(kDisplayLostExit);
}

struct SignalClosure {
  std::weak_ptr<AppCore> core;
  int signo;
};

// GLib calls this from the loop and not in the signal handler itself, so it may destroy windows.
// By the shell's convention SIGTERM (15) gives 143 and SIGINT (2) gives 130.
gboolean on_signal(gpointer data) {
  auto* closure = static_cast<SignalClosure*>(data);
  if (auto core = closure->core.lock()) request_exit(core, 128 + closure->signo);
  // The source stays, so a second signal comes the same way and request_exit ignores it.
  return G_SOURCE_CONTINUE;
}

}  // namespace

// False means there is no loop to take the job; true says only that it was posted.
bool post_window_op(const std::shared_ptr<AppCore>& core, const std::string& label, WindowOp op) {
  if (!core->gui || core->loop_ended) return false;
  std::weak_ptr<AppCore> weak = core;
  return post_to_main([weak, label, op] {
    auto c = weak.lock();
    if (!c || !c->gui) return;
    // Looked up when the job runs, as the window may have been closed since the call.
    const auto it = c->gui->windows.find(label);
    if (it == c->gui->windows.end()) return;
    GtkWindow* window = it->second.window;
    switch (op) {
      case WindowOp::show:
        gtk_widget_show(GTK_WIDGET(window));
        break;
      case WindowOp::focus:
        gtk_window_present(window);
        break;
      case WindowOp::close:
        // Goes by way of delete-event, which a handler may refuse; destroy below asks nobody.
        gtk_window_close(window);
        break;
      case WindowOp::destroy:
        gtk_widget_destroy(GTK_WIDGET(window));
        break;
    }
  });
}

bool post_place_physical(const std::shared_ptr<AppCore>& core, const std::string& label, Position position) {
  if (!core->gui || core->loop_ended) return false;
  std::weak_ptr<AppCore> weak = core;
  return post_to_main([weak, label, position] {
    auto c = weak.lock();
    if (!c || !c->gui) return;
    const auto it = c->gui->windows.find(label);
    if (it == c->gui->windows.end()) return;
    // GTK places in logical pixels: a physical position is divided by the window's scale.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(it->second.window)));
    // With a scale of 2, (301, 100) becomes (150, 50): the integer division drops the fraction.
    gtk_window_move(it->second.window, position.x / scale, position.y / scale);
  });
}

// The work gets the WebKitWebView as a bare pointer, on the main thread. An empty result means it
// was posted, not that it ran.
std::optional<std::string> post_with_webview(const std::shared_ptr<AppCore>& core, const std::string& label,
                                             std::function<void(void*)> work) {
  if (!core->gui) return std::string("aucun affichage");
  if (core->loop_ended) return std::string("la boucle d'événements est arrêtée");
  std::weak_ptr<AppCore> weak = core;
  post_to_main([weak, label, work = std::move(work)]() mutable {
    auto c = weak.lock();
    if (!c || !c->gui) return;
    const auto it = c->gui->windows.find(label);
    if (it == c->gui->windows.end()) return;  // gone: the work is dropped unrun
    auto run = std::move(work);
    run(it->second.view);
  });
  return std::nullopt;
}

bool post_page_event(const std::shared_ptr<AppCore>& core, const std::string& label, const std::string& name,
                     const nlohmann::json& detail) {
  if (!core->gui || core->loop_ended) return false;
  std::weak_ptr<AppCore> weak = core;
  // Name and detail are copied into the job, so the caller's may go; the page's address is checked
  // when the job runs.
  return post_to_main([weak, label, name, detail] {
    auto c = weak.lock();
    if (!c || !c->gui) return;
    const auto it = c->gui->windows.find(label);
    if (it != c->gui->windows.end()) dispatch_page_event(it->second.view, name, detail);
  });
}

// Returns create_window's answer to whichever thread asks. A thread other than the main one blocks
// in future.get() until the job has run or been dropped, so it must hold nothing the main thread
// waits for.
std::optional<std::string> build_window_on_main(const std::shared_ptr<AppCore>& core, WindowConfig config) {
  if (!core->gui) return std::string("aucun affichage");
  if (core->loop_ended) return std::string("la boucle d'événements est arrêtée");
  if (g_main_context_is_owner(g_main_context_default())) return create_window(core, config);
  // The answer comes back through a promise; a job dropped unrun (the loop went away) still answers.
  struct Pending {
    std::promise<std::optional<std::string>> promise;
    bool answered = false;
    void answer(std::optional<std::string> v) {
      // set_value throws when called twice, and the destructor calls answer after a normal answer
      // too.
      if (answered) return;
      answered = true;
      promise.set_value(std::move(v));
    }
    ~Pending() { answer(std::string("la boucle d'événements est arrêtée")); }
  };
  auto pending = std::make_shared<Pending>();
  auto future = pending->promise.get_future();
  std::weak_ptr<AppCore> weak = core;
  post_to_main([weak, config = std::move(config), pending]() {
    auto c = weak.lock();
    // Leaving here still answers: the last reference to pending goes with the job, and the
    // destructor gives the reason.
    if (!c || !c->gui) return;
    pending->answer(create_window(c, config));
  });
  // Drops our own share so that the job holds the last one. If it were kept, a job dropped unrun
  // would never destroy Pending and the get below would wait for ever.
  pending.reset();
  return future.get();
}

bool post_exit(const std::shared_ptr<AppCore>& core, int code) {
  if (!core->gui || core->loop_ended) return false;
  std::weak_ptr<AppCore> weak = core;
  return post_to_main([weak, code] {
    // An exit already under way keeps its own code.
    if (auto c = weak.lock()) request_exit(c, code);
  });
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_download(DownloadCallback callback) {
  on_download_ = std::move(callback);
  return *this;
}

// Throws when there is no display, no asset, no random source or no data folder. GTK is started
// first, as the objects made later need it. The handlers are moved out of the builder, so what was
// set on it serves one application.
App AppBuilder::build(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("impossible d'ouvrir l'affichage");
  if (context.assets.empty()) throw std::runtime_error("la table des ressources embarquées est vide");

  auto core = std::make_shared<AppCore>();
  // Set before the callback below is installed, so a display lost during the build finds its core;
  // no event callback is stored yet, so emit does nothing.
  display_owner() = core;
  compat::on_display_lost(on_display_lost);
  core->context = std::move(context);
  core->handler = std::move(handler_);
  core->setup = std::move(setup_);
  core->on_download = std::move(on_download_);

  auto* gui = new Gui;  // lives as long as the process: GLib callbacks may still point at it
  gui->core = core;
  gui->loop = g_main_loop_new(nullptr, FALSE);
  // New for each application; the script carries the same token that on_bridge_message compares.
  gui->bridge_token = random_token();
  gui->bridge_script = make_bridge_script(gui->bridge_token);

  const auto data = local_data_folder(core->context.identifier);
  if (!data) throw std::runtime_error("aucun dossier de données local (HOME n'est pas défini)");
  const std::string web_data = (*data / "webview").string();
  const std::string web_cache = (*data / "webview-cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", web_data.c_str(), "base-cache-directory", web_cache.c_str(), nullptr);
  gui->web_context.ptr = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(gui->web_context.get());
  // A custom scheme has neither right by itself: secure lets its pages use features kept for
  // secure origins, and CORS lets requests to it follow the cross-origin rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, "zelko");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "zelko");
  // gui is passed as a raw pointer without a destroy notify, which holds because it is never
  // freed.
  webkit_web_context_register_uri_scheme(gui->web_context.get(), "zelko", on_asset_request, gui, nullptr);
  g_signal_connect(gui->web_context.get(), "download-started", G_CALLBACK(on_download_started), gui);

  // An icon that cannot be decoded is passed over, and the build goes on without a default icon.
  if (!core->context.window_icon_png.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const auto& png = core->context.window_icon_png;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }

  // Set last, as a non-null gui is what opens the post functions.
  core->gui = gui;
  return App(core);
}

int App::run(RunEventCallback on_event) {
  // Stored before the loop starts, since emit drops events while there is no callback.
  core_->on_event = std::move(on_event);
  // A closed standard output (a terminal gone, a reader that stopped) must not end the application.
  std::signal(SIGPIPE, SIG_IGN);
  Gui* gui = core_->gui;
  // Queued and not called: the set-up hook and the first windows wait until the loop runs, so this
  // thread then owns the main context and build_window_on_main can create windows directly.
  g_idle_add_full(G_PRIORITY_DEFAULT, on_ready, new std::weak_ptr<AppCore>(core_),
                  [](gpointer d) { delete static_cast<std::weak_ptr<AppCore>*>(d); });
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add_full(G_PRIORITY_DEFAULT, signo, on_signal, new SignalClosure{core_, signo},
                           [](gpointer d) { delete static_cast<SignalClosure*>(d); });
  }
  core_->loop_running = true;
  g_main_loop_run(gui->loop);
  // Set before the exit event, so that what its receiver posts is refused and not left to a loop
  // that no longer turns.
  core_->loop_ended = true;
  mark_start_windows(*core_);
  emit(core_, {RunEventKind::exit, gui->exit_code});
  return gui->exit_code;
}

}  // namespace zelko::framework
