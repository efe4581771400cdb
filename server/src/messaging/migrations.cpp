/*
 * Creates the two tables of WhatsApp messaging: a single row of settings, and a log that gains one
 * row per message.
 */
#include "messaging/routes.hpp"

namespace zelko::messaging {

// Append only: a migration that has run is never edited (see db/migrations.hpp).
std::vector<db::Migration> migrations() {
  // The CHECK on id holds the settings to one row, inserted at once with its defaults: country
  // code 224, disabled, no token. The log's status and doc_type have no CHECK, so their vocabulary
  // rests on the code() functions of the records.
  return {
      {170, "WhatsApp settings and the log of messages sent or simulated", R"sql(
      CREATE TABLE messaging_settings (
        id                    INTEGER PRIMARY KEY CHECK (id = 1),
        business_name         TEXT,
        phone_number_id       TEXT,
        default_country_code  TEXT NOT NULL DEFAULT '224',
        enabled               INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),
        access_token          TEXT
      ) STRICT;
      INSERT INTO messaging_settings (id) VALUES (1);
      CREATE TABLE whatsapp_messages (
        id                   INTEGER PRIMARY KEY AUTOINCREMENT,
        created_at           TEXT NOT NULL,
        to_phone             TEXT NOT NULL,
        doc_type             TEXT NOT NULL,
        status               TEXT NOT NULL,
        body                 TEXT,
        error                TEXT,
        provider_message_id  TEXT,
        user_id              INTEGER REFERENCES users(id)
      ) STRICT;
        )sql"},
  };
}

}  // namespace zelko::messaging
