#include "catalogue/list_cache.hpp"

#include "http/static_files.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace zelko::catalogue {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

struct Kept {
  std::int64_t revision = 0;
  std::shared_ptr<const std::string> bytes;
  bool brotli = false;  // else a plain body too small to compress
  // Of a compressed list: each product's place in the plain text, in list order.
  std::shared_ptr<const std::vector<ListPlace>> places;
};

// How far back catalogue_changes always reaches (its rows are dropped past 4,096 revisions).
constexpr std::int64_t kChangesReach = 2048;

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

std::optional<Kept> find_kept(const std::string& key) {
  std::lock_guard lock(kept_mutex);
  const auto it = kept_lists.find(key);
  if (it == kept_lists.end()) return std::nullopt;
  return it->second;
}

void keep(const std::string& key, Kept entry) {
  std::lock_guard lock(kept_mutex);
  auto& slot = kept_lists[key];
  // A slower reader of an older snapshot does not push a newer list out.
  if (!slot.bytes || slot.revision <= entry.revision) slot = std::move(entry);
}

// A list built whole: kept compressed, or plain when too small to compress, and sent as the client
// takes it. Only the compressed form of a large one is kept.
http::Reply keep_built(const std::string& key, std::int64_t revision, std::string body, bool takes_brotli,
                       std::vector<ListPlace> places = {}) {
  auto packed = http::reply_brotli(body, kJson);
  if (!packed) {
    keep(key, {revision, std::make_shared<const std::string>(body), false, nullptr});
    return http::Reply::file(std::move(body), kJson);
  }
  auto bytes = std::make_shared<const std::string>(std::move(*packed));
  keep(key, {revision, bytes, true,
             places.empty() ? nullptr : std::make_shared<const std::vector<ListPlace>>(std::move(places))});
  if (takes_brotli) return http::Reply::encoded(std::move(bytes), kJson);
  return http::Reply::file(std::move(body), kJson);
}

// The products written since `revision`, in id order.
std::vector<std::int64_t> changed_since(db::Connection& db, std::int64_t revision) {
  // ">=": a change is noted with the revision before or after its own bump, whichever trigger ran first.
  db::Statement q(db, "SELECT DISTINCT product_id FROM catalogue_changes WHERE revision >= ? ORDER BY product_id");
  q.bind(1, revision);
  std::vector<std::int64_t> ids;
  while (q.step()) ids.push_back(q.get_int("product_id"));
  return ids;
}

// Hands the text to `pieces` in pieces of some 64 KiB, as the list's writer does.
class Gathered {
 public:
  explicit Gathered(http::BrotliPieces& pieces) : pieces_(pieces) { buffer_.reserve(kPiece + 16 * 1024); }
  void write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kPiece) flush();
  }
  void flush() {
    pieces_.write(buffer_);
    written_ += buffer_.size();
    buffer_.clear();
  }
  std::size_t size() const { return written_ + buffer_.size(); }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  http::BrotliPieces& pieces_;
  std::string buffer_;
  std::size_t written_ = 0;
};

// The kept list with the changed products built again: the others are copied from the kept text,
// so a write costs the decoding and compressing of the list, not its build from every row.
// `fresh` holds the changed products the filter still takes, `changed` every changed id.
void merge_changes(const std::string& kept_plain, const std::vector<ListPlace>& kept_places,
                   const std::vector<std::int64_t>& changed, const std::string& fresh,
                   const std::vector<ListPlace>& fresh_places, http::BrotliPieces& pieces,
                   std::vector<ListPlace>& places) {
  Gathered out(pieces);
  out.write("[");
  auto put = [&](std::int64_t id, std::string_view object) {
    if (!places.empty()) out.write(",");
    places.push_back({id, out.size(), object.size()});
    out.write(object);
  };
  auto is_changed = [&](std::int64_t id) { return std::binary_search(changed.begin(), changed.end(), id); };
  auto k = kept_places.begin();
  auto f = fresh_places.begin();
  while (k != kept_places.end() || f != fresh_places.end()) {
    if (k != kept_places.end() && is_changed(k->product_id)) {
      ++k;
      continue;
    }
    if (f == fresh_places.end() || (k != kept_places.end() && k->product_id < f->product_id)) {
      put(k->product_id, std::string_view(kept_plain).substr(k->offset, k->length));
      ++k;
    } else {
      put(f->product_id, std::string_view(fresh).substr(f->offset, f->length));
      ++f;
    }
  }
  out.write("]");
  out.flush();
}

// A list written for a client that takes brotli: kept compressed with its places, or plain when it
// turned out small; nullopt when the encoder failed.
std::optional<http::Reply> keep_pieces(const std::string& key, std::int64_t revision, http::BrotliPieces& pieces,
                                       std::vector<ListPlace> places) {
  if (!pieces.compressing()) return keep_built(key, revision, pieces.take_plain(), true, std::move(places));
  auto packed = pieces.finish();
  if (!packed) return std::nullopt;
  auto bytes = std::make_shared<const std::string>(std::move(*packed));
  keep(key, {revision, bytes, true, std::make_shared<const std::vector<ListPlace>>(std::move(places))});
  return http::Reply::encoded(std::move(bytes), kJson);
}

}  // namespace

http::Reply products_list_reply(db::Connection& db, const ProductFilter& filter, const std::string& accept_encoding) {
  const bool takes_brotli = http::accepts_brotli(accept_encoding);
  const auto key = key_of(db, filter);
  db::ReadSnapshot snapshot(db);
  const auto revision = catalogue_revision(db);
  auto found = find_kept(key);
  const auto kept = found && found->revision == revision ? found : std::nullopt;
  if (kept && !kept->brotli) return http::Reply::file(*kept->bytes, kJson);
  if (kept && takes_brotli) return http::Reply::encoded(kept->bytes, kJson);

  if (!kept && takes_brotli) {
    std::vector<ListPlace> places;
    http::BrotliPieces pieces;
    // An older compressed list, of a revision the changes still reach: only the changed products
    // are read again, and the others taken from its text.
    if (found && found->places && found->revision < revision && revision - found->revision <= kChangesReach) {
      const auto changed = changed_since(db, found->revision);
      // Past a tenth of the list, building it whole costs about as much.
      const auto plain =
          changed.size() <= found->places->size() / 10 + 1 ? http::brotli_decompress(*found->bytes) : std::nullopt;
      if (plain) {
        std::vector<ListPlace> fresh_places;
        const auto fresh = products_list_of(db, filter, changed, fresh_places);
        snapshot.end();
        merge_changes(*plain, *found->places, changed, fresh, fresh_places, pieces, places);
        if (auto reply = keep_pieces(key, revision, pieces, std::move(places))) return std::move(*reply);
        // The encoder failed: the list goes plain, built again, and is not kept.
        return http::Reply::file(products_list_body(db, filter), kJson);
      }
    }
    // Compressed as it is read: the plain list (26 MB at 50,000 variants) is never whole in memory.
    write_products_list(
        db, filter, [&](std::string_view piece) { pieces.write(piece); }, &places);
    snapshot.end();
    if (auto reply = keep_pieces(key, revision, pieces, std::move(places))) return std::move(*reply);
    // The encoder failed: the list goes plain, built again, and is not kept.
    return http::Reply::file(products_list_body(db, filter), kJson);
  }
  auto body = products_list_body(db, filter);
  snapshot.end();
  if (kept) return http::Reply::file(std::move(body), kJson);
  return keep_built(key, revision, std::move(body), takes_brotli);
}

}  // namespace zelko::catalogue
