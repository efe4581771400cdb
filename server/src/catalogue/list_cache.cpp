#include "catalogue/list_cache.hpp"

#include "http/static_files.hpp"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace zelko::catalogue {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

struct Kept {
  std::int64_t revision = 0;
  std::shared_ptr<const std::string> bytes;
  bool brotli = false;  // else a plain body too small to compress
};

// One entry per database file and filter: a dozen at most, each the size of a compressed list.
std::mutex kept_mutex;
std::map<std::string, Kept> kept_lists;

std::string key_of(db::Connection& db, const ProductFilter& filter) {
  const char* file = sqlite3_db_filename(db.handle(), "main");
  std::string key = file ? file : "";
  key += '\n';
  key += filter.active ? '1' : '0';
  key += filter.product_type ? "=" + *filter.product_type : std::string("*");
  return key;
}

std::optional<Kept> find_kept(const std::string& key, std::int64_t revision) {
  std::lock_guard lock(kept_mutex);
  const auto it = kept_lists.find(key);
  if (it == kept_lists.end() || it->second.revision != revision) return std::nullopt;
  return it->second;
}

void keep(const std::string& key, Kept entry) {
  std::lock_guard lock(kept_mutex);
  auto& slot = kept_lists[key];
  // A slower reader of an older snapshot does not push a newer list out.
  if (!slot.bytes || slot.revision <= entry.revision) slot = std::move(entry);
}

// The revision and the rows read in one read transaction, so they come from the same snapshot even
// while the writer commits in between.
class Snapshot {
 public:
  explicit Snapshot(db::Connection& db) : db_(db), own_(sqlite3_get_autocommit(db.handle()) != 0) {
    if (own_) db_.exec("BEGIN");
  }
  ~Snapshot() {
    try {
      end();
    } catch (const db::DatabaseError&) {
      // Only read: nothing is lost; the connection goes back to the pool as it is.
    }
  }
  void end() {
    if (!own_) return;
    own_ = false;
    db_.exec("COMMIT");
  }

 private:
  db::Connection& db_;
  bool own_;
};

// A list built whole: kept compressed, or plain when too small to compress, and sent as the client
// takes it. Only the compressed form of a large one is kept.
http::Reply keep_built(const std::string& key, std::int64_t revision, std::string body, bool takes_brotli) {
  auto packed = http::reply_brotli(body, kJson);
  if (!packed) {
    keep(key, {revision, std::make_shared<const std::string>(body), false});
    return http::Reply::file(std::move(body), kJson);
  }
  auto bytes = std::make_shared<const std::string>(std::move(*packed));
  keep(key, {revision, bytes, true});
  if (takes_brotli) return http::Reply::encoded(std::move(bytes), kJson);
  return http::Reply::file(std::move(body), kJson);
}

}  // namespace

http::Reply products_list_reply(db::Connection& db, const ProductFilter& filter, const std::string& accept_encoding) {
  const bool takes_brotli = http::accepts_brotli(accept_encoding);
  const auto key = key_of(db, filter);
  Snapshot snapshot(db);
  const auto revision = catalogue_revision(db);
  const auto kept = find_kept(key, revision);
  if (kept && !kept->brotli) return http::Reply::file(*kept->bytes, kJson);
  if (kept && takes_brotli) return http::Reply::encoded(kept->bytes, kJson);

  if (!kept && takes_brotli) {
    // Compressed as it is read: the plain list (26 MB at 50,000 variants) is never whole in memory.
    http::BrotliPieces pieces;
    write_products_list(db, filter, [&](std::string_view piece) { pieces.write(piece); });
    snapshot.end();
    if (pieces.compressing()) {
      if (auto packed = pieces.finish()) {
        auto bytes = std::make_shared<const std::string>(std::move(*packed));
        keep(key, {revision, bytes, true});
        return http::Reply::encoded(std::move(bytes), kJson);
      }
      // The encoder failed: the list goes plain, built again, and is not kept.
      return http::Reply::file(products_list_body(db, filter), kJson);
    }
    return keep_built(key, revision, pieces.take_plain(), true);
  }
  auto body = products_list_body(db, filter);
  snapshot.end();
  if (kept) return http::Reply::file(std::move(body), kJson);
  return keep_built(key, revision, std::move(body), takes_brotli);
}

}  // namespace zelko::catalogue
