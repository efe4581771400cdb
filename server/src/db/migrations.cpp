#include "db/migrations.hpp"

#include <string>

namespace zelko::db {

namespace {

// Append only. Each entry runs once, in order, inside its own transaction.
constexpr Migration kMigrations[] = {
    {1, "settings", R"sql(
      CREATE TABLE settings (
        key   TEXT PRIMARY KEY,
        value TEXT NOT NULL
      ) STRICT;
    )sql"},
};

}  // namespace

std::span<const Migration> schema_migrations() { return kMigrations; }

void migrate(Connection& connection, std::span<const Migration> migrations) {
  connection.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");

  int current = 0;
  {
    Statement q(connection, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    if (q.step()) current = static_cast<int>(q.get_int(0));
  }
  const int latest = migrations.empty() ? 0 : migrations.back().version;
  if (current > latest)
    throw DatabaseError("la base a été écrite par une version plus récente du serveur (schéma " +
                        std::to_string(current) + ", connu jusqu'à " + std::to_string(latest) + ")");

  int previous = 0;
  for (const Migration& m : migrations) {
    if (m.version <= previous) throw DatabaseError("migrations hors d'ordre : " + std::string(m.name));
    previous = m.version;
    if (m.version <= current) continue;
    Transaction tx(connection);
    connection.exec(m.sql);
    Statement(connection,
              "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, "
              "strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))")
        .bind_all(m.version, m.name)
        .run();
    tx.commit();
  }
}

}  // namespace zelko::db
