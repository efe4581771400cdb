#include "db/database.hpp"

#include "db/cache.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace zelko::db {

namespace {

bool is_raw_key(const std::string& key) {
  if (key.size() != 64) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::atomic<std::uint64_t> connections_opened{0};

}  // namespace

void Connection::open(const std::filesystem::path& path) {
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError("ouverture de " + path.string() + " : " + message);
  }
}

void Connection::close() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Connection::apply_key(const std::string& key) {
  if (sqlite3_key(db_, key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    close();
    throw DatabaseError("clé de la base : " + message);
  }
}

Connection::Connection(const std::filesystem::path& path, const std::string& key, int cache_kib)
    : cache_kib_(cache_kib), serial_(++connections_opened) {
  open(path);
  if (key.empty()) {
    configure();
    return;
  }
  if (!is_raw_key(key)) {
    apply_key(key);
    configure();
    return;
  }
  // The key is 256 random bits already: given raw, the cipher uses it as it is instead of stretching
  // a passphrase on every open.
  const std::string raw = "raw:" + key;
  apply_key(raw);
  try {
    configure();
    return;
  } catch (const DatabaseError&) {
    close();
  }
  // A database of an earlier version, keyed with the same text as a passphrase: opened that way
  // once, then re-keyed so the next open is fast. A key that fits neither way fails here as before.
  open(path);
  apply_key(key);
  configure();
  exec("PRAGMA wal_checkpoint(TRUNCATE)");
  if (sqlite3_rekey(db_, raw.data(), static_cast<int>(raw.size())) != SQLITE_OK) fail("changement de clé");
}

Connection::Connection() : serial_(++connections_opened) {
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw DatabaseError("base en mémoire");
  configure();
}

void Connection::configure() {
  sqlite3_busy_timeout(db_, 5000);
  // The first statement that reads the file: with a wrong key it fails here, before any write.
  exec("PRAGMA journal_mode = WAL");
  exec("PRAGMA foreign_keys = ON");
  // A till acknowledges money: an acknowledged write survives a power cut.
  exec("PRAGMA synchronous = FULL");
  // Encrypted pages are decrypted on every read from the file: each connection keeps a share of
  // them in memory, sized so that every connection together stays small at rest.
  exec("PRAGMA cache_size = -" + std::to_string(cache_kib_));
}

sqlite3_stmt* Connection::take_statement(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it == cache_.end()) return nullptr;
  auto* stmt = it->second;
  cache_.erase(it);
  return stmt;
}

void Connection::return_statement(std::string_view sql, sqlite3_stmt* stmt) {
  // Reset at once: a read statement left stepping would hold its snapshot open.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  constexpr std::size_t kMaxCached = 200;
  if (cache_.size() >= kMaxCached || !cache_.emplace(std::string(sql), stmt).second) sqlite3_finalize(stmt);
}

Connection::~Connection() { close(); }

Connection::Mark Connection::mark() {
  Statement q(*this, "PRAGMA data_version");
  const std::int64_t version = q.step() ? q.get_int("data_version") : 0;
  return {serial_, version, sqlite3_total_changes64(db_)};
}

ReadSnapshot::ReadSnapshot(Connection& connection)
    : connection_(connection), own_(sqlite3_get_autocommit(connection.handle()) != 0) {
  if (own_) connection_.exec("BEGIN");
}

ReadSnapshot::~ReadSnapshot() {
  try {
    end();
  } catch (const DatabaseError&) {
    // Only read: nothing is lost; the connection goes back to the pool as it is.
  }
}

void ReadSnapshot::end() {
  if (!own_) return;
  own_ = false;
  connection_.exec("COMMIT");
}

void Connection::fail(std::string_view what) const {
  throw DatabaseError(std::string(what) + " : " + sqlite3_errmsg(db_));
}

void Connection::exec(std::string_view sql) {
  char* error = nullptr;
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "erreur inconnue";
    sqlite3_free(error);
    throw DatabaseError(message);
  }
}

std::int64_t Connection::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }

