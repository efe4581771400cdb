// The server under hostile or careless callers: slow clients, huge or deep bodies, long keys,
// made-up accounts, bad text, forged log lines, foreign hosts; and its files on disk.
#include "auth/throttle.hpp"
#include "db/database.hpp"
#include "support/api.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace zelko::test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// A raw connection, for requests no well-behaved client sends.
class RawSocket {
 public:
  // The connection is open when the constructor returns, with nothing sent on it yet; a failed
  // connect throws, so a test never goes on with an unconnected socket.
  explicit RawSocket(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback_address(port);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connexion refusée");
  }
  ~RawSocket() { ::close(fd_); }
  // MSG_NOSIGNAL makes a write to a connection the server has closed fail with an error; without
  // it SIGPIPE would end the whole test process. The trickling test reads false as the sign that
  // it was cut off.
  bool send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // What the server sent until it closed or `timeout` passed; `closed` says which.
  std::string receive(std::chrono::milliseconds timeout, bool& closed) {
    std::string out;
    closed = false;
    const auto until = Clock::now() + timeout;
    // Polling in slices of 50 ms rechecks the deadline between waits, so a silent server holds the
    // caller about 50 ms past `timeout` at worst.
    while (Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const auto n = ::recv(fd_, buf, sizeof buf, 0);
      // Zero is an orderly close and a negative value a broken connection, such as a reset; both
      // are reported as closed.
      if (n <= 0) {
        closed = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
      // A full reply ends the wait early, leaving `closed` false: the head's blank line has come,
      // and so has the end of a JSON object whose last value is a string. The search covers all
      // that was gathered, so a marker split between two reads is still found.
      if (out.find("\r\n\r\n") != std::string::npos && out.find("\"}") != std::string::npos) break;
    }
    return out;
  }

 private:
  int fd_ = -1;
};

// `length` is only what the head announces and is never compared with a body, so a test can
// announce 64 MiB and send 1 KiB. The Host line carries the port because the server answers 403 to
// a host without it. An empty token leaves the Authorization line out.
std::string head(int port, const std::string& method, const std::string& path, std::size_t length,
                 const std::string& token = {}) {
  std::string h = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n";
  if (!token.empty()) h += "Authorization: Bearer " + token + "\r\n";
  return h + "\r\n";
}

// Reads the resident size from Linux's /proc. substr(6) drops the label "VmRSS:", then stol skips
// the blanks and stops at the unit. The result is -1 when the process has no such line or its file
// can't be opened.
long resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Each "é" is two bytes in UTF-8, so byte length and character count differ: accents(120) is 240
// bytes.
std::string accents(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "é";
  return s;
}

// The number is padded to seven digits, so phone(900) is "+224660000900" and different numbers
// give different phones.
std::string phone(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "+22466%07d", i);
  return buf;
}

}  // namespace

TEST(Hardening, TricklingClientsAreCutOffAndTheTillStillAnswers) {
  Provisioned p;
  const int port = p.server().port();
  // 64 callers that start a request and never finish it, as a pool of eight threads once allowed.
  std::vector<std::unique_ptr<RawSocket>> stalled;
  // The head stops inside its Host line, without the blank line that ends a head, so none of these
  // requests is ever complete. `stalled` keeps the 64 sockets open while the timings below are
  // taken.
  for (int i = 0; i < 64; ++i) {
    stalled.push_back(std::make_unique<RawSocket>(port));
    ASSERT_TRUE(stalled.back()->send("GET /api/v1/local/sync/state HTTP/1.1\r\nHost: 127.0.0.1"));
  }
  auto client = p.server().client();
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    auto res = client->Get("/api/v1/local/sync/state");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  // Once the five timings are sorted, index 2 is the median, so one or two slow answers on a busy
  // machine don't fail the test.
  std::sort(ms.begin(), ms.end());
  EXPECT_LT(ms[2], 100.0) << "médiane de /local/sync/state avec 64 connexions bloquées";

  // One that sends a byte every 200 ms never hits a per-byte time-out; the whole head has a deadline.
  RawSocket trickler(port);
  ASSERT_TRUE(trickler.send("GET /api/v1/local/sync/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nX-Lent: "));
  const auto start = Clock::now();
  bool closed = false;
  // Each turn adds one byte to the X-Lent value, then listens for 200 ms, which also paces the
  // loop. It ends when a send fails or the close is seen; the 30 seconds only keep the test from
  // running on if the server never cuts the client off.
  while (!closed && Clock::now() - start < std::chrono::seconds(30)) {
    if (!trickler.send("a")) break;
    trickler.receive(std::chrono::milliseconds(200), closed);
  }
  // The cast drops the fraction, so the limit of 9 below accepts anything under 10 seconds.
  const auto held = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
  EXPECT_LE(held, 9) << "le client lent a gardé sa connexion " << held << " s";
}

