// The print job without a display: text metrics, payload bytes, and the job's states over a fake
// window layer and a fake clock (time moves only when the test says so).
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <thread>

#include "ticket_job.hpp"

using namespace zelko::printing;
using namespace std::chrono_literals;
using nlohmann::json;

// Follows a ticket from its text to the answer of the print job. The first tests check the line
// count, font and page size computed from the text, then the HTML document built with them. The
// PrintJob fixture runs print_ticket_job on another thread over FakePlatform, while the test plays
// the web view and the printer: it waits for "build", sends the load signal, waits for "print",
// sends a reply and reads the result. Both threads share Fake, guarded by its mutex, and FakeClock
// makes the time limits pass without real waiting.
TEST(TicketTextMetrics, LinesColumnsFontAndHeight) {
  struct Case {
    std::string text;
    double paper_mm;
    std::size_t lines;
    double font_mm;
    double height_mm;
  };
  // The first line has exactly 32 characters, the smallest column count the font is computed for.
  const std::string six = "12345678901234567890123456789012\nb\nc\nd\ne\nf";
  // The font is the paper less 6 mm, divided by the columns and by 0.6; the height is lines × font
  // × 1.2 + 18. For six lines on 80 mm: 74 ÷ 32 ÷ 0.6 = 3.8542, and 6 × 3.8542 × 1.2 + 18 = 45.75.
  // Forty characters raise the columns to 40 and shrink the font. A final newline opens no further
  // line, and an empty text still counts as one.
  const std::vector<Case> cases = {
      {six, 80, 6, 74.0 / 32 / 0.6, 45.75},
      {six, 58, 6, 52.0 / 32 / 0.6, 6 * (52.0 / 32 / 0.6) * 1.2 + 18},
      {std::string(40, 'x'), 80, 1, 74.0 / 40 / 0.6, (74.0 / 40 / 0.6) * 1.2 + 18},
      {"a\nb\n", 80, 2, 74.0 / 32 / 0.6, 2 * (74.0 / 32 / 0.6) * 1.2 + 18},
      {"", 80, 1, 74.0 / 32 / 0.6, 22.625},
      {"\n", 80, 1, 74.0 / 32 / 0.6, 22.625},
      {"x", 30, 1, 34.0 / 32 / 0.6, (34.0 / 32 / 0.6) * 1.2 + 18},     // held at 40 mm
      {"x", 150, 1, 114.0 / 32 / 0.6, (114.0 / 32 / 0.6) * 1.2 + 18},  // held at 120 mm
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.paper_mm));
    const auto m = ticket_text_metrics(c.text, c.paper_mm);
    EXPECT_EQ(m.line_count, c.lines);
    EXPECT_DOUBLE_EQ(m.font_mm, c.font_mm);
    EXPECT_DOUBLE_EQ(m.page_height_in, c.height_mm / 25.4);
    EXPECT_DOUBLE_EQ(m.page_width_in, hold_in(c.paper_mm, 40, 120) / 25.4);
    EXPECT_EQ(m.margin_mm, 3.0);
  }
  // Written-out figures, so that the formulas repeated in the table are not the sole reference.
  EXPECT_NEAR(ticket_text_metrics(six, 80).font_mm, 3.8542, 1e-4);
  EXPECT_NEAR(ticket_text_metrics(six, 80).page_height_in, 1.8012, 1e-4);
  EXPECT_NEAR(ticket_text_metrics(six, 58).font_mm, 2.7083, 1e-4);
}

