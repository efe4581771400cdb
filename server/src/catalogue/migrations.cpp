#include "catalogue/routes.hpp"

#include "catalogue/lists/routes.hpp"
#include "catalogue/packagings/routes.hpp"
#include "catalogue/products/routes.hpp"
#include "catalogue/variants/routes.hpp"
#include "catalogue/vehicles/routes.hpp"

namespace zelko::catalogue {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  std::vector<db::Migration> all;
  for (auto family :
       {products::migrations, variants::migrations, packagings::migrations, vehicles::migrations, lists::migrations}) {
    auto list = family();
    all.insert(all.end(), list.begin(), list.end());
  }
  all.push_back({43, "catalogue revision", R"sql(
      -- Bumped in the transaction of every write to the rows the product list reads, by whoever
      -- writes them: a kept list of an older revision is never sent again.
      CREATE TABLE catalogue_revision (
        id        INTEGER PRIMARY KEY CHECK (id = 1),
        revision  INTEGER NOT NULL
      ) STRICT;
      INSERT INTO catalogue_revision (id, revision) VALUES (1, 0);
      CREATE TRIGGER products_revision_insert AFTER INSERT ON products BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER products_revision_update AFTER UPDATE ON products BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER products_revision_delete AFTER DELETE ON products BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER variants_revision_insert AFTER INSERT ON variants BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER variants_revision_update AFTER UPDATE ON variants BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER variants_revision_delete AFTER DELETE ON variants BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER packagings_revision_insert AFTER INSERT ON packagings BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER packagings_revision_update AFTER UPDATE ON packagings BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER packagings_revision_delete AFTER DELETE ON packagings BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER fitments_revision_insert AFTER INSERT ON fitments BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER fitments_revision_update AFTER UPDATE ON fitments BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
      CREATE TRIGGER fitments_revision_delete AFTER DELETE ON fitments BEGIN
        UPDATE catalogue_revision SET revision = revision + 1;
      END;
    )sql"});
  return all;
}

}  // namespace zelko::catalogue