TEST(Hardening, BodiesAreReadOnlyAfterTheTokenAndAreBoundedInSizeAndDepth) {
  Provisioned p;
  const int port = p.server().port();
  // What the bodies below add is measured, not the whole: a sanitized build starts far larger.
  const long resident_before = resident_kib(p.server().pid());
  // 64 MiB announced, 1 KiB sent, no token: refused at once, without waiting for the rest.
  {
    RawSocket s(port);
    // The 1,024 opening brackets would also break the depth limit, so a 401 here shows that the
    // missing token is judged before the body.
    ASSERT_TRUE(s.send(head(port, "POST", "/api/v1/auth/users", 64u << 20) + std::string(1024, '[')));
    bool closed = false;
    const auto reply = s.receive(std::chrono::seconds(10), closed);
    EXPECT_EQ(reply.rfind("HTTP/1.1 401", 0), 0u) << reply;
  }
  // With a token: too big is refused before reading, too deep before parsing, each with a French 400.
  {
    RawSocket s(port);
    // Only the head goes out, announcing 3 MiB. A server that waited for the body would send
    // nothing within the 10 seconds, and the check on the status line would fail.
    ASSERT_TRUE(s.send(head(port, "POST", "/api/v1/auth/users", 3u << 20, p.admin().access)));
    bool closed = false;
    const auto reply = s.receive(std::chrono::seconds(10), closed);
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << reply;
    EXPECT_NE(reply.find("trop volumineux"), std::string::npos) << reply;
  }
  auto client = p.server().client();
  const httplib::Headers auth = {{"Authorization", "Bearer " + p.admin().access}};
  // An empty `message` means the body got past the size, depth and syntax checks: the reply must
  // then hold "errors" about its fields. The second case, 33 brackets each way, is well-formed
  // JSON just one level past the limit of 32.
  struct Case {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {std::string(1'000'000, '['), 400, "Le corps de la requête est trop imbriqué (32 niveaux au plus)."},
      {std::string(33, '[') + std::string(33, ']'), 400,
       "Le corps de la requête est trop imbriqué (32 niveaux au plus)."},
      // Brackets inside a string are text: the body reaches the handler, which refuses the fields.
      {"{\"full_name\": \"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"}", 400, ""},
      {"{\"a\":", 400, "Le corps de la requête n'est pas un JSON valide."},
  };
  for (const auto& c : cases) {
    auto res = client->Post("/api/v1/auth/users", auth, c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body.substr(0, 200);
    const auto reply = json::parse(res->body);
    if (c.message.empty())
      EXPECT_TRUE(reply.contains("errors")) << res->body;
    else
      EXPECT_EQ(reply.value("message", ""), c.message);
  }
  // The server is still there and lean.
  EXPECT_LT(resident_kib(p.server().pid()) - resident_before, 150 * 1024);
  EXPECT_EQ(p.api().get("/api/v1/auth/me", p.admin().access).status, 200);
}

TEST(Hardening, ThrottleTablesStaySmallWhateverTheKeys) {
  Provisioned p;
  auto client = p.server().client();
  // The number put before the padding makes each phone distinct. The warm-up takes 100 to 124 and
  // the measured calls 1 to 25, so no measured key was already in a table.
  const std::string padding(1'500'000, '7');
  // Each thread's allocator keeps a few freed bodies of this size: warm them up first, so what
  // follows measures what the tables keep.
  for (int i = 100; i < 125; ++i) p.sign_in(std::to_string(i) + padding, "faux-mot-de-passe");
  const long before = resident_kib(p.server().pid());
  // Phones of 1.5 MB, all different: each made a key of that size, kept for good.
  for (int i = 1; i <= 25; ++i) {
    EXPECT_EQ(p.sign_in(std::to_string(i) + padding, "faux-mot-de-passe").status, 400);
    if (i > 10) continue;
    const json activation = {{"central_url", "https://zelko.example"},
                             {"phone", std::to_string(i) + padding},
                             {"password", "faux-mot-de-passe"}};
    EXPECT_EQ(p.api().post("/api/v1/local/sync/activate", activation).status, 400);
  }
  const long after = resident_kib(p.server().pid());
  // The measured calls are 25 sign-ins and 10 activations. Were each 1.5 MB phone kept, they would
  // add about 52 MB, well over the 20 MiB allowed.
  EXPECT_LT(after - before, 20 * 1024) << "avant " << before << " Kio, après " << after << " Kio";
  EXPECT_EQ(p.sign_in(p.admin().phone, p.admin().password).status, 200);
}

// The table is built with room for 100 keys. After k0 to k249 are recorded, dropping the oldest
// first leaves k150 to k249, hence a count of 0 for k0 and 1 for k249.
TEST(Hardening, ThrottleTableDropsItsOldestKeyWhenFull) {
  zelko::auth::Throttle t(3, std::chrono::seconds(60), 100);
  for (int i = 0; i < 250; ++i) t.record("k" + std::to_string(i));
  EXPECT_EQ(t.size(), 100u);
  EXPECT_EQ(t.count("k0"), 0u);
  EXPECT_EQ(t.count("k249"), 1u);
  // Shortening a long phone must not make two phones share one count: both keys come from five
  // million characters and stay within kMaxKeyLength, yet they must differ.
  const auto long_key = zelko::auth::Throttle::key("phone:", std::string(5'000'000, '1'));
  EXPECT_LE(long_key.size(), zelko::auth::Throttle::kMaxKeyLength);
  EXPECT_NE(long_key, zelko::auth::Throttle::key("phone:", std::string(5'000'000, '2')));
}

TEST(Hardening, MadeUpPhonesSlowGuessingButNeverLockTheRealAdminOut) {
  Provisioned p;
  // 60 wrong sign-ins with made-up phones, from four callers at once: every one answered 400.
  // A call turned away because both hash slots stayed taken (a loaded machine) checked nothing and
  // counted nothing: the caller sends it again, as the page would.
  std::atomic<int> refused{0}, wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      Api api(p.server());
      for (int i = 0; i < 15; ++i) {
        // The four callers use numbers 0 to 14, 100 to 114, 200 to 214 and 300 to 314, so no phone
        // is tried twice as a new guess and no count for a single phone can explain a refusal. The
        // 900s are left for the timed tries below.
        const json body = {{"phone", phone(t * 100 + i)}, {"password", "devine-moi"}};
        // Only a 429 whose message says "sollicité" is sent again. A 429 for another reason leaves
        // the loop and is counted in `refused`, which must stay at 0.
        auto a = api.post("/api/v1/auth/login", body);
        while (a.status == 429 && a.body.value("message", "").find("sollicité") != std::string::npos)
          a = api.post("/api/v1/auth/login", body);
        (a.status == 400 ? wrong : refused)++;
      }
    });
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong, 60);
  EXPECT_EQ(refused, 0);
  // Past 50 wrong tries from this address each try waits its turn, a second apart...
  const auto start = Clock::now();
  // Three tries a second apart span about two seconds even if the first starts at once; asking for
  // 1.5 leaves room for timing error.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.sign_in(phone(900 + i), "devine-moi").status, 400);
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 1.5);
  // ...and the admin's right password still opens, after that wait.
  auto admin = p.sign_in(p.admin().phone, p.admin().password);
  EXPECT_EQ(admin.status, 200) << admin.body.dump();
}

