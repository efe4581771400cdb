// The treasury ledger with ENTRIES entries (100 000) over four accounts, every one written by
// treasury::post in the setup. Then RUNS rounds (200), each in turn: the trivial endpoint, one page of
// 100 entries of one account, and a movement's POST beside a raw commit on the same file; and
// LIST_RUNS rounds (20) of one account's entries unpaged beside the floor (the same rows read from the
// file by a connection of this program and written as JSON). Prints p50, p99 and the ratios.
// Run: build/bench/zelko_treasury_ledger        (ENTRIES=20000 RUNS=50 for a shorter run)
#include "app.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/json.hpp"
#include "db/database.hpp"
#include "support.hpp"
#include "support/server_process.hpp"
#include "treasury/service.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zelko::bench;
using nlohmann::json;
using zelko::bench::figures;
using zelko::bench::ms_since;
using zelko::bench::setting;
using zelko::bench::settings_of;
using zelko::test::ServerProcess;
namespace treasury = zelko::treasury;

// Postings go round the accounts by `i % kAccounts`, so 100 000 entries put 25 000 on each one,
// and that is about what the unpaged list has to return.
constexpr int kAccounts = 4;

// The floor: one account's rows as stored, newest first, written as the same JSON records.
std::string rows_as_json(zelko::db::Connection& db, std::int64_t account) {
  // Columns are read by name below, so a column renamed or dropped here breaks the loop. Keep the
  // fields in step with the ledger's own JSON, or the floor no longer measures the same work.
  zelko::db::Statement q(db,
                         "SELECT id, entry_date, account_id, piece_type, note, reference, amount, currency_code,"
                         " balance_after, receipt_number, created_at FROM ledger_entries WHERE account_id = ?"
                         " ORDER BY id DESC");
  q.bind(1, account);
  json out = json::array();
  // For the columns that may be NULL: they become JSON null instead of being read as text.
  auto text = [&](const char* c) { return q.is_null(c) ? json(nullptr) : json(q.get_text(c)); };
  while (q.step()) {
    // The stored amount carries its sign, while the record splits it: -1500 becomes direction
    // "out" with the amount negated to 1500, and a zero counts as "in".
    const auto amount = q.get_money("amount");
    out.push_back({{"id", std::to_string(q.get_int("id"))},
                   {"entry_date", q.get_text("entry_date")},
                   {"account_id", std::to_string(q.get_int("account_id"))},
                   {"piece_type", q.get_text("piece_type")},
                   {"note", text("note")},
                   {"reference", text("reference")},
                   {"direction", amount.is_negative() ? "out" : "in"},
                   {"amount", (amount.is_negative() ? amount.negated().value() : amount).to_string()},
                   {"currency_code", q.get_text("currency_code")},
                   {"balance_after", q.get_money("balance_after").to_string()},
                   {"receipt_number", text("receipt_number")},
                   {"created_at", q.get_text("created_at")}});
  }
  return out.dump();
}

// Frames a commit adds to the WAL: what it costs in pages written (and encrypted, and synced).
int frames_of(sqlite3* handle, zelko::db::Connection& db, const std::function<void()>& write) {
  // SQLite takes the hook as a plain function pointer, so the lambda can capture nothing and hands
  // its figure over through this static. It holds the length of the whole WAL after the latest
  // commit, not what that commit added.
  static int last = 0;
  // SQLite keeps one WAL hook per connection and its automatic checkpoint is itself such a hook,
  // so this one also suspends checkpoints on the connection between the two commits that are
  // compared.
  sqlite3_wal_hook(
      handle,
      [](void*, sqlite3*, const char*, int frames) {
        last = frames;
        return SQLITE_OK;
      },
      nullptr);
  // This first commit gives the starting length. If an earlier checkpoint lets the WAL start again
  // from its beginning, that happens here and not inside the measured commit.
  db.exec("BEGIN IMMEDIATE");
  // A real change: a commit that changes nothing adds no frame and would not call the hook.
  zelko::db::Statement(db, "UPDATE settings SET value = hex(randomblob(4)) WHERE key = 'bench'").run();
  db.exec("COMMIT");
  const int before = last;
  db.exec("BEGIN IMMEDIATE");
  // Runs inside the open transaction, so `write` must not issue a BEGIN of its own. With a WAL of
  // 12 frames after the first commit and 19 after this one, the answer is 7.
  write();
  db.exec("COMMIT");
  const int added = last - before;
  sqlite3_wal_autocheckpoint(handle, 1000);  // the connection's own hook, as before
  return added;
}

