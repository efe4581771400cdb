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
    {2, "tenant, stores, users and sessions", R"sql(
      CREATE TABLE tenant (
        id                INTEGER PRIMARY KEY CHECK (id = 1),
        name              TEXT NOT NULL,
        legal_name        TEXT,
        country           TEXT NOT NULL DEFAULT 'GN',
        currency          TEXT NOT NULL DEFAULT 'GNF',
        logo_file_id      INTEGER,
        attribute_first   TEXT NOT NULL DEFAULT 'Taille',
        attribute_second  TEXT NOT NULL DEFAULT 'Couleur',
        created_at        TEXT NOT NULL
      ) STRICT;
      CREATE TABLE stores (
        id          INTEGER PRIMARY KEY,
        name        TEXT NOT NULL,
        address     TEXT,
        city        TEXT,
        phone       TEXT,
        is_active   INTEGER NOT NULL DEFAULT 1,
        is_virtual  INTEGER NOT NULL DEFAULT 0,
        created_at  TEXT NOT NULL
      ) STRICT;
      CREATE TABLE users (
        id                    INTEGER PRIMARY KEY,
        full_name             TEXT NOT NULL,
        phone                 TEXT NOT NULL UNIQUE,
        role                  TEXT NOT NULL CHECK (role IN ('client', 'agent', 'cashier', 'manager', 'admin')),
        store_id              INTEGER REFERENCES stores(id),
        is_active             INTEGER NOT NULL DEFAULT 1,
        employee_id           TEXT,
        password_hash         TEXT NOT NULL,
        must_change_password  INTEGER NOT NULL DEFAULT 0,
        created_at            TEXT NOT NULL
      ) STRICT;
      CREATE TABLE user_permission_overrides (
        user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        permission  TEXT NOT NULL,
        granted     INTEGER NOT NULL,
        PRIMARY KEY (user_id, permission)
      ) STRICT;
      CREATE TABLE sessions (
        id               INTEGER PRIMARY KEY,
        user_id          INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        access_hash      TEXT NOT NULL UNIQUE,
        access_expires   INTEGER NOT NULL,
        refresh_hash     TEXT NOT NULL UNIQUE,
        refresh_expires  INTEGER NOT NULL,
        restricted       INTEGER NOT NULL DEFAULT 0,
        created_at       TEXT NOT NULL
      ) STRICT;
      CREATE INDEX sessions_user ON sessions(user_id);
      CREATE TABLE local_pins (
        user_id       INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
        pin_hash      TEXT NOT NULL,
        failed_tries  INTEGER NOT NULL DEFAULT 0,
        blocked       INTEGER NOT NULL DEFAULT 0,
        updated_at    TEXT NOT NULL
      ) STRICT;
    )sql"},
    {3, "terminal activation", R"sql(
      CREATE TABLE terminal (
        id            INTEGER PRIMARY KEY CHECK (id = 1),
        code          TEXT NOT NULL,
        name          TEXT NOT NULL,
        store_id      INTEGER NOT NULL REFERENCES stores(id),
        central_url   TEXT NOT NULL,
        activated_by  INTEGER NOT NULL REFERENCES users(id),
        activated_at  TEXT NOT NULL
      ) STRICT;
      CREATE TABLE pending_activations (
        id           INTEGER PRIMARY KEY,
        token_hash   TEXT NOT NULL UNIQUE,
        user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        expires_at   INTEGER NOT NULL
      ) STRICT;
    )sql"},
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
    {5, "customers", R"sql(
      CREATE TABLE customers (
        id                        INTEGER PRIMARY KEY,
        code                      TEXT UNIQUE,
        full_name                 TEXT NOT NULL,
        phone                     TEXT NOT NULL DEFAULT '',
        customer_type             TEXT NOT NULL DEFAULT 'retail' CHECK (customer_type IN ('retail', 'b2b')),
        discount_rate             INTEGER NOT NULL DEFAULT 0,  -- hundredths of a per cent
        loyalty_points            INTEGER NOT NULL DEFAULT 0,
        address                   TEXT,
        credit_balance            INTEGER NOT NULL DEFAULT 0,  -- hundredths of GNF; above 0 the customer owes
        recruited_by_employee_id  TEXT,
        whatsapp_opt_in           INTEGER NOT NULL DEFAULT 0,
        created_at                TEXT NOT NULL
      ) STRICT;
      CREATE INDEX customers_name ON customers(full_name COLLATE NOCASE);
      CREATE INDEX customers_phone ON customers(phone);
    )sql"},
    {6, "document verification and files", R"sql(
      CREATE TABLE verification_tokens (
        token        TEXT PRIMARY KEY,
        kind_label   TEXT NOT NULL,
        number       TEXT,
        date         TEXT,
        party        TEXT,
        amount       INTEGER,  -- hundredths of the currency
        currency     TEXT NOT NULL DEFAULT 'GNF',
        status       TEXT NOT NULL,
        tone         TEXT NOT NULL DEFAULT 'neutral' CHECK (tone IN ('success', 'warning', 'danger', 'neutral')),
        lines        TEXT NOT NULL DEFAULT '[]',
        created_at   TEXT NOT NULL
      ) STRICT;
      CREATE TABLE files (
        id            INTEGER PRIMARY KEY,
        content_type  TEXT NOT NULL,
        bytes         BLOB NOT NULL,
        created_at    TEXT NOT NULL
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