TEST(TicketTextMetrics, ColumnsAreCodePointsAndOnlyCrLfEndsALine) {
  // 33 characters outside the basic plane, then a CR LF line ending.
  std::string wide;
  // Each of these takes four bytes in UTF-8 and two units in UTF-16, so counting either would give
  // 132 or 66 columns instead of 33.
  for (int i = 0; i < 33; ++i) wide += "\U0001F9FE";
  auto m = ticket_text_metrics(wide + "\r\nok\r\n", 80);
  EXPECT_EQ(m.line_count, 2u);
  EXPECT_DOUBLE_EQ(m.font_mm, 74.0 / 33 / 0.6);
  // A lone carriage return is a character: 32 + 1 columns; a final one too.
  std::string cr(16, 'a');
  cr += "\r" + std::string(16, 'b');
  EXPECT_DOUBLE_EQ(ticket_text_metrics(cr, 80).font_mm, 74.0 / 33 / 0.6);
  EXPECT_DOUBLE_EQ(ticket_text_metrics(std::string(32, 'c') + "\r", 80).font_mm, 74.0 / 33 / 0.6);
  EXPECT_EQ(ticket_text_metrics("é\n€", 80).line_count, 2u);
}

TEST(TicketDocument, LaidOutAtThePapersWidthWithTheTextEscaped) {
  // The stray closing tag, the tab and the control character would reveal any repair or escaping
  // of the markup.
  const std::string markup = "<p class=\"t\">Total : 12 500 GNF</p>\n\t\x01</p>";
  const TicketContent html = HtmlContent{markup, 150};
  auto layout = ticket_layout(html, 80);
  EXPECT_DOUBLE_EQ(layout.page_width_in, 80 / 25.4);
  EXPECT_DOUBLE_EQ(layout.page_height_in, 150 / 25.4);
  // HTML content has no font or line count of its own; the layout carries just its page size.
  EXPECT_EQ(layout.font_mm, 0.0);
  EXPECT_EQ(layout.line_count, 0u);
  // The markup as the client sent it (it sanitized it); the body as wide as the paper, which is what
  // makes the print 1:1.
  const std::string page = ticket_document(html, 80, layout);
  EXPECT_NE(page.find("<body>" + markup + "</body>"), std::string::npos) << page;
  EXPECT_NE(page.find("body{box-sizing:border-box;width:80.0000mm}"), std::string::npos) << page;
  // The body's width follows the paper argument, held at 120, and not the layout, which was
  // computed for 80.
  EXPECT_NE(ticket_document(html, 300, layout).find("width:120.0000mm}"), std::string::npos);

  const TicketContent text = TextContent{std::string(40, '=') + "\n<b>Merci</b> & « à bientôt » €"};
  layout = ticket_layout(text, 58);
  EXPECT_EQ(layout.columns, 40u);
  // The room is 96 % of the 52 mm between the margins: 52 × 0.96 = 49.92.
  const std::string doc = ticket_document(text, 58, layout);
  // 40 columns in (58 − 2 × 3) mm less the share kept free.
  EXPECT_NE(doc.find("<pre id=\"ticket\" data-columns=\"40\" data-room=\"49.9200\">" + std::string(40, '=') +
                     "\n&lt;b&gt;Merci&lt;/b&gt; &amp; « à bientôt » €</pre>"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("body{padding:3.0000mm}"), std::string::npos) << doc;
  // 52 ÷ 40 ÷ 0.6 = 2.1667, written with four decimals.
  EXPECT_NE(doc.find("font-size:2.1667mm}"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("<b>"), std::string::npos);
}

TEST(TicketPayload, PageHeightAndWidthAreHeldInTheirRanges) {
  // Each row gives the paper and height sent, then the width and height expected. Width is held in
  // 40 to 120 and height in 20 to 2000; NaN must end at the lower bound instead of passing
  // through.
  const std::vector<std::tuple<double, double, double, double>> cases = {
      {30, 10, 40, 20}, {150, 2500, 120, 2000}, {80, 0, 80, 20},
      {58, -3, 58, 20}, {80, 150, 80, 150},     {std::nan(""), std::nan(""), 40, 20},
  };
  for (const auto& [paper, height, width_mm, height_mm] : cases) {
    const auto l = ticket_layout(HtmlContent{"x", height}, paper);
    EXPECT_DOUBLE_EQ(l.page_width_in, width_mm / 25.4) << paper;
    EXPECT_DOUBLE_EQ(l.page_height_in, height_mm / 25.4) << height;
  }
}

namespace {

// Time moves only through advance(); waiters are woken then.
class FakeClock final : public WaitClock {
 public:
  Instant now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  // The caller holds its own lock on entry. Checking the deadline and registering the poke happen
  // under one hold of mutex_, so a concurrent advance() is either seen by the check or finds the
  // poke.
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                  const std::function<void()>& poke) override {
    std::size_t id;
    {
      std::lock_guard l(mutex_);
      if (now_ >= deadline) return;  // time moved since the caller looked
      id = next_++;
      pokes_[id] = poke;
      changed_.notify_all();
    }
    // Waits without a predicate, so any wake-up returns, even a spurious one; the caller has to
    // look at its condition and the time again.
    cv.wait(lock);
    std::lock_guard l(mutex_);
    pokes_.erase(id);
  }
  void advance(std::chrono::milliseconds d) {
    std::map<std::size_t, std::function<void()>> pokes;
    {
      std::lock_guard lock(mutex_);
      now_ += d;
      // Copied so that the pokes run with mutex_ released: a woken waiter needs it to unregister,
      // and a poke may take locks of its own.
      pokes = pokes_;
    }
    for (auto& [id, poke] : pokes) poke();
  }
  // Waits (for real, with a generous limit) until someone sleeps on this clock.
  bool sleeper() {
    // Call this before advance(): a job that is not yet asleep might set its deadline from the
    // time already moved. A false result after 20 real seconds fails the test instead of hanging
    // it.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return !pokes_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Instant now_{};
  std::size_t next_ = 0;
  // One entry for each waiter now asleep, removed when it wakes.
  std::map<std::size_t, std::function<void()>> pokes_;
};

// What the job did, in order, and the ends of its channels for the test to drive.
struct Fake {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  // This and the next two settings choose a failure. They are read without the lock, so set them
  // before start().
  std::optional<std::string> build_error;
  std::optional<std::string> print_refusal;
  bool fail_waits = false;
  // The sending ends taken from the job; the test sends through them or resets them to act as a
  // web view or printer that has gone.
  LoadSignal::Sender loaded;
  PrintReply::Sender reply;
  TicketWindowSpec spec;
  PrintRequest request;

  void note(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
    changed.notify_all();
  }
  // Searches the whole log, so an event left by an earlier job would satisfy it at once; clear
  // events between jobs.
  bool saw(const std::string& e) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return std::find(events.begin(), events.end(), e) != events.end(); });
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex);
    return events;
  }
};

