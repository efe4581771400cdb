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
    {7, "catalogue: packagings, tiers, packs, reference lists, vehicles, promotions", R"sql(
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
    {8, "stock levels and movements, treasury accounts, expense categories", R"sql(
      CREATE TABLE stock_levels (
        id          INTEGER PRIMARY KEY,
        store_id    INTEGER NOT NULL REFERENCES stores(id),
        variant_id  INTEGER NOT NULL REFERENCES variants(id),
        quantity    INTEGER NOT NULL DEFAULT 0,  -- thousandths of the stock unit
        threshold   INTEGER NOT NULL DEFAULT 0,  -- thousandths
        UNIQUE (store_id, variant_id)
      ) STRICT;
      CREATE INDEX stock_levels_variant ON stock_levels(variant_id);
      -- Every change of a stock level. A sale's movements carry its id in `reference`; the
      -- register's popularity counts them.
      CREATE TABLE stock_movements (
        id          INTEGER PRIMARY KEY,
        store_id    INTEGER NOT NULL REFERENCES stores(id),
        variant_id  INTEGER NOT NULL REFERENCES variants(id),
        kind        TEXT NOT NULL CHECK (kind IN ('restock', 'inventory', 'transfer_in', 'transfer_out', 'loss',
                                                 'sale', 'return', 'merge_in', 'merge_out')),
        quantity    INTEGER NOT NULL,  -- signed thousandths
        unit_cost   INTEGER,           -- hundredths of GNF per stock unit
        reference   TEXT,
        note        TEXT,
        user_id     INTEGER REFERENCES users(id),
        created_at  TEXT NOT NULL
      ) STRICT;
      CREATE INDEX stock_movements_variant ON stock_movements(variant_id);
      CREATE INDEX stock_movements_sales ON stock_movements(store_id, kind, variant_id);
      CREATE TABLE treasury_accounts (
        id                  INTEGER PRIMARY KEY,
        name                TEXT NOT NULL CHECK (name <> ''),
        kind                TEXT NOT NULL CHECK (kind IN ('cash', 'mobile_money', 'bank', 'fx_vault', 'other')),
        currency_code       TEXT NOT NULL DEFAULT 'GNF',
        opening_balance     INTEGER NOT NULL DEFAULT 0,  -- hundredths of the account's currency
        current_balance     INTEGER NOT NULL DEFAULT 0,
        payment_method_key  TEXT CHECK (payment_method_key IN ('cash', 'orange_money', 'mtn_momo', 'card')),
        note                TEXT,
        is_active           INTEGER NOT NULL DEFAULT 1,
        created_at          TEXT NOT NULL
      ) STRICT;
      -- One account collects each payment method of the register.
      CREATE UNIQUE INDEX treasury_accounts_method ON treasury_accounts(payment_method_key)
        WHERE payment_method_key IS NOT NULL;
      CREATE TABLE expense_categories (
        id                 INTEGER PRIMARY KEY,
        name               TEXT NOT NULL CHECK (name <> ''),
        syscohada_account  TEXT,
        is_active          INTEGER NOT NULL DEFAULT 1
      ) STRICT;
      CREATE UNIQUE INDEX expense_categories_name ON expense_categories(name COLLATE NOCASE);
    )sql"},
    {9, "sales, payments, receipts, cash sessions, treasury ledger, credit notes, loyalty", R"sql(
      -- Money columns hold integer hundredths of GNF, quantities integer thousandths.
      CREATE TABLE cash_sessions (
        id             INTEGER PRIMARY KEY,
        store_id       INTEGER NOT NULL REFERENCES stores(id),
        user_id        INTEGER NOT NULL REFERENCES users(id),
        opened_at      TEXT NOT NULL,
        opening_float  INTEGER NOT NULL CHECK (opening_float >= 0),
        closed_at      TEXT,
        counted_cash   INTEGER,
        notes          TEXT,
        final_report   TEXT  -- the Z report frozen at closing, as JSON
      ) STRICT;
      -- One open session per user: the register works for the session's store.
      CREATE UNIQUE INDEX cash_sessions_open ON cash_sessions(user_id) WHERE closed_at IS NULL;
      CREATE TABLE receipt_counters (
        store_id     INTEGER PRIMARY KEY REFERENCES stores(id),
        last_number  INTEGER NOT NULL
      ) STRICT;
      CREATE TABLE sales (
        id                     INTEGER PRIMARY KEY,
        store_id               INTEGER NOT NULL REFERENCES stores(id),
        channel                TEXT NOT NULL CHECK (channel IN ('pos_agent', 'pos_cashier', 'self_scan', 'online')),
        status                 TEXT NOT NULL DEFAULT 'draft'
                               CHECK (status IN ('draft', 'awaiting_payment', 'paid', 'cancelled', 'refunded')),
        receipt_number         TEXT,
        invoice_number         TEXT,
        customer_id            INTEGER REFERENCES customers(id),
        pricing_mode           TEXT NOT NULL DEFAULT 'retail' CHECK (pricing_mode IN ('retail', 'wholesale')),
        customer_rate          INTEGER NOT NULL DEFAULT 0,  -- hundredths of a per cent, from a B2B customer
        manual_discount        INTEGER,                     -- the cashier's discount; null: the customer's rate
        subtotal               INTEGER NOT NULL DEFAULT 0,
        discount_amount        INTEGER NOT NULL DEFAULT 0,
        total_amount           INTEGER NOT NULL DEFAULT 0,
        paid_amount            INTEGER NOT NULL DEFAULT 0,
        stock_mode             TEXT NOT NULL DEFAULT 'at_checkout' CHECK (stock_mode IN ('at_checkout', 'on_delivery')),
        loyalty_points_earned  INTEGER NOT NULL DEFAULT 0,
        cash_session_id        INTEGER REFERENCES cash_sessions(id),
        user_id                INTEGER REFERENCES users(id),
        origin_sale_id         INTEGER REFERENCES sales(id),  -- the sale an exchange started from
        created_at             TEXT NOT NULL,
        paid_at                TEXT,
        closed_at              TEXT   -- cancelled or refunded
      ) STRICT;
      CREATE UNIQUE INDEX sales_receipt ON sales(store_id, receipt_number) WHERE receipt_number IS NOT NULL;
      CREATE INDEX sales_created ON sales(created_at);
      CREATE INDEX sales_store_created ON sales(store_id, created_at);
      CREATE INDEX sales_session ON sales(cash_session_id);
      CREATE TABLE sale_items (
        id                   INTEGER PRIMARY KEY,
        sale_id              INTEGER NOT NULL REFERENCES sales(id) ON DELETE CASCADE,
        variant_id           INTEGER REFERENCES variants(id),
        packaging_id         INTEGER REFERENCES packagings(id),
        packaging_factor     INTEGER NOT NULL DEFAULT 1000,  -- stock units in one line unit, thousandths
        label                TEXT NOT NULL,
        quantity             INTEGER NOT NULL CHECK (quantity > 0),
        unit_price           INTEGER NOT NULL CHECK (unit_price >= 0),
        unit_display_price   INTEGER NOT NULL,
        floor_price          INTEGER NOT NULL DEFAULT 0,
        line_total           INTEGER NOT NULL,
        is_misc              INTEGER NOT NULL DEFAULT 0,
        negotiated           INTEGER NOT NULL DEFAULT 0,
        negotiation_reason   TEXT,
        approved_by          INTEGER REFERENCES users(id),
        promotion_id         INTEGER,
        delivered_qty        INTEGER NOT NULL DEFAULT 0,
        returned_qty         INTEGER NOT NULL DEFAULT 0,
        expense_category_id  INTEGER REFERENCES expense_categories(id),
        expense_amount       INTEGER,
        expense_account_id   INTEGER REFERENCES treasury_accounts(id),
        expense_note         TEXT,
        CHECK (delivered_qty >= 0 AND delivered_qty <= quantity),
        CHECK (is_misc = 1 OR variant_id IS NOT NULL)
      ) STRICT;
      CREATE INDEX sale_items_sale ON sale_items(sale_id);
      CREATE TABLE credit_notes (
        id                  INTEGER PRIMARY KEY,
        credit_note_number  TEXT NOT NULL UNIQUE,
        customer_id         INTEGER REFERENCES customers(id),
        sale_id             INTEGER REFERENCES sales(id),
        total_amount        INTEGER NOT NULL CHECK (total_amount >= 0),
        balance             INTEGER NOT NULL CHECK (balance >= 0 AND balance <= total_amount),
        created_at          TEXT NOT NULL
      ) STRICT;
      CREATE INDEX credit_notes_customer ON credit_notes(customer_id);
      CREATE TABLE sale_payments (
        id                   INTEGER PRIMARY KEY,
        sale_id              INTEGER NOT NULL REFERENCES sales(id),
        method               TEXT NOT NULL
                             CHECK (method IN ('cash', 'orange_money', 'mtn_momo', 'credit', 'card', 'credit_note')),
        amount               INTEGER NOT NULL CHECK (amount > 0),
        change_given         INTEGER NOT NULL DEFAULT 0 CHECK (change_given >= 0 AND change_given < amount),
        status               TEXT NOT NULL DEFAULT 'confirmed',
        external_reference   TEXT,
        credit_note_id       INTEGER REFERENCES credit_notes(id),
        idempotency_key      TEXT NOT NULL UNIQUE,
        treasury_account_id  INTEGER REFERENCES treasury_accounts(id),
        user_id              INTEGER REFERENCES users(id),
        created_at           TEXT NOT NULL
      ) STRICT;
      CREATE INDEX sale_payments_sale ON sale_payments(sale_id);
      -- Every movement of a treasury account; the account's current_balance is their running sum.
      CREATE TABLE ledger_entries (
        id               INTEGER PRIMARY KEY,
        account_id       INTEGER NOT NULL REFERENCES treasury_accounts(id),
        amount           INTEGER NOT NULL,  -- signed: above 0 money in
        label            TEXT NOT NULL,
        source           TEXT NOT NULL,     -- sale_payment, sale_expense, ...
        sale_id          INTEGER REFERENCES sales(id),
        payment_id       INTEGER REFERENCES sale_payments(id),
        cash_session_id  INTEGER REFERENCES cash_sessions(id),
        user_id          INTEGER REFERENCES users(id),
        created_at       TEXT NOT NULL
      ) STRICT;
      CREATE INDEX ledger_entries_account ON ledger_entries(account_id, created_at);
      CREATE INDEX ledger_entries_session ON ledger_entries(cash_session_id);
      -- What a customer's credit account owes, line by line; customers.credit_balance is their sum.
      CREATE TABLE customer_credit_entries (
        id           INTEGER PRIMARY KEY,
        customer_id  INTEGER NOT NULL REFERENCES customers(id),
        amount       INTEGER NOT NULL,  -- above 0: the customer owes more
        sale_id      INTEGER REFERENCES sales(id),
        payment_id   INTEGER REFERENCES sale_payments(id),
        created_at   TEXT NOT NULL
      ) STRICT;
      CREATE TABLE loyalty_entries (
        id           INTEGER PRIMARY KEY,
        customer_id  INTEGER NOT NULL REFERENCES customers(id),
        sale_id      INTEGER REFERENCES sales(id),
        points       INTEGER NOT NULL,  -- earned above 0, cancelled or spent below
        created_at   TEXT NOT NULL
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
