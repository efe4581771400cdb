// Every GTK / WebKitGTK version difference and workaround lives here (the X11 part in gtk_compat.cpp,
// apart, since Xlib's macros must reach no other file).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zelko::framework::compat {

// A window that the user cannot resize sizes itself from its content, not from its default size, and a
// web view asks for almost nothing: the size is asked of the view instead.
inline void set_fixed_size(GtkWindow* window, GtkWidget* view, int width, int height) {
  gtk_window_set_resizable(window, FALSE);
  gtk_widget_set_size_request(view, width, height);
}

// Software rendering: no GPU here, and Xvfb has no GL worth using.
inline void configure_settings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(settings, TRUE);
}

// The page's own scripts (script elements, handler attributes, javascript: addresses) are dropped as it
// is parsed; scripts of ours (user scripts, evaluated scripts) still run. No web storage either.
inline void forbid_page_scripts(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
}

// GDK ends the process at once (_exit(1)) when its X connection is lost, so no exit event would ever
// run. On X11 this puts `lost` in GDK's place; it is called on the thread that met the loss and must
// not return.
void on_display_lost(void (*lost)());

}  // namespace zelko::framework::compat