Statement::Statement(Connection& connection, std::string_view sql) : connection_(&connection), sql_(sql) {
  stmt_ = connection.take_statement(sql);
  if (stmt_) return;
  if (sqlite3_prepare_v3(connection.handle(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt_, nullptr) != SQLITE_OK)
    connection.fail("préparation");
}

Statement::~Statement() {
  if (stmt_) connection_->return_statement(sql_, stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(std::exchange(other.stmt_, nullptr)), sql_(std::move(other.sql_)) {}

#define ZELKO_CHECK_BIND(call) \
  if ((call) != SQLITE_OK) connection_->fail("liaison d'un paramètre")

Statement& Statement::bind(int index, std::int64_t value) {
  ZELKO_CHECK_BIND(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}
Statement& Statement::bind(int index, double value) {
  ZELKO_CHECK_BIND(sqlite3_bind_double(stmt_, index, value));
  return *this;
}
Statement& Statement::bind(int index, std::string_view value) {
  ZELKO_CHECK_BIND(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
  return *this;
}
Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
  ZELKO_CHECK_BIND(sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT));
  return *this;
}
Statement& Statement::bind_null(int index) {
  ZELKO_CHECK_BIND(sqlite3_bind_null(stmt_, index));
  return *this;
}
#undef ZELKO_CHECK_BIND

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  connection_->fail("exécution");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::int64_t Statement::get_int(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::get_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::get_text(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<std::string> Statement::get_optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_text(column);
}

std::optional<std::int64_t> Statement::get_optional_int(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_int(column);
}

std::optional<Money> Statement::get_optional_money(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_money(column);
}

int Statement::column(std::string_view name) const {
  // The column after the one this thread found last in this statement is tried first, then that one
  // again, then the columns from the first: a row read in the order of its SELECT finds each name at
  // once, and so do the columns a cursor is matched on when they come first, so a long list read by
  // name costs little more than by position.
  thread_local const sqlite3_stmt* last_stmt = nullptr;
  thread_local int last = -1;
  const int count = sqlite3_column_count(stmt_);
  auto is = [&](int i) {
    const char* n = sqlite3_column_name(stmt_, i);
    return n && name == n;
  };
  if (last_stmt == stmt_) {
    if (last + 1 < count && is(last + 1)) return ++last;
    if (last >= 0 && last < count && is(last)) return last;
  }
  for (int i = 0; i < count; ++i)
    if (is(i)) {
      last_stmt = stmt_;
      last = i;
      return i;
    }
  throw DatabaseError("colonne inconnue : " + std::string(name));
}

std::vector<unsigned char> Statement::get_blob(int column) const {
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (!data || size <= 0) return {};
  return {data, data + size};
}

Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      connection_.exec("ROLLBACK");
    } catch (...) {
      // Nothing to do: SQLite has already rolled back when ROLLBACK itself fails.
    }
  }
}

void Transaction::commit() {
  connection_.exec("COMMIT");
  done_ = true;
}

}  // namespace zelko::db

