/*
 * Answers the stock's HTTP requests: each handler turns query parameters or a body into typed
 * input, calls the service or the ledger's queries, and maps the outcome to a reply. The writes of
 * goods parse first and act second, passing on the caller's user id, while the threshold's handler
 * hands its body over whole; the writes all end in `done`. Both lists write their JSON by hand
 * into a string instead of building a document. The level list goes further and streams, so its
 * reading belongs to the reply and not to the handler's own connection.
 */
#include "stock/routes.hpp"

#include <algorithm>

#include "catalogue/records.hpp"
#include "core/json.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "http/json_text.hpp"
#include "stock/records.hpp"
#include "stock/service.hpp"

namespace zelko::stock {

namespace {

// The size is tested after a whole row, so a piece may exceed this by what the last row added.
constexpr std::size_t kStreamPiece = 64 * 1024;

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Written as text row by row as the rows are read: 50,000 levels never sit in memory as one document. The
// reply's X-Stock-Version, given back as `since`, asks for the levels moved after it only.
Result<Reply> list_levels(Request& req) {
  std::optional<std::int64_t> store;
  if (auto s = req.query("store_id"); s && !s->empty()) {
    store = http::parse_id(*s);
    if (!store) return field_error("store_id", "Magasin invalide.");
  }
  std::optional<std::int64_t> since;
  if (auto s = req.query("since"); s && !s->empty()) {
    // "0" is accepted here by itself, whatever `parse_id` makes of it, so a client may ask for the
    // movements from the very start.
    since = *s == "0" ? std::optional<std::int64_t>(0) : http::parse_id(*s);
    if (!since) return field_error("since", "Version du stock invalide.");
  }
  // Read before the levels on purpose: a movement landing in between shows in the rows and is sent
  // again for the next `since`. Read afterwards, the version could cover a movement the rows lack,
  // and the client would never receive it.
  const auto version = stock_version(req.db());
  // The writer takes its own read lease and copies the two filters, because it may run once this
  // handler's locals are gone.
  auto reply = Reply::streamed(
      [&database = req.database(), store, since](const Reply::Write& write) {
        auto lease = database.read();
        std::string out = "[";
        bool first = true;
        // Holds the last answer of `write`: false ends the reading after the current row and
        // leaves out the closing bracket.
        bool open = true;
        each_level(*lease, store, since, [&](const LevelRow& l) {
          if (!first) out += ',';
          first = false;
          http::JsonRecord row(out);
          row.id("id", l.id)
              .id("store_id", l.store_id)
              .id("variant_id", l.variant_id)
              .text("product", l.product)
              .text("variant", l.variant);
          if (l.sku) row.text("sku", *l.sku);
          // A negative level is shown as it is but valued at 0. The reorder flag includes
          // equality, so a level of 0 with a threshold of 0 reads true.
          row.text("quantity", l.quantity.to_string())
              .text("unit", l.unit)
              .text("reserved", l.reserved.to_string())
              .number("threshold", l.threshold)
              .text("stock_value",
                    format_wide_fixed_point(wide_line_amount(l.cost_price, std::max(l.quantity, Quantity())), 2, 2))
              .boolean("needs_reorder", l.quantity <= l.threshold);
          row.end();
          if (out.size() >= kStreamPiece) {
            open = write(out);
            out.clear();
          }
          return open;
        });
        out += ']';
        if (open) write(out);
      },
      "application/json; charset=utf-8");
  reply.headers.push_back({"X-Stock-Version", std::to_string(version)});
  return reply;
}

// `status` applies to success only; a failure is returned as the service's error.
Result<Reply> done(Status s, int status = 200) {
  if (!s) return s.error();
  return Reply::json(nlohmann::json::object(), status);
}

// An entry of goods: the quantity counted in a packaging is converted to stock units.
Result<Reply> post_restock(Request& req) {
  auto input = read_restock(req.body);
  if (!input) return input.error();
  return done(stock::restock(req.db(), input.value(), req.user_id()), 201);
}

Result<Reply> post_inventory(Request& req) {
  auto input = read_count(req.body);
  if (!input) return input.error();
  return done(count(req.db(), input.value(), req.user_id()));
}

Result<Reply> post_loss(Request& req) {
  auto input = read_loss(req.body);
  if (!input) return input.error();
  return done(record_loss(req.db(), input.value(), req.user_id()));
}

Result<Reply> post_transfer(Request& req) {
  auto input = read_transfer(req.body);
  if (!input) return input.error();
  return done(stock::transfer(req.db(), input.value(), req.user_id()));
}

Result<Reply> post_threshold(Request& req) {
  // The id is that of a level row, not of a variant. A malformed one gets the same answer as an
  // unknown one.
  const auto id = http::parse_id(req.param("id"));
  if (!id) return Error::not_found("Ligne de stock introuvable.");
  return done(change_threshold(req.db(), *id, req.body));
}

Result<Reply> list_movements(Request& req) {
  MovementQuery mq;
  // One loop fills the three filters through pointers into `mq`; a parameter absent or empty
  // leaves its slot unset.
  for (auto [name, slot] : {std::pair{"store_id", &mq.store_id}, std::pair{"variant_id", &mq.variant_id},
                            std::pair{"before", &mq.before}}) {
    if (auto s = req.query(name); s && !s->empty()) {
      *slot = http::parse_id(*s);
      if (!*slot) return field_error(name, "Paramètre invalide.");
    }
  }
  if (auto s = req.query("limit"); s && !s->empty()) {
    const auto n = http::parse_id(*s);
    // The upper bound is tested before the cast, so the value fits an int.
    if (!n || *n > 2000) return field_error("limit", "La limite va de 1 à 2000.");
    mq.limit = static_cast<int>(*n);
  }
  // Written as text, with the keys in the order a JSON document would have sorted them.
  std::string out = "[";
  for (const auto& m : movements(req.db(), mq)) {
    // Only the opening bracket is there before the first row, hence no comma at size 1.
    if (out.size() > 1) out += ',';
    http::JsonRecord row(out);
    row.text("created_at", m.created_at)
        .id("id", m.id)
        .text("movement_type", m.kind)
        .text_or_null("note", m.note)
        .text("product", m.product)
        .text("quantity", m.quantity.to_string())
        .text("quantity_after", m.quantity_after.to_string())
        .text_or_null("reason", m.reason);
    if (m.sku) row.text("sku", *m.sku);
    row.id("store_id", m.store_id)
        .text_or_null("transfer_ref", m.transfer_ref)
        .text("variant", m.variant)
        .id("variant_id", m.variant_id);
    row.end();
  }
  out += ']';
  return Reply::file(std::move(out), "application/json; charset=utf-8");
}

}  // namespace

std::vector<http::Route> routes() {
  const auto manager = Access::at_least(Role::Manager);
  return {
      {Method::Get, "/api/v1/stock", list_levels, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/stock/restock", post_restock, manager, Mode::Write},
      {Method::Post, "/api/v1/stock/inventory", post_inventory, manager, Mode::Write},
      {Method::Post, "/api/v1/stock/loss", post_loss, manager, Mode::Write},
      {Method::Post, "/api/v1/stock/transfer", post_transfer, manager, Mode::Write},
      {Method::Patch, "/api/v1/stock/{id}/threshold", post_threshold, manager, Mode::Write},
      {Method::Get, "/api/v1/stock/movements", list_movements, manager, Mode::Read},
  };
}

}  // namespace zelko::stock