TEST(Hardening, TextThatIsNotUtf8IsRefusedAndStoredTextNeverBreaksAReply) {
  TempDir home;
  const auto env = server_env(home.path());
  // Three kinds of bad text: \xff and \xfe never occur in UTF-8, \xc3 opens a two-byte character
  // that never ends, and \x01 is valid UTF-8 but a control character. Each must end the command
  // with exit code 2.
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"provision", "--admin-phone", "+224620000001", "--tenant", "Bazar \xff\xfe"},
           std::vector<std::string>{"provision", "--admin-phone", "+224620000001", "--store", "Magasin \xc3"},
           std::vector<std::string>{"provision", "--admin-phone", "+224620000001", "--admin-name", "Awa \x01"},
       }) {
    const auto run = run_server_command(args, env);
    EXPECT_EQ(run.exit_code, 2) << run.output;
  }
  // The same command without the bad option succeeds in the same home, so the text caused the
  // refusals and they left nothing that blocks a later provisioning.
  EXPECT_EQ(run_server_command({"provision", "--admin-phone", "+224620000001"}, env).exit_code, 0);

  // A name written before these checks, or by a damaged file: sign-ins still answer, with U+FFFD.
  Provisioned p;
  // Writing straight to the table gets round the checks on the command line, which would refuse
  // this name.
  p.seed([](zelko::db::Connection& db) {
    zelko::db::Statement(db, "UPDATE tenant SET name = ?").bind(1, std::string("Bazar \xff")).run();
  });
  auto login = p.sign_in(p.admin().phone, p.admin().password);
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.body["user"]["tenant_name"], "Bazar \xef\xbf\xbd");
  EXPECT_EQ(p.api().get("/api/v1/local/sync/state").status, 200);
}

