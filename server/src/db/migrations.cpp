/*
 * Brings a database up to the schema the server knows, one version at a time, and rebuilds tables
 * where SQLite cannot alter them in place. migrate sorts the list, compares it with the highest
 * version recorded in schema_migrations, and runs the SQL and then the step of each later version.
 * Version 59 has never_reuse_ids as its step, which picks the tables to change and passes each one
 * through rebuild_with_autoincrement to rebuild_table. Rebuilds depend on the connection state
 * migrate sets up around them: foreign keys off before the transaction opens, legacy renaming on
 * inside it. Errors are thrown as DatabaseError before the version commits.
 */
#include "db/migrations.hpp"

#include <algorithm>
#include <optional>
#include <regex>
#include <string>

namespace zelko::db {

std::vector<Migration> shared_migrations() {
  return {
      {1, "settings", R"sql(
      CREATE TABLE settings (
        key   TEXT PRIMARY KEY,
        value TEXT NOT NULL
      ) STRICT;
    )sql"},
      // After every table of the versions before it; a table made later is written with AUTOINCREMENT.
      {59, "ids never given again", "", never_reuse_ids, true},
  };
}

namespace {

// Makes an SQL identifier by doubling inner quotes: a"b becomes "a""b". Table and column names
// cannot be bound as parameters, so they pass through here before being joined into a statement.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

std::string table_sql(Connection& connection, const std::string& table) {
  Statement q(connection, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?");
  q.bind(1, table);
  if (!q.step()) throw DatabaseError("table " + table + " introuvable");
  return q.get_text("sql");
}

void rebuild_table(Connection& connection, const std::string& table, const std::string& sql) {
  // Matches only the head of the statement, up to the opening parenthesis, with the table name
  // quoted or bare. "CREATE TABLE settings (" becomes CREATE TABLE "settings__rebuilt" ( and the
  // column list after it is kept as given.
  static const std::regex head(R"(^\s*CREATE\s+TABLE\s+("[^"]+"|\S+?)(\s*\())", std::regex::icase);
  const std::string temporary = table + "__rebuilt";
  const std::string made = std::regex_replace(sql, head, "CREATE TABLE " + quoted(temporary) + "$2",
                                              std::regex_constants::format_first_only);
  // regex_replace returns its input unchanged when nothing matches, so a missing temporary name
  // means the head was not recognised. Stopping here leaves the old table untouched.
  if (made.find(temporary) == std::string::npos) throw DatabaseError("table " + table + " : schéma non reconnu");
  // The table's own indexes and triggers go with it; those of UNIQUE constraints come back with it.
  std::vector<std::string> again;
  {
    // Read before the drop, which removes these rows from the schema. The ORDER BY expression is 0
    // for an index and 1 for a trigger, so indexes are made again first. Indexes SQLite creates
    // for constraints have a NULL sql and are filtered out.
    Statement q(connection,
                "SELECT sql FROM sqlite_schema WHERE tbl_name = ? AND type IN ('index', 'trigger') AND sql IS NOT NULL"
                " ORDER BY type = 'trigger', name");
    q.bind(1, table);
    while (q.step()) again.push_back(q.get_text("sql"));
  }
  // Dropping the table forgets its AUTOINCREMENT counter, which may be above every id left.
  std::optional<std::int64_t> sequence;
  {
    // SQLite creates sqlite_sequence only once a table with AUTOINCREMENT has existed, and
    // querying it before then would be an error.
    Statement has(connection, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'sqlite_sequence'");
    if (has.step()) {
      Statement q(connection, "SELECT seq FROM sqlite_sequence WHERE name = ?");
      q.bind(1, table);
      if (q.step()) sequence = q.get_int("seq");
    }
  }
  // Naming the columns on both sides of the copy ties each value to its column by name. The list
  // comes from the old table, so the new statement must declare every one of them.
  std::string columns;
  {
    Statement q(connection, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    q.bind(1, table);
    while (q.step()) columns += (columns.empty() ? "" : ", ") + quoted(q.get_text("name"));
  }
  // The order matters: the old table is dropped only after its rows are copied, and the new one
  // takes the name only once it is free. Renaming the old table out of the way first could make
  // references in other tables follow it.
  connection.exec(made);
  connection.exec("INSERT INTO " + quoted(temporary) + " (" + columns + ") SELECT " + columns + " FROM " +
                  quoted(table));
  connection.exec("DROP TABLE " + quoted(table));
  connection.exec("ALTER TABLE " + quoted(temporary) + " RENAME TO " + quoted(table));
  // Run after the rename, since these statements name the table by its final name. Triggers are
  // also absent during the copy, so they do not fire for the copied rows.
  for (const auto& statement : again) connection.exec(statement);
  if (sequence) {
    // The rename carries the new table's counter along, but the copy has only raised it to the
    // highest id still present. With ids up to 7 left and an old counter of 12, MAX puts it back
    // to 12, so the next id is 13. The INSERT covers the case where the table has no counter row.
    Statement(connection, "UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?")
        .bind_all(*sequence, table)
        .run();
    Statement(connection,
              "INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? WHERE NOT EXISTS"
              " (SELECT 1 FROM sqlite_sequence WHERE name = ?)")
        .bind_all(table, *sequence, table)
        .run();
  }
}

namespace {

// True when the table's only key column is `id INTEGER`.
bool keyed_by_integer_id(Connection& connection, const std::string& table) {
  // pk is 0 for columns outside the primary key and otherwise the column's position in it. A
  // composite key gives two rows or more, so `keys` rejects it even if its last column is `id`.
  Statement q(connection, "SELECT name, type, pk FROM pragma_table_info(?) WHERE pk > 0");
  q.bind(1, table);
  int keys = 0;
  bool id = false;
  while (q.step()) {
    ++keys;
    id = q.get_text("name") == "id" && q.get_text("type") == "INTEGER";
  }
  return keys == 1 && id;
}

void rebuild_with_autoincrement(Connection& connection, const std::string& table, const std::string& sql) {
  // The word boundary keeps names such as sale_id from matching, because an underscore counts as a
  // word character. The captured spaces are put back, so the statement's layout survives.
  static const std::regex id_key(R"(\bid(\s+)INTEGER(\s+)PRIMARY(\s+)KEY\b)", std::regex::icase);
  std::string made = std::regex_replace(sql, id_key, "id$1INTEGER$2PRIMARY$3KEY AUTOINCREMENT",
                                        std::regex_constants::format_first_only);
  // The caller has already skipped statements containing AUTOINCREMENT, so its absence here means
  // the key was declared in a form the pattern does not cover, for instance in a separate PRIMARY
  // KEY clause.
  if (made.find("AUTOINCREMENT") == std::string::npos) throw DatabaseError("table " + table + " : schéma non reconnu");
  rebuild_table(connection, table, made);
}

// Foreign keys can only be switched outside a transaction: off for a version that rebuilds tables,
// so that dropping a table neither cascades nor fails, then back as they were.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Connection& connection) : connection_(connection) {
    Statement q(connection, "PRAGMA foreign_keys");
    was_on_ = q.step() && q.get_int("foreign_keys") != 0;
    q.reset();
    connection_.exec("PRAGMA foreign_keys = OFF");
  }
  ~ForeignKeysOff() {
    try {
      // migrate switches legacy_alter_table on inside the transaction, and it is switched off
      // here, whether the version committed or threw. Foreign keys come back only if they were on
      // at the start.
      connection_.exec("PRAGMA legacy_alter_table = OFF");
      if (was_on_) connection_.exec("PRAGMA foreign_keys = ON");
    } catch (const DatabaseError&) {
      // A pragma on an open connection does not fail; nothing is left to undo if it did.
    }
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

 private:
  Connection& connection_;
  bool was_on_ = false;
};

}  // namespace

void never_reuse_ids(Connection& connection) {
  static const std::regex autoincrement(R"(\bAUTOINCREMENT\b)", std::regex::icase);
  static const std::regex singleton(R"(CHECK\s*\(\s*id\s*=\s*1\s*\))", std::regex::icase);
  // The list is gathered in full before the loop, so no query is still reading the schema while
  // tables are dropped and made again.
  std::vector<std::pair<std::string, std::string>> tables;
  {
    // Ordinary tables only: not the shadow tables of a full-text index, nor SQLite's own.
    Statement q(connection,
                "SELECT l.name AS name, s.sql AS sql FROM pragma_table_list l"
                " JOIN sqlite_schema s ON s.name = l.name AND s.type = 'table'"
                " WHERE l.schema = 'main' AND l.type = 'table' AND l.name NOT LIKE 'sqlite_%' ORDER BY l.name");
    while (q.step()) tables.emplace_back(q.get_text("name"), q.get_text("sql"));
  }
  for (const auto& [table, sql] : tables) {
    if (std::regex_search(sql, autoincrement) || std::regex_search(sql, singleton)) continue;
    if (!keyed_by_integer_id(connection, table)) continue;
    rebuild_with_autoincrement(connection, table, sql);
  }
}

void migrate(Connection& connection, std::vector<Migration> migrations) {
  // A stable sort keeps the parts of a shared version in the order given. It also puts equal
  // versions side by side, so comparing neighbours is enough to find duplicates: 59 twice is
  // refused, 8 twice is accepted.
  std::stable_sort(migrations.begin(), migrations.end(),
                   [](const Migration& a, const Migration& b) { return a.version < b.version; });
  for (std::size_t i = 1; i < migrations.size(); ++i)
    if (migrations[i].version == migrations[i - 1].version && !is_shared_version(migrations[i].version))
      throw DatabaseError("deux migrations portent le numéro " + std::to_string(migrations[i].version) + " : " +
                          std::string(migrations[i - 1].name) + ", " + std::string(migrations[i].name));

  connection.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  int current = 0;
  {
    // Only the highest recorded version counts. A migration added later under a lower number would
    // be passed over on a database already beyond it, so new ones need a number above those
    // applied.
    Statement q(connection, "SELECT COALESCE(MAX(version), 0) AS version FROM schema_migrations");
    if (q.step()) current = static_cast<int>(q.get_int("version"));
  }
  const int latest = migrations.empty() ? 0 : migrations.back().version;
  if (current > latest)
    throw DatabaseError("la base a été écrite par une version plus récente du serveur (schéma " +
                        std::to_string(current) + ", connu jusqu'à " + std::to_string(latest) + ")");

  for (std::size_t i = 0; i < migrations.size();) {
    const int version = migrations[i].version;
    std::size_t end = i;
    while (end < migrations.size() && migrations[end].version == version) ++end;
    if (version > current) {
      const bool rebuilds = std::any_of(migrations.begin() + static_cast<std::ptrdiff_t>(i),
                                        migrations.begin() + static_cast<std::ptrdiff_t>(end),
                                        [](const Migration& m) { return m.rebuilds_tables; });
      // Declared before the transaction because SQLite ignores a foreign_keys change inside one.
      // Destruction runs in reverse, so the transaction has ended by the time the keys are
      // switched back on.
      std::optional<ForeignKeysOff> keys_off;
      if (rebuilds) keys_off.emplace(connection);
      Transaction tx(connection);
      // The rename that ends a rebuild leaves alone the triggers of other tables naming the table.
      if (rebuilds) connection.exec("PRAGMA legacy_alter_table = ON");
      std::string names;
      for (std::size_t k = i; k < end; ++k) {
        connection.exec(migrations[k].sql);
        if (migrations[k].step) migrations[k].step(connection);
        names += (names.empty() ? "" : ", ") + std::string(migrations[k].name);
      }
      if (rebuilds) {
        // The check returns one row per broken reference, and the first is enough to throw before
        // the commit and before the version is recorded.
        Statement check(connection, "PRAGMA foreign_key_check");
        if (check.step())
          throw DatabaseError("migration " + std::to_string(version) + " : une référence ne correspond plus (table " +
                              check.get_text("table") + ")");
      }
      // Recorded in the same transaction as the changes, so a version and its record are committed
      // together. Since version is the primary key, a shared version gets a single row with its
      // parts' names joined by commas.
      Statement(connection,
                "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, "
                "strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))")
          .bind_all(version, names)
          .run();
      tx.commit();
    }
    i = end;
  }
}

}  // namespace zelko::db
