#include "catalogue/products/routes.hpp"

namespace zelko::catalogue::products {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp). Versions 4 and 8 were written for the whole catalogue
// before it was split: each family holds its part of them, under the same number.
std::vector<db::Migration> migrations() {
  return {
      {4, "products", R"sql(
      CREATE TABLE products (
        id                  INTEGER PRIMARY KEY,
        name                TEXT NOT NULL CHECK (name <> ''),
        description         TEXT,
        category            TEXT,
        family              TEXT,
        brand               TEXT,
        collection          TEXT,
        unit                TEXT,
        base_unit           TEXT NOT NULL DEFAULT 'piece',
        quantity_precision  INTEGER NOT NULL DEFAULT 0 CHECK (quantity_precision IN (0, 2, 3)),
        dimension_mode      TEXT NOT NULL DEFAULT 'none',
        product_type        TEXT NOT NULL DEFAULT 'finished_good',
        sold_by_weight      INTEGER NOT NULL DEFAULT 0,
        is_active           INTEGER NOT NULL DEFAULT 1,
        image_url           TEXT,
        created_at          TEXT NOT NULL
      ) STRICT;
    )sql"},
      {42, "photos of products and variants", R"sql(
      -- The stored file behind image_url, removed with its row or when a new photo replaces it.
      ALTER TABLE products ADD COLUMN image_file_id INTEGER REFERENCES files(id);
      ALTER TABLE variants ADD COLUMN image_file_id INTEGER REFERENCES files(id);
    )sql"},
  };
}

}  // namespace zelko::catalogue::products