class FakeWindow final : public TicketWindow {
 public:
  explicit FakeWindow(Fake& f) : f_(f) {}
  void place(int x, int y) override { f_.note("place " + std::to_string(x) + "," + std::to_string(y)); }
  std::optional<std::string> print(PrintRequest request, PrintReply::Sender reply) override {
    // A returned text means the request was refused outright, and the reply sender is dropped
    // unused.
    if (f_.print_refusal) {
      f_.note("print refused");
      return f_.print_refusal;
    }
    {
      std::lock_guard lock(f_.mutex);
      f_.request = request;
      f_.reply = std::move(reply);
    }
    // Noted after request and reply are stored, so a test woken by "print" can use both. It also
    // has to come after the block above, since note() takes the same non-recursive mutex.
    f_.note("print");
    return std::nullopt;
  }
  void destroy() override { f_.note("destroy"); }

 private:
  Fake& f_;
};

class FakePlatform final : public TicketPlatform {
 public:
  FakePlatform(Fake& f, FakeClock& c) : f_(f), clock_(c) {}
  std::variant<std::unique_ptr<TicketWindow>, std::string> build_window(TicketWindowSpec spec) override {
    if (f_.build_error) {
      f_.note("build failed " + spec.label);
      return *f_.build_error;
    }
    {
      std::lock_guard lock(f_.mutex);
      // Taken out before the rest of the spec is moved, so that the sender has a single owner and
      // resetting it really closes the channel.
      f_.loaded = std::move(spec.loaded);
      f_.spec = std::move(spec);
    }
    f_.note("build");
    return std::make_unique<FakeWindow>(f_);
  }
  std::variant<WaitOutcome, std::string> run_blocking(std::function<WaitOutcome()> wait) override {
    // The wait is not run at all, as if the runtime had failed to carry the task out.
    if (f_.fail_waits) return std::string("tâche annulée");
    // Runs the wait on a thread of its own and blocks the job's thread until it ends.
    return std::async(std::launch::async, std::move(wait)).get();
  }
  WaitClock& clock() override { return clock_; }

