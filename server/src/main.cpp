#include "app.hpp"

#include <cstring>
#include <iostream>

namespace {

void usage() {
  std::cerr << "usage : zelko-server [--web-root DOSSIER]\n";
}

}  // namespace

int main(int argc, char** argv) {
  auto settings = zelko::settings_from_environment();
  if (!settings) {
    std::cerr << "zelko-server : " << settings.error().message << '\n';
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--web-root") == 0 && i + 1 < argc) {
      settings->web_root = argv[++i];
    } else {
      usage();
      return 2;
    }
  }
  return zelko::serve(settings.value());
}
