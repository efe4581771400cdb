#include "reports/kept.hpp"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace zelko::reports {

namespace {

struct Kept {
  std::string day;
  db::Connection::Mark mark;
  std::shared_ptr<const std::string> body;
};

// One entry per connection that read it: the server's readers, a few kilobytes each.
constexpr std::size_t kMostKept = 64;
std::mutex kept_mutex;
std::unordered_map<std::uint64_t, Kept> kept_replies;

std::shared_ptr<const std::string> find_kept(const std::string& day, const db::Connection::Mark& mark) {
  std::lock_guard lock(kept_mutex);
  const auto it = kept_replies.find(mark.connection);
  if (it == kept_replies.end() || it->second.day != day || !(it->second.mark == mark)) return nullptr;
  return it->second.body;
}

void keep(Kept entry) {
  std::lock_guard lock(kept_mutex);
  // Connections of servers long gone (tests opening many) are not kept for ever.
  if (kept_replies.size() >= kMostKept && !kept_replies.contains(entry.mark.connection)) kept_replies.clear();
  kept_replies[entry.mark.connection] = std::move(entry);
}

}  // namespace

std::string kept_day_reply(db::Connection& db, const std::string& day, const std::function<std::string()>& build) {
  db::ReadSnapshot snapshot(db);
  const auto mark = db.mark();
  if (auto body = find_kept(day, mark)) return *body;
  auto body = std::make_shared<const std::string>(build());
  keep({day, mark, body});
  return *body;
}

}  // namespace zelko::reports