// Pages a read takes outside the connection's cache, right after another connection wrote.
int pages_read(zelko::db::Connection& reader, zelko::db::Connection& writer, const std::function<void()>& read) {
  // Fills the reader's cache, so that what is counted later comes from the other connection's
  // write and not from a cold start. `read` runs twice in all: one that writes, like the post
  // measured in main, leaves two entries.
  read();
  // It has to be another connection: SQLite keeps a connection's cache across its own commits, but
  // drops it when the next transaction finds that someone else changed the file.
  writer.exec("BEGIN IMMEDIATE");
  zelko::db::Statement(writer, "UPDATE settings SET value = hex(randomblob(4)) WHERE key = 'bench'").run();
  writer.exec("COMMIT");
  int misses = 0, high = 0;
  // The last argument, 1, resets the counter. The value fetched here is overwritten below, so only
  // the misses of the second read are answered.
  sqlite3_db_status(reader.handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 1);
  read();
  sqlite3_db_status(reader.handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 0);
  return misses;
}

}  // namespace

int main() {
  const int entries = setting("ENTRIES", 100'000);
  const int runs = setting("RUNS", 200);
  const int list_runs = setting("LIST_RUNS", 20);
  try {
    zelko::crypto::init();
    // Declared before the server and the connections that work in it, so it is destroyed after
    // them.
    zelko::test::TempDir home;
    const auto env = zelko::test::server_env(home.path());
    auto run = zelko::test::run_server_command({"provision", "--admin-phone", kPhone, "--tenant", "Banc d'essai",
                                                "--store", "Magasin Centre", "--password-stdin"},
                                               env, std::string(kPassword) + "\n");
    if (run.exit_code != 0) throw std::runtime_error(run.output);

    // The entries, before the server starts: one transaction of posts, as a family would write them.
    std::vector<std::int64_t> accounts;
    {
      const auto made_start = std::chrono::steady_clock::now();
      // This connection and the reader below live only in this block, so both are gone before the
      // server starts on the same home.
      auto db = zelko::open_connection(settings_of(home.path()));
      // One transaction for the whole setup: the posts share a single commit instead of paying for
      // one each.
      db->exec("BEGIN IMMEDIATE");
      for (int a = 0; a < kAccounts; ++a) {
        treasury::NewAccount account{"Compte " + std::to_string(a + 1),
                                     treasury::AccountKind::Cash,
                                     "GNF",
                                     zelko::Money::from_units(1'000'000),
                                     std::nullopt,
                                     std::nullopt};
        accounts.push_back(treasury::open_account(*db, account).value());
      }
      // The moduli mix the cases predictably. Entry 61 goes to the second account (61 % 4 = 1),
      // in, for 1000 + 11 × 250 = 3750, as a sale dated 2026-02-15 without a receipt.
      for (int i = 0; i < entries; ++i) {
        treasury::Posting p;
        p.account_id = accounts[static_cast<std::size_t>(i % kAccounts)];
        // One entry in three goes out, and as 3 and 4 share no factor every account gets both
        // directions. Amounts run from 1000 to 13 250, so balances climb from the opening million.
        p.direction = i % 3 == 0 ? treasury::Direction::Out : treasury::Direction::In;
        p.amount = zelko::Money::from_units(1000 + (i % 50) * 250);
        p.piece = i % 5 == 0 ? treasury::PieceType::Expense : treasury::PieceType::Sale;
        p.note = "Opération " + std::to_string(i);
        // Months below ten need the zero: a remainder of 8 gives "09" and 9 gives "10". Dates
        // start over every twelve entries, so they do not follow the order of the ids.
        p.date = "2026-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-15";
        p.receipt = i % 10 == 0;
        // A refused entry stops the program before the COMMIT, so no figures are printed for a
        // partly filled ledger.
        if (!treasury::post(*db, p)) throw std::runtime_error("écriture refusée");
      }
      db->exec("COMMIT");
      std::printf("%d entries over %d accounts posted in %.1f s\n", entries, kAccounts, ms_since(made_start) / 1000);
      // frames_of and pages_read update this row. Without it their UPDATE would match nothing, no
      // page would change, and the hook and the other connection's cache would have nothing to
      // notice.
      db->exec("INSERT INTO settings (key, value) VALUES ('bench', '') ON CONFLICT (key) DO NOTHING");
      // One 1 500 GNF entry on the last account: a manual one with its receipt, or a sale's without.
      const auto post_one = [&](zelko::db::Connection& on, bool with_receipt) {
        treasury::Posting p;
        // The last account takes the extra posts here and the movements sent later, while the
        // reads use the first one, so the page and the list keep the same rows throughout the run.
        p.account_id = accounts.back();
        p.direction = treasury::Direction::In;
        p.amount = zelko::Money::from_units(1500);
        p.piece = with_receipt ? treasury::PieceType::Manual : treasury::PieceType::Sale;
        p.receipt = with_receipt;
        if (!treasury::post(on, p)) throw std::runtime_error("écriture refusée");
      };
      const int post_frames = frames_of(db->handle(), *db, [&] { post_one(*db, true); });
      const int bare_frames = frames_of(db->handle(), *db, [&] { post_one(*db, false); });
      const int raw_frames = frames_of(db->handle(), *db, [&] {
        zelko::db::Statement(*db, "UPDATE settings SET value = 'x' WHERE key = 'bench'").run();
      });
      // A second connection on the same file, since pages_read needs one to read and another to
      // write.
      auto reader = zelko::open_connection(settings_of(home.path()));
      treasury::LedgerFilter page_filter;
      page_filter.account_id = accounts.front();
      page_filter.limit = 100;
      const int page_pages = pages_read(*reader, *db, [&] { treasury::ledger_json_text(*reader, page_filter); });
      // The server's writer, like the reader, finds its cache emptied by the other connection's commits.
      const int post_pages = pages_read(*reader, *db, [&] { post_one(*reader, true); });
      std::printf("WAL frames per commit: a post with its receipt %d, without %d, the raw commit %d\n", post_frames,
                  bare_frames, raw_frames);
      std::printf("pages read after another connection's write: the page of 100 %d, a post %d\n", page_pages,
                  post_pages);
    }

    ServerProcess::Options options;
    options.home = home.path();
    ServerProcess server(options);
    auto c = server.client();
    auto login =
        c->Post("/api/v1/auth/login", json{{"phone", kPhone}, {"password", kPassword}}.dump(), "application/json");
    // The result is empty when no reply came at all, so it is tested before its status is read.
    if (!login || login->status != 200) throw std::runtime_error("connexion impossible");
    const std::string token = json::parse(login->body)["access_token"];
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    const std::string account = std::to_string(accounts.front());
    const std::string page = "/api/v1/treasury/ledger?account_id=" + account + "&limit=100";
    const std::string whole = "/api/v1/treasury/ledger?account_id=" + account;
    const json movement = {{"account_id", std::to_string(accounts.back())},
                           {"direction", "in"},
                           {"amount", "1500"},
                           {"note", "Banc"},
                           {"issue_receipt", true}};
    // Opened beside the running server for the raw commits and the floor. Each round is
    // sequential, so this program sends no request while it holds the write lock.
    auto db = zelko::open_connection(settings_of(home.path()));

    auto get = [&](const std::string& path) {
      auto r = c->Get(path.c_str(), auth);
      if (!r || r->status != 200) throw std::runtime_error("GET " + path + " refusé");
      return r->body.size();
    };
    std::vector<double> trivial_ms, page_ms, post_ms, commit_ms, list_ms, floor_ms;
    // One round more than asked: round 0 does all the work, warming caches and connection, but its
    // times are dropped. The movements account therefore grows by `runs` + 1 entries.
    for (int i = 0; i < runs + 1; ++i) {
      auto start = std::chrono::steady_clock::now();
      get("/api/v1/local/sync/state");
      const double trivial = ms_since(start);
      start = std::chrono::steady_clock::now();
      get(page);
      const double paged = ms_since(start);
      start = std::chrono::steady_clock::now();
      auto r = c->Post("/api/v1/treasury/movements", auth, movement.dump(), "application/json");
      if (!r || r->status != 201) throw std::runtime_error("mouvement refusé");
      const double posted = ms_since(start);
      // The raw commit: one small write on the same file, committed as the server commits.
      start = std::chrono::steady_clock::now();
      // The round's number is the value written, so it differs from the previous round's and each
      // commit has a real change to write.
      db->exec("BEGIN IMMEDIATE");
      zelko::db::Statement(*db,
                           "INSERT INTO settings (key, value) VALUES ('bench', ?)"
                           " ON CONFLICT (key) DO UPDATE SET value = excluded.value")
          .bind(1, std::to_string(i))
          .run();
      db->exec("COMMIT");
      const double committed = ms_since(start);
      if (i == 0) continue;
      trivial_ms.push_back(trivial);
      page_ms.push_back(paged);
      post_ms.push_back(posted);
      commit_ms.push_back(committed);
    }
    std::size_t list_bytes = 0, floor_bytes = 0;
    // Floor and list alternate within a round, so a slow spell of the machine weighs on both.
    // Round 0 is again a warm-up.
    for (int i = 0; i < list_runs + 1; ++i) {
      auto start = std::chrono::steady_clock::now();
      floor_bytes = rows_as_json(*db, accounts.front()).size();
      const double floor_took = ms_since(start);
      start = std::chrono::steady_clock::now();
      // Asks for the identity encoding by default, so the length can be set beside `floor_bytes`
      // without compression in between.
      list_bytes = zelko::bench::wire_get(server.port(), whole, token);
      const double list_took = ms_since(start);
      if (i == 0) continue;
      floor_ms.push_back(floor_took);
      list_ms.push_back(list_took);
    }
    // With 200 rounds the p99 is the second slowest (index 198). With 20 it is index 19, the
    // slowest one, so a single hiccup moves the list's ratio.
    const auto trivial = figures(trivial_ms), paged = figures(page_ms), posted = figures(post_ms),
               committed = figures(commit_ms), listed = figures(list_ms), floor = figures(floor_ms);
    std::printf("%-52s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "ratio");
    std::printf("%-52s %8.2f %8.2f %8s\n", "trivial (/local/sync/state)", trivial.p50, trivial.p99, "1");
    // Ratios divide p99 by p99, not the medians: 3 ms over a trivial 1.5 ms prints 2.00.
    std::printf("%-52s %8.2f %8.2f %8.2f\n", "ledger page of 100 (p99 / trivial)", paged.p50, paged.p99,
                paged.p99 / trivial.p99);
    std::printf("%-52s %8.2f %8.2f %8s\n", "raw commit on the same file", committed.p50, committed.p99, "1");
    std::printf("%-52s %8.2f %8.2f %8.2f\n", "POST /treasury/movements (p99 / raw commit)", posted.p50, posted.p99,
                posted.p99 / committed.p99);
    std::printf("%-52s %8.2f %8.2f %8s  %zu bytes\n", "floor: one account's rows from the file as JSON", floor.p50,
                floor.p99, "1", floor_bytes);
    std::printf("%-52s %8.2f %8.2f %8.2f  %zu bytes\n", "one account unpaged (p99 / floor)", listed.p50, listed.p99,
                listed.p99 / floor.p99, list_bytes);
    // The ratios are for reading only: a slow run still exits with 0, and 1 means that a step
    // failed.
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