TEST(Hardening, TheLogMasksTokensEscapesControlsAndKeepsLinesWhole) {
  Provisioned p;
  auto client = p.server().client();
  const std::string token = "SECRETtoken1234567890abcdefghij";
  // Five paths carry the token, some with doubled or trailing slashes, so masking can't depend on
  // one exact spelling. In the sixth, %0A decodes to a newline that would start a log line of its
  // own if written raw. Only the arrival of an answer matters here, not its status.
  for (const std::string& path :
       {"/v/" + token, "/v/" + token + "/", "/api/v1/public/verify/" + token + "/", "//api/v1//public/verify/" + token,
        "/api/v1/files/" + token + ".png", std::string("/api/v1/x%0A2026-01-01T00:00:00Z%20GET%20/forged%20200")})
    ASSERT_TRUE(client->Get(path.c_str()));
  // Concurrent requests: each line whole.
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t)
    callers.emplace_back([&] {
      auto c = p.server().client();
      for (int i = 0; i < 30; ++i) c->Get("/api/v1/local/sync/state");
    });
  for (auto& c : callers) c.join();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::string log;
  // The server's output may lag behind its replies, so it is read again until it holds 246 lines,
  // 6 for the paths above and 240 for the 8 callers' 30 requests each, or until 10 seconds have
  // passed.
  do log = p.server().output();
  while (std::count(log.begin(), log.end(), '\n') < 246 && Clock::now() < deadline);

  EXPECT_EQ(log.find(token), std::string::npos) << log;
  // The newline must appear as the four characters \x0A, on the same line as the request's real
  // status, 404. The "200" before it is only text from the path.
  EXPECT_NE(log.find("GET /api/v1/x\\x0A2026-01-01T00:00:00Z GET /forged 200 404"), std::string::npos) << log;
  // The middle group accepts spaces because a decoded path may hold some. A line cut or mixed with
  // another by concurrent writes would lose its leading time or its final status and fail to
  // match.
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (GET|POST) \S+( \S+)* \d{3})");
  std::istringstream lines(log);
  std::string l;
  int checked = 0;
  while (std::getline(lines, l)) {
    if (l.rfind("zelko-server", 0) == 0) continue;
    EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_NE(l.rfind("2026-01-01T00:00:00Z", 0), 0u) << "ligne forgée : " << l;
    ++checked;
  }
  // The wait above counts every newline, those of the "zelko-server" lines skipped here included,
  // so it can end slightly before the last request is logged; 240 leaves room for that.
  EXPECT_GE(checked, 240);
}

