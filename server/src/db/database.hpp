#pragma once

#include "core/money.hpp"
#include "core/result.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zelko::db {

// Thrown only for faults of the database itself (disk full, corrupt file, a bad statement in our
// own code); the router turns it into a generic 500 with nothing of it on the wire.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Connection;

// A prepared statement; values are only ever bound, never spliced into SQL.
class Statement {
 public:
  Statement(Connection& connection, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;

  // Binding, 1-based like SQLite; each returns *this for chaining.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value)); }
  // Money as integer hundredths, quantities as integer thousandths: the columns' units.
  Statement& bind(int index, Money value) { return bind(index, value.cents()); }
  Statement& bind(int index, Quantity value) { return bind(index, value.milli()); }
  Statement& bind_blob(int index, const void* data, std::size_t size);
  Statement& bind_null(int index);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }
  // Binds every argument in order from index 1.
  template <class... Args>
  Statement& bind_all(const Args&... args) {
    int i = 0;
    (bind(++i, args), ...);
    return *this;
  }

  // Steps once: true while a row is available.
  bool step();
  // Steps to the end; for statements that return no rows.
  void run();
  void reset();

  bool is_null(int column) const;
  std::int64_t get_int(int column) const;
  double get_double(int column) const;
  std::string get_text(int column) const;
  std::optional<std::string> get_optional_text(int column) const;
  std::optional<std::int64_t> get_optional_int(int column) const;
  std::vector<unsigned char> get_blob(int column) const;
  Money get_money(int column) const { return Money::from_cents(get_int(column)); }
  Quantity get_quantity(int column) const { return Quantity::from_milli(get_int(column)); }
  std::optional<Money> get_optional_money(int column) const;

  // The same, by the column's name in the SELECT: records read rows by name, never by position.
  // An unknown name is a fault of our own SQL and throws DatabaseError.
  int column(std::string_view name) const;
  bool is_null(std::string_view name) const { return is_null(column(name)); }
  std::int64_t get_int(std::string_view name) const { return get_int(column(name)); }
  bool get_bool(std::string_view name) const { return get_int(column(name)) != 0; }
  std::string get_text(std::string_view name) const { return get_text(column(name)); }
  std::optional<std::string> get_optional_text(std::string_view name) const { return get_optional_text(column(name)); }
  std::optional<std::int64_t> get_optional_int(std::string_view name) const { return get_optional_int(column(name)); }
  std::vector<unsigned char> get_blob(std::string_view name) const { return get_blob(column(name)); }
  Money get_money(std::string_view name) const { return get_money(column(name)); }
  Quantity get_quantity(std::string_view name) const { return get_quantity(column(name)); }
  std::optional<Money> get_optional_money(std::string_view name) const { return get_optional_money(column(name)); }

 private:
  Connection* connection_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
};

class Connection {
 public:
  // Opens (or creates) the file. A non-empty key turns on page encryption: a raw 256-bit key as 64
  // hex digits, used as it is. A database keyed with the same text as a passphrase (the form of
  // earlier versions) is opened that way once and re-keyed with the raw key.
  Connection(const std::filesystem::path& path, const std::string& key = {}, int cache_kib = 16384);
  // An in-memory database, for tests of pure rules.
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(std::string_view sql);
  std::int64_t last_insert_id() const;
  int changes() const;
  sqlite3* handle() { return db_; }
  [[noreturn]] void fail(std::string_view what) const;

  // Prepared statements are kept per connection, by their SQL text, and handed out again reset:
  // no statement is compiled twice on a connection that runs it often.
  sqlite3_stmt* take_statement(std::string_view sql);
  void return_statement(std::string_view sql, sqlite3_stmt* stmt);

  // Where this connection's view of the file stands, for a reply kept between writes. Two equal
  // marks saw the same rows: the version moves with every commit of another connection, the changes
  // with this connection's own writes, and the serial tells apart connections opened one after
  // another at one address. Taken inside a read transaction, it is that transaction's.
  struct Mark {
    std::uint64_t connection = 0;
    std::int64_t version = 0;
    std::int64_t own_changes = 0;
    bool operator==(const Mark&) const = default;
  };
  Mark mark();

 private:
  void open(const std::filesystem::path& path);
  void apply_key(const std::string& key);
  void close();
  void configure();
  sqlite3* db_ = nullptr;
  int cache_kib_ = 16384;
  std::uint64_t serial_;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// Several statements that must see one state of the file: a read transaction from the first of them
// to the end of the scope, even while the writer commits in between. Nothing when the connection is
// already in a transaction (a write call's): that one is already consistent.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Connection& connection);
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  // Ends the read before the scope does (what follows reads nothing, or may see newer rows).
  void end();

