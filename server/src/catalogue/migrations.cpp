#include "catalogue/migrations.hpp"

namespace zelko::catalogue {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  return {
      {4, "products and variants", R"sql(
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
      -- Money columns hold integer hundredths of GNF.
      CREATE TABLE variants (
        id               INTEGER PRIMARY KEY,
        product_id       INTEGER NOT NULL REFERENCES products(id) ON DELETE CASCADE,
        name             TEXT NOT NULL DEFAULT 'Standard',
        sku              TEXT,
        barcode          TEXT,
        description      TEXT,
        display_price    INTEGER NOT NULL DEFAULT 0,
        floor_price      INTEGER NOT NULL DEFAULT 0,
        cost_price       INTEGER NOT NULL DEFAULT 0,
        wholesale_price  INTEGER,
        negotiable       INTEGER NOT NULL DEFAULT 1,
        is_active        INTEGER NOT NULL DEFAULT 1,
        is_bundle        INTEGER NOT NULL DEFAULT 0,
        image_url        TEXT,
        size             TEXT,
        color            TEXT
      ) STRICT;
      CREATE INDEX variants_product ON variants(product_id);
      CREATE INDEX variants_sku ON variants(sku COLLATE NOCASE) WHERE sku IS NOT NULL;
      CREATE INDEX variants_barcode ON variants(barcode) WHERE barcode IS NOT NULL;
      -- One row per variant, rowid = variant id: product name, variant name, codes and category.
      CREATE VIRTUAL TABLE variant_search USING fts5(
        text, tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3 4 5 6', content = '',
        contentless_delete = 1);
      CREATE TRIGGER variants_search_insert AFTER INSERT ON variants BEGIN
        INSERT INTO variant_search(rowid, text)
        SELECT new.id, concat_ws(' ', p.name, new.name, new.sku, new.barcode, p.category, p.brand)
        FROM products p WHERE p.id = new.product_id;
      END;
      CREATE TRIGGER variants_search_update AFTER UPDATE OF product_id, name, sku, barcode ON variants BEGIN
        DELETE FROM variant_search WHERE rowid = old.id;
        INSERT INTO variant_search(rowid, text)
        SELECT new.id, concat_ws(' ', p.name, new.name, new.sku, new.barcode, p.category, p.brand)
        FROM products p WHERE p.id = new.product_id;
      END;
      CREATE TRIGGER variants_search_delete AFTER DELETE ON variants BEGIN
        DELETE FROM variant_search WHERE rowid = old.id;
      END;
      CREATE TRIGGER products_search_update AFTER UPDATE OF name, category, brand ON products BEGIN
        DELETE FROM variant_search WHERE rowid IN (SELECT id FROM variants WHERE product_id = new.id);
        INSERT INTO variant_search(rowid, text)
        SELECT v.id, concat_ws(' ', new.name, v.name, v.sku, v.barcode, new.category, new.brand)
        FROM variants v WHERE v.product_id = new.id;
      END;
    )sql"},
  };
}

}  // namespace zelko::catalogue
