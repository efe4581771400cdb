#include "app.hpp"

#include "auth/session.hpp"
#include "core/crypto.hpp"
#include "db/key_file.hpp"
#include "db/migrations.hpp"
#include "http/connection.hpp"
#include "http/server.hpp"
#include "local/update/routes.hpp"
#include "messaging/provider.hpp"
#include "routes.hpp"

#include <pthread.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace zelko {

namespace {

// Readers serve the read routes side by side, one per core (2 to 8): more would only wait for a core.
int reader_count() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)); }
// Page cache per connection, in KiB. Pages are decrypted each time they are read from the file: a
// reader keeps the catalogue's and the stock's hot pages while requests run. Once the server is
// quiet the readers hand them back, but the one that takes the next request keeps its own until the
// server has been at rest for longer (kReaderRest): a person's next click, seconds later, finds the
// pages of the last one, and eight readers cost nothing at rest (bench/README.md).
constexpr int kWriterCacheKib = 4096;
constexpr int kReaderCacheKib = 16384;
constexpr auto kReaderRest = std::chrono::seconds(10);
// The checkpointer copies WAL frames as they are, without reading a page through its cache.
constexpr int kCheckpointerCacheKib = 256;

// ZELKO_READER_CACHE_KIB, when set, replaces the readers' size: a bench weighs sizes on the same
// database without a rebuild.
int reader_cache_kib() {
  const char* v = std::getenv("ZELKO_READER_CACHE_KIB");
  if (!v || !*v) return kReaderCacheKib;
  char* end = nullptr;
  const long kib = std::strtol(v, &end, 10);
  if (*end != '\0' || kib < 256 || kib > 262144) return kReaderCacheKib;
  return static_cast<int>(kib);
}

std::unique_ptr<db::Connection> open_file(const Settings& settings, int cache_kib) {
  const auto file = settings.data_dir / "zelko.db";
  auto key = db::load_or_create_key(settings.config_dir, file);
  if (!key) throw db::DatabaseError(key.error().message);
  // Files made by an older version may be readable by all; SQLite gives its WAL the mode of the base.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ec;
    const auto path = file.string() + suffix;
    if (std::filesystem::exists(path, ec))
      std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace, ec);
  }
  std::unique_ptr<db::Connection> connection;
  try {
    connection = std::make_unique<db::Connection>(file, key.value(), cache_kib);
  } catch (const db::DatabaseError& e) {
    // A wrong key and a foreign or damaged file look alike to SQLite; neither is ever overwritten.
    throw db::DatabaseError(
        "la base " + file.string() + " ne s'ouvre pas avec la clé " + db::key_file_path(settings.config_dir).string() +
        " (clé d'une autre installation, ou fichier endommagé) ; elle n'a pas été modifiée (" + e.what() + ")");
  }
  return connection;
}

}  // namespace

std::unique_ptr<db::Connection> open_connection(const Settings& settings) {
  auto connection = open_file(settings, kWriterCacheKib);
  db::migrate(*connection, schema_migrations());
  return connection;
}

std::unique_ptr<db::Database> open_database(const Settings& settings) {
  auto writer = open_connection(settings);
  std::vector<std::unique_ptr<db::Connection>> readers;
  for (int i = 0, n = reader_count(); i < n; ++i) readers.push_back(open_file(settings, reader_cache_kib()));
  auto database = std::make_unique<db::Database>(std::move(writer), std::move(readers));
  database->checkpoint_in_background(open_file(settings, kCheckpointerCacheKib));
  return database;
}

int serve(const Settings& settings) {
  if (auto writable = ensure_writable_dir(settings.data_dir); !writable) {
    std::cerr << "zelko-server : " << writable.error().message << '\n';
    return 2;
  }
  if (settings.web_root && !std::filesystem::is_regular_file(*settings.web_root / "index.html")) {
    std::cerr << "zelko-server : le client web est introuvable dans " << settings.web_root->string() << '\n';
    return 2;
  }

  // Block the stop signals before any thread starts, so only the waiter below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<db::Database> database;
  try {
    database = open_database(settings);
  } catch (const std::exception& e) {
    std::cerr << "zelko-server : base de données locale inutilisable : " << e.what() << '\n';
    return 3;
  }

  auth::configure_sessions(settings);
  local::update::configure(settings);
  messaging::configure(settings);
  http::Router router(*database);
  try {
    register_routes(router, settings.test_controls);
  } catch (const std::logic_error& e) {
    std::cerr << "zelko-server : table des routes invalide : " << e.what() << '\n';
    return 2;
  }

  http::HttpServer server;
  http::ServerOptions options;
  options.port = settings.port;
  options.web_root = settings.web_root;
  auto* pool = database.get();
  options.when_quiet = [pool] { pool->release_reader_caches(1); };
  options.rest_when_quiet = kReaderRest;
  options.when_rested = [pool] { pool->release_reader_caches(0); };
  http::configure(server, router, options);

  if (!server.bind("127.0.0.1", settings.port)) {
    std::cerr << "zelko-server : le port 127.0.0.1:" << settings.port << " est déjà utilisé ou n'est pas disponible.\n";
    return 4;
  }

  std::thread waiter([&server, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    server.stop();
  });

  std::cout << "zelko-server à l'écoute sur http://127.0.0.1:" << settings.port
            << "/ (données : " << settings.data_dir.string() << ")" << std::endl;
  const bool clean = server.listen_after_bind();

  // listen_after_bind also ends on its own errors: wake the waiter so it can be joined.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return clean ? 0 : 5;
}

}  // namespace zelko
