/*
 * Reads and updates the single takeover row whose id is 1; the writers only update, so they rely
 * on the row the migration inserted.
 */
#include "reprise/records.hpp"

namespace zelko::reprise {

State load_state(db::Connection& db) {
  db::Statement q(db, "SELECT go_live_date, opening_closed FROM reprise_state WHERE id = 1");
  // Without the row, the state reads as no date and not closed.
  if (!q.step()) return {};
  return {q.get_optional_text("go_live_date"), q.get_bool("opening_closed")};
}

void save_go_live_date(db::Connection& db, const std::string& date) {
  db::Statement(db, "UPDATE reprise_state SET go_live_date = ? WHERE id = 1").bind(1, date).run();
}

void lock(db::Connection& db) { db::Statement(db, "UPDATE reprise_state SET opening_closed = 1 WHERE id = 1").run(); }

}  // namespace zelko::reprise
