#include "gtk_compat.hpp"

#include <gdk/gdkx.h>

namespace zelko::framework::compat {

namespace {
void (*display_lost)() = nullptr;

int on_io_error(Display*) {
  if (display_lost) display_lost();
  return 0;  // Xlib ends the process when this returns
}
}  // namespace

void on_display_lost(void (*lost)()) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  display_lost = lost;
  XSetIOErrorHandler(on_io_error);
}

}  // namespace zelko::framework::compat
