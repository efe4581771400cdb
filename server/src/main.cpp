#include "app.hpp"
#include "core/crypto.hpp"
#include "provision.hpp"

#include <malloc.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace {

void usage() {
  std::cerr << "usage : zelko-server [--web-root DOSSIER] [--test-controls]\n"
               "        zelko-server provision --admin-phone TEL [options] (zelko-server provision --help)\n";
}

// glibc gives each busy thread its own malloc arena, up to eight per core, and each keeps some
// memory after the trim that follows a busy spell: sixteen parallel readers left ~80 MB resident.
// One arena per core bounds that (bench/README.md); MALLOC_ARENA_MAX, when set, still decides.
void cap_malloc_arenas() {
  if (std::getenv("MALLOC_ARENA_MAX")) return;
  mallopt(M_ARENA_MAX, static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)));
}

}  // namespace

int main(int argc, char** argv) {
  cap_malloc_arenas();
  if (!zelko::crypto::init()) {
    std::cerr << "zelko-server : libsodium ne démarre pas\n";
    return 3;
  }
  auto settings = zelko::settings_from_environment();
  if (!settings) {
    std::cerr << "zelko-server : " << settings.error().message << '\n';
    return 2;
  }
  if (argc >= 2 && std::strcmp(argv[1], "provision") == 0) {
    std::vector<std::string> args(argv + 2, argv + argc);
    return zelko::provision_command(settings.value(), args, std::cin, std::cout, std::cerr);
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--web-root") == 0 && i + 1 < argc) {
      settings->web_root = argv[++i];
    } else if (std::strcmp(argv[i], "--test-controls") == 0) {
      settings->test_controls = true;
    } else {
      usage();
      return 2;
    }
  }
  return zelko::serve(settings.value());
}