 private:
  Connection& connection_;
  bool own_;
};

// BEGIN IMMEDIATE on construction; rolls back unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

// The server's connections: one writer, taken in turn for short BEGIN IMMEDIATE transactions, and
// a few readers that WAL lets read a consistent snapshot while the writer commits. Reads never wait
// for the writer, and the single writer rules out SQLITE_BUSY between our own threads.
class Database {
 public:
  // A writer alone (tests, tools): reads take the writer in turn.
  explicit Database(std::unique_ptr<Connection> writer) : writer_(std::move(writer)) {}
  Database(std::unique_ptr<Connection> writer, std::vector<std::unique_ptr<Connection>> readers);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // From now on the WAL is copied back into the file by a thread of its own, on `checkpointer`, as
  // soon as a commit leaves it `from_frames` frames long, instead of by the commit that crosses the
  // line: that copy and its flush of the whole file would otherwise land in one write call's reply.
  // Far past the line (a checkpoint kept from finishing) the committing call copies it, as before.
  void checkpoint_in_background(std::unique_ptr<Connection> checkpointer, int from_frames = 1000);
  // The checkpoints that thread has run (each pass over the WAL).
  std::uint64_t background_checkpoints() const { return checkpoints_.load(); }

  // Holds one connection for as long as it lives.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() { return *connection_; }
    Connection* operator->() { return connection_; }

   private:
    friend class Database;
    Lease(Database* owner, Connection* connection, std::unique_lock<std::mutex> writer_lock)
        : owner_(owner), connection_(connection), writer_lock_(std::move(writer_lock)) {}
    Database* owner_;
    Connection* connection_;
    std::unique_lock<std::mutex> writer_lock_;  // owned when this is the writer
  };
  // The writer alone, outside any batch: a batch left open is committed first.
  Lease write();
  Lease read();
  // For a short read around a write call (its token's check, its reply once committed): the writer
  // when it is free, else a reader. A reader drops its whole page cache whenever another connection
  // has committed, so after each sale's write it would read and decrypt every page again; the
  // writer's cache stays warm across its own commits. Never for a long read: writes wait for it.
  Lease brief_read();

  // Hands back the readers' page caches but those of the `keep` readers handed out next: reads come
  // from the most recently returned reader first, so a client's next request, seconds later, still
  // finds the pages of its last one there.
  void release_reader_caches(std::size_t keep);

  // A write call's turn on the writer (group commit). Calls that come while the writer is busy
  // share one transaction, each after the first in a savepoint of its own: the batch is committed,
  // one flush, when no call waits any more (or it is full). A refused call rolls back only its own.
  class Turn {
   public:
    explicit Turn(Database& database);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Connection& connection() { return *database_.writer_; }
    // Keeps or drops what the call wrote and lets the writer go. A kept call returns only once its
    // batch is on disk, and throws DatabaseError when that batch could not be committed.
    void finish(bool keep);

   private:
    Database& database_;
    std::unique_lock<std::mutex> lock_;
    std::uint64_t batch_ = 0;
  };

 private:
  static int on_wal_commit(void* self, sqlite3* handle, const char* name, int frames);
  void run_checkpoints();
  void give_back(Connection* reader);
  // With the writer held: commits the open batch and tells its calls how it went.
  void commit_batch();
  void batch_failed();
  bool batch_done(std::uint64_t batch) const { return finished_through_ >= batch; }

  static constexpr int kBatchLimit = 64;
  std::atomic<int> waiting_writers_{0};
  bool batch_open_ = false;
  int batch_calls_ = 0;
  std::uint64_t batch_number_ = 0;
  // Guarded by outcome_mutex_: the last batch that ended, and recent batches that failed.
  std::mutex outcome_mutex_;
  std::condition_variable batch_ended_;
  std::uint64_t finished_through_ = 0;
  std::deque<std::uint64_t> failed_batches_;

  std::mutex writer_mutex_;
  std::unique_ptr<Connection> writer_;
  std::vector<std::unique_ptr<Connection>> readers_;
  std::mutex pool_mutex_;
  std::condition_variable reader_free_;
  std::vector<Connection*> free_readers_;

  std::unique_ptr<Connection> checkpointer_;
  int checkpoint_from_ = 0;
  std::atomic<std::uint64_t> checkpoints_{0};
  // The WAL's length when the checkpointer last copied it.
  std::atomic<int> copied_frames_{0};
  std::mutex checkpoint_mutex_;
  std::condition_variable checkpoint_wake_;
  bool checkpoint_wanted_ = false;
  bool stopping_ = false;
  std::thread checkpoint_thread_;
};

}  // namespace zelko::db
