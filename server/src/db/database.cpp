#include "db/database.hpp"

#include <sqlite3.h>

namespace zelko::db {

Connection::Connection(const std::filesystem::path& path, const std::string& key) {
  const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError("ouverture de " + path.string() + " : " + message);
  }
  if (!key.empty() && sqlite3_key(db_, key.data(), static_cast<int>(key.size())) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError("clé de la base : " + message);
  }
  configure();
}

Connection::Connection() {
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
  // Encrypted pages are decrypted on every read from the file: keep a good share of them in memory.
  exec("PRAGMA cache_size = -65536");
}

Connection::~Connection() {
  if (db_) sqlite3_close_v2(db_);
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

Statement::Statement(Connection& connection, std::string_view sql) : connection_(&connection) {
  if (sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                         nullptr) != SQLITE_OK)
    connection.fail("préparation");
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(std::exchange(other.stmt_, nullptr)) {}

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
  ZELKO_CHECK_BIND(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                     SQLITE_TRANSIENT));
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
  const int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i)
    if (const char* n = sqlite3_column_name(stmt_, i); n && name == n) return i;
  throw DatabaseError("colonne inconnue : " + std::string(name));
}

std::vector<unsigned char> Statement::get_blob(int column) const {
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (!data || size <= 0) return {};
  return {data, data + size};
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
  connection_.exec("BEGIN IMMEDIATE");
}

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