 private:
  Fake& f_;
  FakeClock& clock_;
};

class PrintJob : public testing::Test {
 protected:
  // The job uses the fixture's platform by reference. A future from std::async waits for its task
  // when destroyed, so the job ends before the fixture does.
  std::future<PrintResult> start(TicketJob job) {
    return std::async(std::launch::async,
                      [this, job = std::move(job)]() mutable { return print_ticket_job(std::move(job), platform); });
  }
  static PrintResult result(std::future<PrintResult>& f) {
    EXPECT_EQ(f.wait_for(20s), std::future_status::ready);
    return f.get();
  }
  // Spends 50 ms of real time, enough to notice an answer that came too early.
  static bool pending(std::future<PrintResult>& f) { return f.wait_for(50ms) == std::future_status::timeout; }
  std::uint32_t window_number() {
    std::lock_guard lock(fake.mutex);
    // Skips the seven characters of "ticket-".
    return static_cast<std::uint32_t>(std::stoul(fake.spec.label.substr(7)));
  }

  Fake fake;
  FakeClock clock;
  FakePlatform platform{fake, clock};
  TicketJob html{HtmlContent{"<p>Merci</p>", 150}, std::string(" Ticket80 "), 80};
};

}  // namespace

TEST_F(PrintJob, PrintsThroughItsOwnWindowAndDestroysIt) {
  auto job = start(html);
  ASSERT_TRUE(fake.saw("build"));
  EXPECT_EQ(fake.spec.label.rfind("ticket-", 0), 0u);
  EXPECT_NE(fake.spec.document.find("<body><p>Merci</p></body>"), std::string::npos) << fake.spec.document;
  // Loaded before the job waits: the signal is kept for it.
  fake.loaded.send(PageLoaded{});
  ASSERT_TRUE(fake.saw("print"));
  EXPECT_EQ(fake.request.printer, " Ticket80 ");
  EXPECT_DOUBLE_EQ(fake.request.width_in, 80 / 25.4);
  EXPECT_DOUBLE_EQ(fake.request.height_in, 150 / 25.4);
  EXPECT_TRUE(pending(job));
  // True means the job was still listening; an empty reply stands for a successful print.
  ASSERT_TRUE(fake.reply.send(std::nullopt));
  EXPECT_EQ(result(job), std::nullopt);
  // The window is moved far off-screen before printing and is already destroyed by the time the
  // answer arrives.
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"build", "place -10000,-10000", "print", "destroy"}));
  // The load signal's receiver is gone: a reload finds nobody listening.
  EXPECT_FALSE(fake.loaded.send(PageLoaded{}));
}

TEST_F(PrintJob, ConsecutiveJobsTakeConsecutiveNumbersEvenWhenTheWindowFails) {
  fake.build_error = "plus d'affichage";
  auto first = start(html);
  EXPECT_EQ(result(first), "Fenêtre d'impression : plus d'affichage");
  EXPECT_EQ(fake.log().size(), 1u);  // no window, nothing to destroy
  // Skips the 13 characters of "build failed " to reach the label.
  const std::string failed_label = fake.log()[0].substr(13);
  fake.build_error.reset();
  auto second = start(html);
  ASSERT_TRUE(fake.saw("build"));
  // The failed attempt used up its number, so a label is not handed out again.
  EXPECT_EQ(window_number(), std::stoul(failed_label.substr(7)) + 1);
  fake.loaded.reset();  // the window's handler goes with its web view
  // A closed load channel ends the wait without the clock moving, with the same text as a page
  // that loads too late.
  EXPECT_EQ(result(second), "Le ticket n'a pas pu être mis en page.");
}