TEST(Hardening, OnlyTheServersOwnHostIsAnswered) {
  Provisioned p;
  const auto port = std::to_string(p.server().port());
  auto client = p.server().client();
  // The name is compared without regard to case, but the port is required: the right address with
  // port 1, or with no port, gets 403 just as a foreign name does.
  struct Case {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200}, {"localhost:" + port, 200},
      {"LOCALHOST:" + port, 200}, {"rebound.example:" + port, 403},
      {"rebound.example", 403},   {"127.0.0.1:1", 403},
      {"127.0.0.1", 403},
  };
  for (const auto& c : cases) {
    auto res = client->Get("/api/v1/local/sync/state", {{"Host", c.host}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.host;
    if (c.status == 403) {
      EXPECT_EQ(json::parse(res->body).value("message", ""), "Adresse du serveur non autorisée.");
    }
  }
}

TEST(Hardening, AccountFieldsAreCheckedByTypeCharactersAndControls) {
  Provisioned p;
  // `field` is the key expected under errors.json, and is empty for the one account that must be
  // created. The name with a NUL inside is built with its length, 7, because a plain literal would
  // stop at "Ana". The pin is refused for being a number, not a string.
  struct Case {
    json body;
    int status;
    std::string field;
  } cases[] = {
      {{{"full_name", "Pin Nombre"},
        {"phone", "+224620000101"},
        {"password", "12345678"},
        {"role", "cashier"},
        {"pin", 1234}},
       400,
       "pin"},
      {{{"full_name", std::string("Ana\0Bah", 7)},
        {"phone", "+224620000102"},
        {"password", "12345678"},
        {"role", "cashier"}},
       400,
       "full_name"},
      {{{"full_name", "Ana\u0007"}, {"phone", "+224620000103"}, {"password", "12345678"}, {"role", "cashier"}},
       400,
       "full_name"},
      {{{"full_name", "Ana\u0085"}, {"phone", "+224620000104"}, {"password", "12345678"}, {"role", "cashier"}},
       400,
       "full_name"},
      {{{"full_name", accents(121)}, {"phone", "+224620000105"}, {"password", "12345678"}, {"role", "cashier"}},
       400,
       "full_name"},
      // 120 accented letters are 240 bytes but 120 characters; "éééééééé" is an 8-character password.
      {{{"full_name", accents(120)}, {"phone", "+224620000106"}, {"password", "éééééééé"}, {"role", "cashier"}},
       201,
       ""},
  };
  for (const auto& c : cases) {
    auto a = p.api().post("/api/v1/auth/users", c.body, p.admin().access);
    // A failure message must not throw in its turn, so text that isn't valid UTF-8 is replaced
    // when the body is dumped.
    EXPECT_EQ(a.status, c.status) << c.body.dump(-1, ' ', false, json::error_handler_t::replace) << a.body.dump();
    if (!c.field.empty()) {
      EXPECT_TRUE(a.body["errors"]["json"].contains(c.field)) << a.body.dump();
    }
  }
  // Signing in proves that the account exists and that its password of 8 characters, 16 bytes, is
  // accepted as it was typed.
  EXPECT_EQ(p.sign_in("+224620000106", "éééééééé").status, 200);
  EXPECT_EQ(p.sign_in("+224620000101", "12345678").status, 400);  // not created
  EXPECT_EQ(p.api().post("/api/v1/stores/", {{"name", "Dépôt\nBis"}}, p.admin().access).status, 400);
  EXPECT_EQ(p.api()
                .post("/api/v1/stores/", {{"name", "Dépôt"}, {"city", std::string("Kin\0dia", 7)}}, p.admin().access)
                .status,
            400);
}

TEST(Hardening, DataFilesAreTheOwnersOnlyAndTheBaseSyncsFully) {
  Provisioned p;
  // Creating a store makes the server write to its database, so the WAL required further down has
  // a reason to be there.
  EXPECT_EQ(p.api().post("/api/v1/stores/", {{"name", "Dépôt"}}, p.admin().access).status, 201);
  const auto mode = [](const std::filesystem::path& f) {
    struct stat st {};
    EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
    // The mask keeps the permission bits and drops the file type, which st_mode also holds.
    return st.st_mode & 0777;
  };
  const auto data = p.server().data_dir();
  EXPECT_EQ(mode(data), 0700u);
  // A file that is absent is passed over here, so the separate check after the loop is what makes
  // the WAL's presence compulsory.
  for (const char* name : {"zelko.db", "zelko.db-wal", "zelko.db-shm"})
    if (std::filesystem::exists(data / name)) {
      EXPECT_EQ(mode(data / name), 0600u) << name;
    }
  EXPECT_TRUE(std::filesystem::exists(data / "zelko.db-wal"));

  TempDir dir;
  // The synchronous setting belongs to a connection and isn't stored in the file, so a newly
  // opened Connection shows the level it runs with.
  zelko::db::Connection db(dir.path() / "t.db");
  zelko::db::Statement q(db, "PRAGMA synchronous");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.get_int("synchronous"), 2);  // FULL
}

TEST(Hardening, TheApplicationPageCannotBeFramedByAnotherSite) {
  TempDir web;
  // Each temporary stream is flushed and closed at the end of its statement, so both pages are
  // complete on disk before the server starts.
  std::ofstream(web.path() / "index.html") << "<!doctype html><title>app</title>";
  std::ofstream(web.path() / "pdf.html") << "<!doctype html><title>pdf</title>";
  ServerProcess::Options options;
  options.args = {"--web-root", web.path().string()};
  ServerProcess server(options);
  auto c = server.client();
  // Neither "/pos/history" nor "/v/abc" has a file in this web root; the headers that forbid
  // framing are required on those paths as well as on the root.
  for (const char* path : {"/", "/pos/history", "/v/abc"}) {
    auto res = c->Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'") << path;
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY") << path;
  }
  // The document viewer is framed by the application itself.
  auto viewer = c->Get("/pdf.html");
  ASSERT_TRUE(viewer);
  // SAMEORIGIN lets pages of the same origin frame the viewer and still refuses other sites; DENY
  // would stop the application too.
  EXPECT_EQ(viewer->get_header_value("X-Frame-Options"), "SAMEORIGIN");
}
