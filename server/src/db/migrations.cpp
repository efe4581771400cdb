#include "db/migrations.hpp"

#include <algorithm>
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
  };
}

void migrate(Connection& connection, std::vector<Migration> migrations) {
  std::stable_sort(migrations.begin(), migrations.end(),
                   [](const Migration& a, const Migration& b) { return a.version < b.version; });
  for (std::size_t i = 1; i < migrations.size(); ++i)
    if (migrations[i].version == migrations[i - 1].version && migrations[i].version > kLastSharedVersion)
      throw DatabaseError("deux migrations portent le numéro " + std::to_string(migrations[i].version) + " : " +
                          std::string(migrations[i - 1].name) + ", " + std::string(migrations[i].name));

  connection.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  int current = 0;
  {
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
      Transaction tx(connection);
      std::string names;
      for (std::size_t k = i; k < end; ++k) {
        connection.exec(migrations[k].sql);
        names += (names.empty() ? "" : ", ") + std::string(migrations[k].name);
      }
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

