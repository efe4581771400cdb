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
    {8, "catalogue: packagings, tiers, packs, reference lists, vehicles, promotions", R"sql(
      -- Quantities (factor, min_quantity) in thousandths; money in hundredths of GNF.
      CREATE TABLE packagings (
        id             INTEGER PRIMARY KEY,
        variant_id     INTEGER NOT NULL REFERENCES variants(id) ON DELETE CASCADE,
        position       INTEGER NOT NULL,
        name           TEXT NOT NULL,
        unit_label     TEXT NOT NULL,
        factor         INTEGER NOT NULL CHECK (factor > 0),
        is_base        INTEGER NOT NULL DEFAULT 0,
        barcode        TEXT,
        display_price  INTEGER,
        floor_price    INTEGER,
        cost_price     INTEGER
      ) STRICT;
      CREATE INDEX packagings_variant ON packagings(variant_id, position);
      CREATE TABLE price_tiers (
        id            INTEGER PRIMARY KEY,
        variant_id    INTEGER NOT NULL REFERENCES variants(id) ON DELETE CASCADE,
        min_quantity  INTEGER NOT NULL CHECK (min_quantity >= 0),
        unit_price    INTEGER NOT NULL CHECK (unit_price >= 0),
        UNIQUE (variant_id, min_quantity)
      ) STRICT;
      CREATE TABLE bundle_items (
        id                    INTEGER PRIMARY KEY,
        bundle_variant_id     INTEGER NOT NULL REFERENCES variants(id) ON DELETE CASCADE,
        component_variant_id  INTEGER NOT NULL REFERENCES variants(id),
        quantity              INTEGER NOT NULL CHECK (quantity >= 1),
        UNIQUE (bundle_variant_id, component_variant_id)
      ) STRICT;
      CREATE INDEX bundle_items_component ON bundle_items(component_variant_id);
      CREATE TABLE catalogue_refs (
        id           INTEGER PRIMARY KEY,
        list         TEXT NOT NULL CHECK (list IN ('categories', 'families', 'brands', 'units', 'collections')),
        name         TEXT NOT NULL CHECK (name <> ''),
        description  TEXT
      ) STRICT;
      CREATE UNIQUE INDEX catalogue_refs_name ON catalogue_refs(list, name COLLATE NOCASE);
      CREATE TABLE vehicles (
        id         INTEGER PRIMARY KEY,
        make       TEXT NOT NULL CHECK (make <> ''),
        model      TEXT NOT NULL CHECK (model <> ''),
        year_from  INTEGER,
        year_to    INTEGER,
        trim       TEXT,
        is_active  INTEGER NOT NULL DEFAULT 1
      ) STRICT;
      CREATE TABLE fitments (
        id          INTEGER PRIMARY KEY,
        variant_id  INTEGER NOT NULL REFERENCES variants(id) ON DELETE CASCADE,
        vehicle_id  INTEGER NOT NULL REFERENCES vehicles(id),
        note        TEXT,
        UNIQUE (variant_id, vehicle_id)
      ) STRICT;
      CREATE INDEX fitments_vehicle ON fitments(vehicle_id);
      -- A percentage is kept in hundredths of a per cent, a fixed amount in hundredths of GNF.
      CREATE TABLE promotions (
        id             INTEGER PRIMARY KEY,
        name           TEXT NOT NULL CHECK (name <> ''),
        discount_type  TEXT NOT NULL CHECK (discount_type IN ('percentage', 'fixed')),
        value          INTEGER NOT NULL CHECK (value >= 0),
        scope          TEXT NOT NULL CHECK (scope IN ('all', 'category', 'family', 'brand')),
        scope_value    TEXT,
        valid_from     TEXT,
        valid_until    TEXT,
        is_active      INTEGER NOT NULL DEFAULT 1,
        created_at     TEXT NOT NULL
      ) STRICT;
      CREATE TABLE promo_codes (
        id             INTEGER PRIMARY KEY,
        code           TEXT NOT NULL UNIQUE,
        discount_type  TEXT NOT NULL CHECK (discount_type IN ('percentage', 'fixed')),
        value          INTEGER NOT NULL CHECK (value >= 0),
        min_amount     INTEGER NOT NULL DEFAULT 0,
        max_uses       INTEGER,
        used_count     INTEGER NOT NULL DEFAULT 0,
        valid_from     TEXT,
        valid_until    TEXT,
        description    TEXT,
        is_active      INTEGER NOT NULL DEFAULT 1,
        created_at     TEXT NOT NULL
      ) STRICT;
      -- Rates in GNF for 1 unit of the currency, in millionths (a unit may be worth less than 1 GNF).
      CREATE TABLE currency_rates (
        id             INTEGER PRIMARY KEY,
        currency_code  TEXT NOT NULL UNIQUE,
        buy_rate       INTEGER,
        sell_rate      INTEGER,
        rate_to_base   INTEGER NOT NULL,
        rate_date      TEXT
      ) STRICT;
      CREATE INDEX variants_product_active ON variants(product_id, is_active, id);
    )sql"},
      {40, "currency rate history", R"sql(
      -- Every saved rate, per 1 unit in millionths of GNF; deleting a current rate keeps these.
      CREATE TABLE currency_rate_history (
        id             INTEGER PRIMARY KEY,
        rate_date      TEXT NOT NULL,
        currency_code  TEXT NOT NULL,
        buy_rate       INTEGER,
        sell_rate      INTEGER,
        mid_rate       INTEGER
      ) STRICT;
      CREATE INDEX currency_rate_history_date ON currency_rate_history(rate_date, id);
    )sql"},
      {42, "photos of products and variants", R"sql(
      -- The stored file behind image_url, removed with its row or when a new photo replaces it.
      ALTER TABLE products ADD COLUMN image_file_id INTEGER REFERENCES files(id);
      ALTER TABLE variants ADD COLUMN image_file_id INTEGER REFERENCES files(id);
    )sql"},
      {43, "catalogue revision", R"sql(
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
    )sql"},
  };
}

}  // namespace zelko::catalogue
