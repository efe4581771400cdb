/*
 * Gathers the migrations of the five catalogue families and appends two that span their tables: 43
 * adds a revision counter raised by triggers, 215 a log of the products touched at each revision.
 * The log's triggers read the counter, so 215 needs 43 and the families' tables to be in place.
 * The SQL of 215 is put together from strings, in two groups of triggers that differ in how they
 * find the product of a row.
 */
#include "catalogue/routes.hpp"

#include "catalogue/lists/routes.hpp"
#include "catalogue/packagings/routes.hpp"
#include "catalogue/products/routes.hpp"
#include "catalogue/variants/routes.hpp"
#include "catalogue/vehicles/routes.hpp"

#include <string>
#include <utility>

namespace zelko::catalogue {

// Append only: a migration that has run is never edited. Versions are shared by every family and
// applied in order (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  std::vector<db::Migration> all;
  for (auto family :
       {products::migrations, variants::migrations, packagings::migrations, vehicles::migrations, lists::migrations}) {
    auto list = family();
    // The result is not sorted by version: packagings brings 8 and 56, then lists brings another
    // 8. Code that reads this list cannot take its order, or the uniqueness of a number, for
    // granted.
    all.insert(all.end(), list.begin(), list.end());
  }
  // The check on id keeps the counter to a single row, which is why the triggers update it without
  // a WHERE. SQLite fires triggers once per row: a statement that changes 30 products raises the
  // revision by 30, so a difference between two revisions is not a number of saves. A rolled back
  // write takes its increments back with it.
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
  // A product names itself, a variant its product (both products when it moves).
  static const std::string own_rows = [] {
    std::string sql;
    // The column is where a row holds its product's id: for variants, the insert trigger logs
    // new.product_id. The counter has one row, so each SELECT from it adds one row to the log at
    // most.
    for (const auto& [table, column] : {std::pair{"products", "id"}, {"variants", "product_id"}}) {
      const std::string into = "  INSERT INTO catalogue_changes SELECT revision, ";
      const std::string col = column;
      sql += std::string("CREATE TRIGGER ") + table + "_change_insert AFTER INSERT ON " + table + " BEGIN\n";
      sql += into + "new." + col + " FROM catalogue_revision;\nEND;\n";
      sql += std::string("CREATE TRIGGER ") + table + "_change_update AFTER UPDATE ON " + table + " BEGIN\n";
      sql += into + "new." + col + " FROM catalogue_revision;\n";
      // A variant moved from product 7 to product 9 changes both: the statement above logs 9 and
      // this one logs 7. When the product stays the same the WHERE gives no row, and it is logged
      // once.
      sql += into + "old." + col + " FROM catalogue_revision WHERE old." + col + " <> new." + col + ";\nEND;\n";
      sql += std::string("CREATE TRIGGER ") + table + "_change_delete AFTER DELETE ON " + table + " BEGIN\n";
      sql += into + "old." + col + " FROM catalogue_revision;\nEND;\n";
    }
    return sql;
  }();
  // A packaging or fitment names its product through its variant. One deleted with its variant finds
  // no variant: the variant's own deletion has named its product.
  static const std::string through_variants = [] {
    std::string sql;
    // Two tables by three events make six triggers. The table is taken as a std::string so that
    // the literals around it can be joined with +.
    for (const std::string table : {"packagings", "fitments"})
      for (const auto& [event, row] : {std::pair{"insert", "v.id = new.variant_id"},
                                       {"update", "v.id IN (old.variant_id, new.variant_id)"},
                                       {"delete", "v.id = old.variant_id"}}) {
        sql += "CREATE TRIGGER " + table + "_change_" + event + " AFTER " + event + " ON " + table + " BEGIN\n";
        sql +=
            "  INSERT INTO catalogue_changes SELECT r.revision, v.product_id FROM catalogue_revision r, variants v\n";
        // The condition picks the variants whose products are logged. An update that moves a row
        // from one variant to another matches both; if they belong to the same product it is
        // logged twice, which the table allows.
        sql += std::string("  WHERE ") + row + ";\nEND;\n";
      }
    return sql;
  }();
  // Static, so the text is built once and outlives the returned list. The prune runs from the
  // counter's own update: at revision 8192, a multiple of 1024, it drops the rows below 4096. A
  // row of revision 4095 goes then, one of 4096 stays until 9216, so a row lasts between 4,097 and
  // 5,120 revisions.
  static const std::string changes = std::string(R"sql(
      -- The product of every row a write to the list's rows touched, with the revision seen as it
      -- was written: a kept list is brought up to date by building only those products again. Rows
      -- older than 4,096 revisions are dropped now and then; a list kept from before that is built
      -- whole.
      CREATE TABLE catalogue_changes (
        revision    INTEGER NOT NULL,
        product_id  INTEGER NOT NULL
      ) STRICT;
      CREATE INDEX catalogue_changes_revision ON catalogue_changes(revision);
      CREATE TRIGGER catalogue_changes_prune AFTER UPDATE OF revision ON catalogue_revision
      WHEN new.revision % 1024 = 0 BEGIN
        DELETE FROM catalogue_changes WHERE revision < new.revision - 4096;
      END;
    )sql") + own_rows + through_variants;
  all.push_back({215, "products each catalogue write touched", changes});
  return all;
}

}  // namespace zelko::catalogue