TEST_F(PrintJob, APageNotLoadedWithinFifteenSecondsIsNotPrinted) {
  auto job = start(TicketJob{TextContent{"TOTAL"}, std::nullopt, 58});
  ASSERT_TRUE(fake.saw("build"));
  EXPECT_NE(fake.spec.document.find("<pre id=\"ticket\" data-columns=\"32\""), std::string::npos);
  ASSERT_TRUE(clock.sleeper());
  // One millisecond short of the limit; the next step lands exactly on 15 s, which already counts
  // as expired.
  clock.advance(14999ms);
  EXPECT_TRUE(pending(job));
  clock.advance(1ms);
  EXPECT_EQ(result(job), "Le ticket n'a pas pu être mis en page.");
  // The absence of "print" shows that nothing was sent to the printer.
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"build", "place -10000,-10000", "destroy"}));
}

TEST_F(PrintJob, APrinterSilentForNinetySecondsIsGivenUpAndItsLateResultDropped) {
  auto job = start(html);
  ASSERT_TRUE(fake.saw("build"));
  fake.loaded.send(PageLoaded{});
  ASSERT_TRUE(fake.saw("print"));
  // The load wait ended before "print" was noted, so the sleeper found here is the one waiting for
  // the reply.
  ASSERT_TRUE(clock.sleeper());
  clock.advance(89s);
  EXPECT_TRUE(pending(job));
  clock.advance(1s);
  EXPECT_EQ(result(job), "L'imprimante ne répond pas.");
  EXPECT_TRUE(fake.saw("destroy"));
  // The job has dropped its receiving end, so a late reply is refused rather than delivered to a
  // finished job.
  EXPECT_FALSE(fake.reply.send(std::string("L'imprimante a refusé le ticket.")));
}

TEST_F(PrintJob, EveryOtherEndAnswersWithItsTextAndDestroysTheWindow) {
  // The print's own failure, unchanged.
  {
    auto job = start(html);
    ASSERT_TRUE(fake.saw("build"));
    fake.loaded.send(PageLoaded{});
    ASSERT_TRUE(fake.saw("print"));
    fake.reply.send(std::string("Imprimante introuvable : choisissez-en une dans « Réglages du poste »."));
    EXPECT_EQ(result(job), "Imprimante introuvable : choisissez-en une dans « Réglages du poste ».");
    EXPECT_TRUE(fake.saw("destroy"));
  }
  // The print layer let go of the reply without sending: at once, not after 90 s.
  {
    fake.events.clear();
    auto job = start(html);
    ASSERT_TRUE(fake.saw("build"));
    fake.loaded.send(PageLoaded{});
    ASSERT_TRUE(fake.saw("print"));
    fake.reply.reset();
    EXPECT_EQ(result(job), "L'imprimante ne répond pas.");
    EXPECT_TRUE(fake.saw("destroy"));
  }
  // The request to print refused by the framework.
  {
    fake.events.clear();
    fake.print_refusal = "la boucle d'événements est arrêtée";
    auto job = start(html);
    ASSERT_TRUE(fake.saw("build"));
    fake.loaded.send(PageLoaded{});
    EXPECT_EQ(result(job), "Impression : la boucle d'événements est arrêtée");
    // A refused request still leaves a window behind, which has to be destroyed like the others.
    EXPECT_EQ(fake.log().back(), "destroy");
  }
  // A wait task that fails: the runtime's description, without prefix.
  {
    fake.events.clear();
    fake.fail_waits = true;
    auto job = start(html);
    EXPECT_EQ(result(job), "tâche annulée");
    // The refusal set in the previous block is still in place but is not reached: the job already
    // fails at the wait for the page.
    EXPECT_EQ(fake.log(), (std::vector<std::string>{"build", "place -10000,-10000", "destroy"}));
  }
}
