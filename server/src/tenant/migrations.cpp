/*
 * Supplies the schema step, numbered 30, that widens the tenant table with the company's profile
 * texts, tax and invoicing choices, loyalty and bonus amounts, module overrides and image
 * references. The readers in records.cpp name these columns in their SQL, so the step has to run
 * before any of them is called. Optional columns stay NULL until they are filled in, while the
 * others start from a default.
 */
#include "tenant/routes.hpp"

namespace zelko::tenant {

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  // Each NOT NULL column carries a default because a tenant row may already exist when the column
  // is added. The amounts follow the hundredths rule: 100000 is 1 000 GNF per point and 5000 is a
  // point worth 50 GNF, the same figures LoyaltyRates falls back on.
  return {
      {30, "company profile and settings", R"sql(
      -- Money columns hold integer hundredths of GNF; the VAT rate is a decimal text checked on entry.
      ALTER TABLE tenant ADD COLUMN sector TEXT;
      ALTER TABLE tenant ADD COLUMN description TEXT;
      ALTER TABLE tenant ADD COLUMN website TEXT;
      ALTER TABLE tenant ADD COLUMN nif TEXT;
      ALTER TABLE tenant ADD COLUMN rccm TEXT;
      ALTER TABLE tenant ADD COLUMN business_type TEXT NOT NULL DEFAULT 'retail';
      ALTER TABLE tenant ADD COLUMN feature_overrides TEXT NOT NULL DEFAULT '{}';
      ALTER TABLE tenant ADD COLUMN vat_enabled INTEGER NOT NULL DEFAULT 0;
      ALTER TABLE tenant ADD COLUMN vat_rate TEXT NOT NULL DEFAULT '18';
      ALTER TABLE tenant ADD COLUMN invoice_footer TEXT;
      ALTER TABLE tenant ADD COLUMN debt_acknowledgment_enabled INTEGER NOT NULL DEFAULT 0;
      ALTER TABLE tenant ADD COLUMN debt_acknowledgment_text TEXT;
      ALTER TABLE tenant ADD COLUMN whatsapp_default_opt_in INTEGER NOT NULL DEFAULT 0;
      ALTER TABLE tenant ADD COLUMN ingredient_cost_method TEXT NOT NULL DEFAULT 'weighted_average';
      ALTER TABLE tenant ADD COLUMN order_invoicing TEXT NOT NULL DEFAULT 'per_delivery';
      ALTER TABLE tenant ADD COLUMN invoice_deliver_default INTEGER NOT NULL DEFAULT 1;
      ALTER TABLE tenant ADD COLUMN loyalty_gnf_per_point INTEGER NOT NULL DEFAULT 100000;
      ALTER TABLE tenant ADD COLUMN loyalty_point_value_gnf INTEGER NOT NULL DEFAULT 5000;
      ALTER TABLE tenant ADD COLUMN production_bonus_rate INTEGER NOT NULL DEFAULT 0;
      ALTER TABLE tenant ADD COLUMN distribution_bonus_rate INTEGER NOT NULL DEFAULT 0;
      ALTER TABLE tenant ADD COLUMN delivery_bonus_rate INTEGER NOT NULL DEFAULT 0;
      -- In halves: 4 is a multiplier of 2.
      ALTER TABLE tenant ADD COLUMN recruiter_multiplier_halves INTEGER NOT NULL DEFAULT 4;
      ALTER TABLE tenant ADD COLUMN document_formats TEXT NOT NULL DEFAULT '{}';
      ALTER TABLE tenant ADD COLUMN stamp_file_id INTEGER;
      ALTER TABLE tenant ADD COLUMN signature_file_id INTEGER;
    )sql"},
  };
}

}  // namespace zelko::tenant
