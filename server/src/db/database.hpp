#pragma once

#include "core/money.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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
};

class Connection {
 public:
  // Opens (or creates) the file. A non-empty key turns on page encryption.
  Connection(const std::filesystem::path& path, const std::string& key = {});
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

 private:
  void configure();
  sqlite3* db_ = nullptr;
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

// The server's one connection. Requests take it in turn: a cash register's load is far below
// what one SQLite connection serves, and it rules out SQLITE_BUSY between our own threads.
class Database {
 public:
  explicit Database(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

  class Lease {
   public:
    Lease(std::mutex& m, Connection& c) : lock_(m), connection_(c) {}
    Connection& operator*() { return connection_; }
    Connection* operator->() { return &connection_; }

   private:
    std::unique_lock<std::mutex> lock_;
    Connection& connection_;
  };
  Lease lease() { return Lease(mutex_, *connection_); }

 private:
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace zelko::db