namespace zelko::db {

Database::Database(std::unique_ptr<Connection> writer, std::vector<std::unique_ptr<Connection>> readers)
    : writer_(std::move(writer)), readers_(std::move(readers)) {
  for (auto& r : readers_) free_readers_.push_back(r.get());
}

Database::~Database() {
  if (!checkpoint_thread_.joinable()) return;
  {
    std::lock_guard lock(checkpoint_mutex_);
    stopping_ = true;
  }
  checkpoint_wake_.notify_all();
  checkpoint_thread_.join();
  sqlite3_wal_hook(writer_->handle(), nullptr, nullptr);
}

// Past this many times the line, the checkpointer is kept from finishing (a long read holds the
// old frames): the commit copies what it can itself, so that the WAL cannot grow without end.
constexpr int kInlineCheckpointFactor = 8;

void Database::checkpoint_in_background(std::unique_ptr<Connection> checkpointer, int from_frames) {
  if (checkpoint_thread_.joinable()) return;
  checkpointer_ = std::move(checkpointer);
  checkpoint_from_ = std::max(from_frames, 1);
  checkpoint_thread_ = std::thread([this] { run_checkpoints(); });
  // The hook takes the place of SQLite's own automatic checkpoint on the writer.
  std::lock_guard lock(writer_mutex_);
  sqlite3_wal_hook(writer_->handle(), &Database::on_wal_commit, this);
}

int Database::on_wal_commit(void* self, sqlite3* handle, const char* name, int frames) {
  auto& database = *static_cast<Database*>(self);
  if (frames < database.checkpoint_from_) return SQLITE_OK;
  if (frames >= database.checkpoint_from_ * kInlineCheckpointFactor) {
    sqlite3_wal_checkpoint_v2(handle, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }
  // A WAL that has not started again since the last copy is past the line on every commit: copied
  // each time, a few frames and two flushes of the disk for every call. It is copied again only once
  // it has grown by the line again (fewer than that since the copy: the WAL has started again).
  const int copied = database.copied_frames_.load();
  if (frames > copied && frames < copied + database.checkpoint_from_) return SQLITE_OK;
  {
    std::lock_guard lock(database.checkpoint_mutex_);
    database.checkpoint_wanted_ = true;
  }
  database.checkpoint_wake_.notify_one();
  return SQLITE_OK;
}

// Frames left uncopied after the passes made beside the writer: few enough to copy holding it.
constexpr int kCopiedWithTheWriterHeld = 64;
// Passes beside the writer, each copying what was committed during the one before.
constexpr int kPassesBesideTheWriter = 3;

void Database::run_checkpoints() {
  std::unique_lock lock(checkpoint_mutex_);
  while (true) {
    checkpoint_wake_.wait(lock, [this] { return checkpoint_wanted_ || stopping_; });
    if (stopping_) return;
    checkpoint_wanted_ = false;
    lock.unlock();
    // Passive: never waits for the writer or the readers; what a reader still needs is copied
    // next time. A failure leaves the WAL as it was, for the next commit to ask again.
    auto* handle = checkpointer_->handle();
    int log = 0, copied = 0;
    int rc = SQLITE_OK;
    for (int pass = 0; pass < kPassesBesideTheWriter && rc == SQLITE_OK; ++pass) {
      rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
      checkpoints_.fetch_add(1);
      if (log - copied <= kCopiedWithTheWriterHeld) break;
    }
    // The WAL starts again from its beginning only when a write begins with every frame copied,
    // which calls coming one after the other never leave time for: the last few frames are copied
    // with the writer held between two calls. Not when a call waits for the writer (tills selling
    // at once), nor with a batch open (begun already): the WAL then starts again once the line is
    // far past, the committing call copying the few frames left.
    if (rc == SQLITE_OK && copied < log && log - copied <= kCopiedWithTheWriterHeld) {
      std::lock_guard writer(writer_mutex_);
      if (!batch_open_ && waiting_writers_.load() == 0) {
        rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        checkpoints_.fetch_add(1);
      }
    }
    if (rc == SQLITE_OK) copied_frames_.store(log);
    lock.lock();
  }
}

Database::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      connection_(std::exchange(other.connection_, nullptr)),
      writer_lock_(std::move(other.writer_lock_)) {}

Database::Lease::~Lease() {
  if (owner_ && connection_ && !writer_lock_.owns_lock()) owner_->give_back(connection_);
}

Database::Lease Database::write() {
  std::unique_lock lock(writer_mutex_);
  if (batch_open_) commit_batch();
  return Lease(this, writer_.get(), std::move(lock));
}

void Database::commit_batch() {
  batch_open_ = false;
  batch_calls_ = 0;
  try {
    writer_->exec("COMMIT");
  } catch (const DatabaseError&) {
    try {
      writer_->exec("ROLLBACK");
    } catch (...) {
      // SQLite has rolled back already.
    }
    batch_failed();
    return;
  }
  {
    std::lock_guard lock(outcome_mutex_);
    finished_through_ = batch_number_;
  }
  batch_ended_.notify_all();
}

void Database::batch_failed() {
  batch_open_ = false;
  batch_calls_ = 0;
  {
    std::lock_guard lock(outcome_mutex_);
    finished_through_ = batch_number_;
    failed_batches_.push_back(batch_number_);
    if (failed_batches_.size() > 256) failed_batches_.pop_front();
  }
  batch_ended_.notify_all();
}

Database::Turn::Turn(Database& database) : database_(database) {
  database_.waiting_writers_.fetch_add(1);
  lock_ = std::unique_lock(database_.writer_mutex_);
  database_.waiting_writers_.fetch_sub(1);
  auto& writer = *database_.writer_;
  if (!database_.batch_open_) {
    writer.exec("BEGIN IMMEDIATE");
    database_.batch_open_ = true;
    ++database_.batch_number_;
    // The batch's first call is the whole transaction so far: dropping it is a rollback of all, and
    // without a savepoint SQLite keeps no copy of each page it changes (a sub-journal per call).
    batch_ = database_.batch_number_;
    return;
  }
  batch_ = database_.batch_number_;
  try {
    writer.exec("SAVEPOINT call");
  } catch (...) {
    // The batch's other calls still wait for it.
    if (sqlite3_get_autocommit(writer.handle()))
      database_.batch_failed();
    else if (database_.waiting_writers_.load() == 0)
      database_.commit_batch();
    throw;
  }
}

Database::Turn::~Turn() {
  if (!lock_.owns_lock()) return;
  try {
    finish(false);
  } catch (...) {
    // Dropping never fails the caller; the batch's outcome reaches the calls that kept theirs.
  }
}

void Database::Turn::finish(bool keep) {
  if (!lock_.owns_lock()) return;
  auto& writer = *database_.writer_;
  bool lost = false;
  // No call of this batch has ended yet: this one began it, with no savepoint.
  const bool first = database_.batch_open_ && database_.batch_calls_ == 0;
  if (first && !keep) {
    // Nothing else is in the batch: it ends here, empty, and fails no one.
    try {
      writer.exec("ROLLBACK");
    } catch (...) {
      // SQLite has rolled back already.
    }
    database_.batch_open_ = false;
    database_.batch_calls_ = 0;
    lock_.unlock();
    return;
  }
  try {
    if (first) {
      // Kept: its writes are the batch's first.
    } else if (keep) {
      writer.exec("RELEASE call");
    } else {
      writer.exec("ROLLBACK TO call");
      writer.exec("RELEASE call");
    }
  } catch (const DatabaseError&) {
    lost = true;
  }
  // Some errors (disk full, I/O) make SQLite roll the whole transaction back: the batch is gone.
  if (sqlite3_get_autocommit(writer.handle())) {
    if (database_.batch_open_) database_.batch_failed();
  } else if (lost) {
    // This call's savepoint could not be ended cleanly: the batch cannot be trusted.
    try {
      writer.exec("ROLLBACK");
    } catch (...) {
    }
    database_.batch_failed();
  } else if (++database_.batch_calls_ >= kBatchLimit || database_.waiting_writers_.load() == 0) {
    database_.commit_batch();
  }
  lock_.unlock();
  if (!keep) return;
  std::unique_lock lock(database_.outcome_mutex_);
  database_.batch_ended_.wait(lock, [&] { return database_.batch_done(batch_); });
  for (auto failed : database_.failed_batches_)
    if (failed == batch_) throw DatabaseError("le lot d'écritures n'a pas pu être enregistré");
}

Database::Lease Database::read() {
  if (readers_.empty()) return write();
  std::unique_lock lock(pool_mutex_);
  reader_free_.wait(lock, [this] { return !free_readers_.empty(); });
  Connection* c = free_readers_.back();
  free_readers_.pop_back();
  return Lease(this, c, {});
}

Database::Lease Database::brief_read() {
  if (readers_.empty()) return write();
  std::unique_lock lock(writer_mutex_, std::try_to_lock);
  // A batch left open holds other calls' writes, not yet acknowledged: not to be read.
  if (lock.owns_lock() && !batch_open_ && waiting_writers_.load() == 0)
    return Lease(this, writer_.get(), std::move(lock));
  if (lock.owns_lock()) lock.unlock();
  return read();
}

void Database::release_reader_caches(std::size_t keep) {
  std::vector<Connection*> kept;
  {
    std::lock_guard lock(pool_mutex_);
    const auto n = std::min(keep, free_readers_.size());
    kept.assign(free_readers_.end() - static_cast<std::ptrdiff_t>(n), free_readers_.end());
  }
  std::vector<Connection*> released;
  for (auto& r : readers_)
    if (std::find(kept.begin(), kept.end(), r.get()) == kept.end()) released.push_back(r.get());
  release_page_caches(released);
}

void Database::give_back(Connection* reader) {
  {
    std::lock_guard lock(pool_mutex_);
    free_readers_.push_back(reader);
  }
  reader_free_.notify_one();
}

}  // namespace zelko::db
