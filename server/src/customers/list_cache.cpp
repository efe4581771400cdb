#include "customers/list_cache.hpp"

#include "http/static_files.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace zelko::customers {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

struct Kept {
  std::int64_t revision = 0;
  std::shared_ptr<const std::string> brotli;
  std::uint64_t used = 0;
};

// One entry per database file and list (the two orders, and the ledgers last asked for), each the
// size of a compressed list: some 200 KB at 10,000 rows.
constexpr std::size_t kMostKept = 16;
std::mutex kept_mutex;
std::map<std::string, Kept> kept_lists;
std::uint64_t uses = 0;

std::string key_of(db::Connection& db, const std::string& list) {
  const char* file = sqlite3_db_filename(db.handle(), "main");
  std::string key = file ? file : "";
  key += '\n';
  key += list;
  return key;
}

std::optional<Kept> find_kept(const std::string& key) {
  std::lock_guard lock(kept_mutex);
  const auto it = kept_lists.find(key);
  if (it == kept_lists.end()) return std::nullopt;
  it->second.used = ++uses;
  return it->second;
}

void keep(const std::string& key, Kept entry) {
  std::lock_guard lock(kept_mutex);
  if (!kept_lists.contains(key) && kept_lists.size() >= kMostKept) {
    auto oldest = kept_lists.begin();
    for (auto it = kept_lists.begin(); it != kept_lists.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    kept_lists.erase(oldest);
  }
  auto& slot = kept_lists[key];
  entry.used = ++uses;
  // A slower reader of an older snapshot does not push a newer list out.
  if (!slot.brotli || slot.revision <= entry.revision) slot = std::move(entry);
}

std::int64_t customers_revision(db::Connection& db) {
  db::Statement q(db, "SELECT revision FROM customers_revision WHERE id = 1");
  return q.step() ? q.get_int("revision") : 0;
}

// The kept reply of `list` when it is current, else the one `build` writes from the same snapshot.
template <typename Build>
http::Reply kept_reply(db::Connection& db, const std::string& list, const std::string& accept_encoding,
                       const Build& build) {
  if (!http::accepts_brotli(accept_encoding)) return http::Reply::file(build(), kJson);
  const auto key = key_of(db, list);
  std::int64_t revision = 0;
  std::string body;
  {
    db::ReadSnapshot snapshot(db);
    revision = customers_revision(db);
    if (auto kept = find_kept(key); kept && kept->revision == revision)
      return http::Reply::encoded(kept->brotli, kJson);
    body = build();
  }
  // A short list goes plain to everyone, built each time.
  auto packed = http::reply_brotli(body, kJson);
  if (!packed) return http::Reply::file(std::move(body), kJson);
  auto bytes = std::make_shared<const std::string>(std::move(*packed));
  keep(key, Kept{revision, bytes, 0});
  return http::Reply::encoded(std::move(bytes), kJson);
}

}  // namespace

http::Reply customers_list_reply(db::Connection& db, ListOrder order, bool short_form,
                                 const std::string& accept_encoding) {
  std::string list = order == ListOrder::Debtors ? "debtors" : "by name";
  if (short_form) list += ", short";
  return kept_reply(db, list, accept_encoding,
                    [&] { return short_form ? customers_list_text(db, order) : customers_json_text(db, order); });
}

http::Reply entries_reply(db::Connection& db, std::int64_t customer_id, const std::string& accept_encoding) {
  return kept_reply(db, "entries " + std::to_string(customer_id), accept_encoding,
                    [&] { return entries_json_text(db, customer_id); });
}

}  // namespace zelko::customers
