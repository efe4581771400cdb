// Observation points for the shell's window tests. Null in the shipped program: the only
// implementation lives in a source file that is linked into the test build of the shell alone.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace zelko::framework::detail {

// The states a window asked of the window manager, which grants them some time after the map.
struct WindowWishes {
  bool maximized = false;
  bool above = false;
};

struct TestHooks {
  virtual ~TestHooks() = default;
  virtual void window_created(const std::string& label, GtkWindow* window, WebKitWebView* view,
                              WindowWishes wishes) = 0;
  virtual void before_setup() = 0;
  virtual void load_finished(const std::string& label, GtkWindow* window, WebKitWebView* view) = 0;
  virtual void window_destroyed(const std::string& label) = 0;
};

TestHooks*& test_hooks();

}  // namespace zelko::framework::detail
