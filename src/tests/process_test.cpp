/*
 * Runs the process, error-text, folder and task helpers against the real system: real shells,
 * signals, files and environment variables. Child scripts write what they see into a temporary
 * folder, and the test reads it back once the child is known to be done, through wait() or, for a
 * detached start that gives no handle, by polling for a marker file. The folder test changes the
 * environment of the whole test process and restores it in its last lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/temp_dir.hpp"
#include "zelko/framework/folders.hpp"
#include "zelko/framework/process.hpp"
#include "zelko/framework/tasks.hpp"

namespace fs = std::filesystem;
using namespace zelko::framework;

namespace {
// A file that cannot be opened gives an empty string, so the caller's comparison fails instead of
// this throwing.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Tries 200 times with 25 ms between tries, so it gives up after about 5 seconds plus the time
// spent in done().
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}
}  // namespace

TEST(Process, StartsWithEnvironmentAndWorkingFolderInAGroupOfItsOwn) {
  TempDir dir;
  const auto out = dir.path / "out.txt";
  SpawnOptions o;
  o.program = "/bin/sh";
  o.args = {"-c",
            "echo \"$ZELKO_LOCAL_PORT $(pwd) $HOME\" > " + out.string() + "; ps -o pgid= -p $$ >> " + out.string()};
  o.extra_env = {{"ZELKO_LOCAL_PORT", "8765"}, {"HOME", "/nowhere"}};
  o.working_dir = dir.path;
  int err = -1;
  auto p = Process::spawn(o, err);
  ASSERT_TRUE(p) << system_error_text(err);
  ASSERT_TRUE(p->wait());
  EXPECT_EQ(p->poll(), Process::State::ended);
  const auto text = read(out);
  // The expected path is canonical because the temporary folder may be reached through a symbolic
  // link that pwd resolves.
  EXPECT_EQ(text.substr(0, text.find('\n')), "8765 " + fs::canonical(dir.path).string() + " /nowhere");
  EXPECT_EQ(std::stoi(text.substr(text.find('\n') + 1)), p->pid());  // its own process group
}

TEST(Process, PollKillAndWait) {
  SpawnOptions o;
  o.program = "/bin/sleep";
  o.args = {"30"};
  int err = 0;
  auto p = Process::spawn(o, err);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->poll(), Process::State::running);
  p->kill();
  ASSERT_TRUE(p->wait());
  EXPECT_EQ(p->poll(), Process::State::ended);
  p->kill();  // already ended: no error, no other process touched
  // exit_status() holds the raw wait status that the W macros take; it shows that the signal ended
  // sleep, not its 30 seconds running out.
  EXPECT_TRUE(WIFSIGNALED(*p->exit_status()));
}

// A failed start comes back from spawn itself as an empty result with err set, here to ENOENT (2),
// not as a child that exits with an error code.
TEST(Process, AMissingProgramIsReportedWithTheSystemsError) {
  SpawnOptions o;
  o.program = "/nonexistent/zelko-server";
  int err = 0;
  EXPECT_FALSE(Process::spawn(o, err));
  EXPECT_EQ(system_error_text(err), "Fichier ou dossier introuvable (erreur système 2)");
}

TEST(SystemErrorText, TheCommonReasonsAreInFrench) {
  // The numbers in the texts are Linux errno values. EACCES and EPERM share their words, so only
  // the number (13 or 1) tells them apart.
  const struct {
    int errnum;
    const char* text;
  } cases[] = {
      {ENOENT, "Fichier ou dossier introuvable (erreur système 2)"},
      {EACCES, "Permission refusée (erreur système 13)"},
      {EPERM, "Permission refusée (erreur système 1)"},
      {EBUSY, "Ressource occupée (erreur système 16)"},
      {ETXTBSY, "Fichier occupé par un programme en cours (erreur système 26)"},
      {ENOSPC, "Plus d'espace libre sur le disque (erreur système 28)"},
      {EROFS, "Support en lecture seule (erreur système 30)"},
      {ENOEXEC, "Ce fichier n'est pas un programme exécutable (erreur système 8)"},
  };
  for (const auto& c : cases) EXPECT_EQ(system_error_text(c.errnum), c.text) << c.errnum;
  // Through std::error_code too, as the file-system calls report them.
  EXPECT_EQ(system_error_text(std::make_error_code(std::errc::no_space_on_device)),
            "Plus d'espace libre sur le disque (erreur système 28)");
  // A rare reason keeps the system's words, with its number.
  EXPECT_EQ(system_error_text(EPROTO), std::string(std::strerror(EPROTO)) + " (erreur système 71)");
}

TEST(Process, ADroppedProcessIsKilledAndReaped) {
  SpawnOptions o;
  o.program = "/bin/sleep";
  o.args = {"30"};
  int err = 0;
  pid_t pid;
  {
    // The inner scope ends the life of p, which must kill and reap the child; pid is copied out so
    // that it can still be probed afterwards.
    auto p = Process::spawn(o, err);
    ASSERT_TRUE(p);
    pid = p->pid();
  }
  // Signal 0 delivers nothing and only asks whether the pid exists. It still succeeds for a
  // zombie, so a failure here needs the reaping as well as the kill.
  EXPECT_NE(::kill(pid, 0), 0);  // gone, not even a zombie
}

TEST(SpawnDetached, StartsTheOpenedFileInAnotherSession) {
  TempDir dir;
  const auto script = dir.path / "installer";
  const auto marker = dir.path / "ran.txt";
  // The script fills a .tmp file and renames it at the end, so the marker appears complete or not
  // at all. The temporary stream closes with this statement; Linux refuses to execute a file that
  // is still open for writing.
  std::ofstream(script) << "#!/bin/sh\nps -o sid= -p $$ > " << marker.string() << ".tmp; echo $$ >> " << marker.string()
                        << ".tmp; mv " << marker.string() << ".tmp " << marker.string() << "\n";
  fs::permissions(script, fs::perms::owner_all);
  const int fd = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(spawn_detached(fd, script), 0);
  ::close(fd);
  ASSERT_TRUE(eventually([&] { return fs::exists(marker); }));
  std::istringstream lines(read(marker));
  int sid = 0, pid = 0;
  lines >> sid >> pid;
  EXPECT_NE(sid, ::getsid(0));  // a session of its own, not ours
  EXPECT_NE(pid, 0);
}

TEST(SpawnDetached, ReportsAFileThatCannotBeStarted) {
  TempDir dir;
  const auto file = dir.path / "not-executable";
  std::ofstream(file) << "data";
  // No execute bit is set for anyone, so even root gets EACCES.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(spawn_detached(fd, file), EACCES);
  ::close(fd);
}

TEST(Folders, TheTemporaryFolderIsPrivateToTheUser) {
  TempDir dir;
  const char* saved = getenv("XDG_RUNTIME_DIR");
  // The values are copied because setenv may invalidate what getenv returned; from then on the
  // pointers only tell whether the variable was set.
  const std::string saved_value = saved ? saved : "";
  const char* saved_tmp = getenv("TMPDIR");
  const std::string saved_tmp_value = saved_tmp ? saved_tmp : "";

  fs::permissions(dir.path, fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  std::error_code ec;
  EXPECT_EQ(user_temp_folder(ec), dir.path);

  // Mode 0707 lets other users write, so the folder must be refused and ec set, although the same
  // path was accepted a moment ago.
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::others_all);  // like /tmp
  EXPECT_FALSE(user_temp_folder(ec));
  EXPECT_TRUE(ec);

  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir.path.c_str(), 1);
  // Without XDG_RUNTIME_DIR a folder is made below TMPDIR. That parent is still 0707, so the
  // privacy has to come from the new folder's own mode.
  const auto own = user_temp_folder(ec);
  ASSERT_TRUE(own) << ec.message();
  EXPECT_EQ(own->parent_path(), dir.path);
  struct stat st {};
  // lstat does not follow links, so a symbolic link in place of the folder would show its own mode
  // and fail the 0700 check.
  ASSERT_EQ(::lstat(own->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  if (saved) setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
  if (saved_tmp)
    setenv("TMPDIR", saved_tmp_value.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(TaskRuntime, BlockingWorkCarriesItsResultOrItsFailure) {
  TaskRuntime tasks;
  auto ok = tasks.spawn_blocking([] { return 41 + 1; });
  EXPECT_EQ(ok.get(), 42);
  // The exception is kept in the future and thrown again by get(), in the test's thread.
  auto bad = tasks.spawn_blocking([]() -> int { throw std::runtime_error("cassé"); });
  EXPECT_THROW(bad.get(), std::runtime_error);
  // Blocking jobs do not wait for each other: sixteen that each wait for all sixteen to have started
  // can only finish when they run side by side.
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
  std::vector<std::future<bool>> all;
  for (int i = 0; i < 16; ++i) {
    all.push_back(tasks.spawn_blocking([&] {
      std::unique_lock lock(m);
      ++running;
      cv.notify_all();
      // wait_for releases the mutex while it sleeps, which lets the next job count itself. With
      // only 8 jobs at a time, running would stay at 8 and those waits would return false after 20
      // s instead of hanging.
      return cv.wait_for(lock, std::chrono::seconds(20), [&] { return running == 16; });
    }));
  }
  // The jobs hold references to m, cv and running, so every future must be finished before these
  // locals go away.
  for (auto& f : all) EXPECT_TRUE(f.get());
}
