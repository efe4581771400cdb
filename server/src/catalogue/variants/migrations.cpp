/*
 * Creates the variants table, its full-text index and the table of pack items, then makes SKUs and
 * barcodes unique. Triggers on variants and products keep variant_search in step, so code that
 * writes those tables does not have to write the index. That index stores no text of its own
 * (content = ''), which is why each trigger for a change deletes the entry and inserts it whole,
 * joined again from product and variant. A column added to the searched text must also join the
 * "UPDATE OF" list of its table's trigger, or its changes would not reach the index.
 */
#include "catalogue/variants/routes.hpp"

namespace zelko::catalogue::variants {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp). Versions 4 and 8 were written for the whole catalogue
// before it was split: each family holds its part of them, under the same number.
std::vector<db::Migration> migrations() {
  // In 57 the order matters: codes are trimmed and blank ones become NULL, then a code that a
  // lower id also holds is cleared, and only then are the unique indexes built, which would fail
  // on duplicates. If variants 3 and 8 hold "ab-1 " and "AB-1", 3 keeps "ab-1" and 8 ends with
  // NULL. The lowest id is not cleared, so the result does not depend on the order of the rows.
  // These updates fire variants_search_update, which takes the lost codes out of the search. The
  // filter <> '' leaves NULL out too, so many variants may have no code.
  return {
      {4, "variants", R"sql(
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
      {8, "packs, variants by product", R"sql(
      CREATE TABLE bundle_items (
        id                    INTEGER PRIMARY KEY,
        bundle_variant_id     INTEGER NOT NULL REFERENCES variants(id) ON DELETE CASCADE,
        component_variant_id  INTEGER NOT NULL REFERENCES variants(id),
        quantity              INTEGER NOT NULL CHECK (quantity >= 1),
        UNIQUE (bundle_variant_id, component_variant_id)
      ) STRICT;
      CREATE INDEX bundle_items_component ON bundle_items(component_variant_id);
      CREATE INDEX variants_product_active ON variants(product_id, is_active, id);
    )sql"},
      {57, "one variant per SKU and per barcode", R"sql(
      -- Codes are compared trimmed and case aside. Where variants share one, the oldest keeps it and
      -- the others lose it, to be given again: a code that finds two articles finds neither for sure.
      UPDATE variants SET sku = NULLIF(trim(sku), '') WHERE sku <> trim(sku) OR trim(sku) = '';
      UPDATE variants SET barcode = NULLIF(trim(barcode), '') WHERE barcode <> trim(barcode) OR trim(barcode) = '';
      UPDATE variants SET sku = NULL WHERE sku IS NOT NULL
        AND EXISTS (SELECT 1 FROM variants o WHERE o.sku = variants.sku COLLATE NOCASE AND o.id < variants.id);
      UPDATE variants SET barcode = NULL WHERE barcode IS NOT NULL
        AND EXISTS (SELECT 1 FROM variants o WHERE o.barcode = variants.barcode COLLATE NOCASE AND o.id < variants.id);
      DROP INDEX variants_sku;
      CREATE UNIQUE INDEX variants_sku ON variants(sku COLLATE NOCASE) WHERE sku <> '';
      CREATE UNIQUE INDEX variants_barcode_unique ON variants(barcode COLLATE NOCASE) WHERE barcode <> '';
    )sql"},
  };
}

}  // namespace zelko::catalogue::variants
