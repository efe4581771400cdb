/*
 * Runs the shell under test as a child process and gathers the test lines it prints, with helpers
 * that provide a window manager, an X display and a machine-wide lock for the port.
 * ShellProcess::start builds the environment and a pipe; line and wait_exit then pump that pipe
 * through read_some, which sorts the bytes into lines_. Nothing reads the pipe in the background,
 * so output is collected only while one of those two is running. Servers are found separately, by
 * the environment they were started with.
 */
#include "support/shell_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace shelltest {

namespace {

// The parent gets the child's pid, or -1 when fork fails. execve searches no PATH, so argv[0] must
// be a usable path; a failed exec shows up as exit status 127. An empty env means the caller's own
// environment, and a negative out_fd discards standard output.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (out_fd >= 0) {
    // The copy made by dup2 lacks close-on-exec, so it survives execve even when out_fd itself
    // does not.
    dup2(out_fd, STDOUT_FILENO);
  }
  const int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, STDIN_FILENO);
  if (out_fd < 0) dup2(devnull, STDOUT_FILENO);
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  execve(a[0], a.data(), env.empty() ? environ : e.data());
  _exit(127);
}

// A file that cannot be opened reads as an empty string, which the callers take as no holder or no
// match.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

WindowManager::WindowManager() {
  if (!std::getenv("DISPLAY") || access("/usr/bin/openbox", X_OK) != 0) return;
  pid_ = spawn({"/usr/bin/openbox", "--sm-disable"}, {}, -1);
  // Ready once it has claimed the screen.
  for (int i = 0; i < 100; ++i) {
    // After 100 pauses of 50 ms, about 5 s plus the probes, the constructor returns anyway, with
    // running() still true.
    if (system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0) return;
    std::this_thread::sleep_for(50ms);
  }
}

WindowManager::~WindowManager() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  // Its claim on the root window goes with it; the next manager starts clean.
  system("xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null");
}

namespace {
const fs::path& port_lock_file() {
  static const fs::path file = fs::temp_directory_path() / "zelko-e2e-port-8765.lock";
  return file;
}

bool lock_holder_alive() {
  const std::string text = read_file(port_lock_file());
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const pid_t holder = static_cast<pid_t>(std::stol(text));
  // Signal 0 only tests for existence; EPERM means the process exists but belongs to another user.
  return holder > 0 && (kill(holder, 0) == 0 || errno == EPERM);
}
}  // namespace

ShellPortLock::ShellPortLock(std::chrono::milliseconds limit) {
  // The lock appears with its holder already written in it: a temporary file of ours, linked into
  // place (a link never replaces a file), so no reader ever sees it empty.
  const fs::path mine = port_lock_file().string() + "." + std::to_string(getpid());
  const std::string me = std::to_string(getpid());
  const int fd = open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool written = write(fd, me.data(), me.size()) == static_cast<ssize_t>(me.size());
  close(fd);
  const auto end = std::chrono::steady_clock::now() + limit;
  while (written) {
    if (link(mine.c_str(), port_lock_file().c_str()) == 0) {
      held_ = true;
      break;
    }
    // Only an existing lock is worth waiting for; after another link error held_ stays false.
    if (errno != EEXIST) break;
    if (!lock_holder_alive()) {
      fs::remove(port_lock_file());
      continue;
    }
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(250ms);
  }
  // Removes our extra name only: after a successful link the lock file still refers to the same
  // data.
  fs::remove(mine);
}

ShellPortLock::~ShellPortLock() {
  if (held_) fs::remove(port_lock_file());
}

OwnDisplay::OwnDisplay() {
  if (access("/usr/bin/Xvfb", X_OK) != 0) return;
  int report[2];
  if (pipe(report) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(report[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    // pipe() sets no close-on-exec, so this descriptor number is still valid in Xvfb.
    const std::string fd = std::to_string(report[1]);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // With our copy of the write end closed, read reports end of file if Xvfb dies, instead of
  // waiting out the poll.
  close(report[1]);
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  pollfd p{report[0], POLLIN, 0};
  // The 30 s limit applies to each byte, not to the whole number. The bytes "99" and a newline
  // give the name ":99".
  while (::poll(&p, 1, 30000) > 0) {
    char c;
    if (read(report[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(report[0]);
  if (!number.empty()) name_ = ":" + number;
}

void OwnDisplay::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  // Makes a later call, such as the destructor's after a test's own stop(), do nothing rather than
  // signal a pid that may have been reused.
  pid_ = -1;
}

OwnDisplay::~OwnDisplay() { stop(); }

// The condition is checked before the clock, so it is tried at least once, even with a zero
// timeout.
bool within(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

ShellProcess::ShellProcess(std::shared_ptr<TempDir> shared)
    : folders(std::move(shared)), root(*folders), exe_(ZELKO_TESTABLE_SHELL) {
  for (const char* d : {"home", "data", "config", "cache", "run"}) fs::create_directories(root.path / d);
  fs::permissions(root.path / "run", fs::perms::owner_all);
}

ShellProcess::~ShellProcess() {
  // Once wait_exit has reaped the child, its pid may belong to another process.
  if (pid_ > 0 && !exit_code_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  // Never leave a server behind, whatever the test did.
  for (pid_t p : server_pids(server_data_dir())) kill(p, SIGKILL);
}

// Must come before start(), which runs whatever exe_ names at that moment.
void ShellProcess::use_own_resource_folder(const std::string& server_script) {
  const fs::path app = root.path / "app";
  fs::create_directories(app);
  fs::copy_file(ZELKO_TESTABLE_SHELL, app / "zelko-caisse", fs::copy_options::overwrite_existing);
  if (!server_script.empty()) {
    fs::create_directories(app / "zelko-server");
    std::ofstream(app / "zelko-server" / "zelko-server") << server_script;
    fs::permissions(app / "zelko-server" / "zelko-server", fs::perms::owner_all);
  }
  exe_ = app / "zelko-caisse";
}

// Later settings win: the inherited variables, less the dropped ones, then the temporary folders,
// then the test's env. A DISPLAY set in env thus replaces the inherited one, while changes to env
// after this call have no effect.
void ShellProcess::start() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const char* drop : {"ZELKO_SPLASH_MS", "ZELKO_DATA_DIR", "ZELKO_LOCAL_PORT", "TMPDIR"}) vars.erase(drop);
  vars["HOME"] = (root.path / "home").string();
  vars["XDG_DATA_HOME"] = (root.path / "data").string();
  vars["XDG_CONFIG_HOME"] = (root.path / "config").string();
  vars["XDG_CACHE_HOME"] = (root.path / "cache").string();
  vars["XDG_RUNTIME_DIR"] = runtime_dir().string();
  for (const auto& [k, v] : env) vars[k] = v;
  std::vector<std::string> envp;
  for (const auto& [k, v] : vars) envp.push_back(k + "=" + v);

  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = spawn({exe_.string()}, envp, pipefd[1]);
  // While the parent kept a write end open, the pipe would never report end of file.
  close(pipefd[1]);
  out_ = pipefd[0];
}

// False means either that nothing came in time or that the output ended; out_ is -1 only in the
// second case. An unfinished line stays in pending_ until a later read brings its newline.
bool ShellProcess::read_some(std::chrono::milliseconds timeout) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buf[4096];
  const ssize_t n = read(out_, buf, sizeof buf);
  if (n <= 0) {
    close(out_);
    out_ = -1;
    return false;
  }
  pending_.append(buf, static_cast<std::size_t>(n));
  std::size_t nl;
  while ((nl = pending_.find('\n')) != std::string::npos) {
    const std::string l = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    if (l.rfind("ZELKO-TEST ", 0) == 0) lines_.push_back(l.substr(11));
  }
  return true;
}

// Lines are not consumed: each call searches from the first one, so the same prefix gives the same
// line again, and a line already read is found even with a zero timeout.
std::optional<std::string> ShellProcess::line(const std::string& prefix, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t seen = 0;
  for (;;) {
    for (; seen < lines_.size(); ++seen) {
      if (lines_[seen].rfind(prefix, 0) == 0) return lines_[seen];
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    if (!read_some(std::min(left, 200ms)) && out_ < 0) {
      // Output closed: only what was already read.
      for (; seen < lines_.size(); ++seen) {
        if (lines_[seen].rfind(prefix, 0) == 0) return lines_[seen];
      }
      return std::nullopt;
    }
  }
}

// Reads while it waits, since a child blocked on a full pipe would never exit. The result is kept
// because a child can be reaped only once. Death by signal is reported as in a shell: SIGKILL
// gives 128 + 9 = 137.
std::optional<int> ShellProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_code_) return exit_code_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    read_some(50ms);
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      while (read_some(50ms)) {
      }
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
  }
  return std::nullopt;
}

void ShellProcess::signal(int signo) {
  if (pid_ > 0 && !exit_code_) kill(pid_, signo);
}

std::string ShellProcess::transcript() const {
  std::string out;
  for (const auto& l : lines_) out += "  " + l + "\n";
  return out;
}

// Splits on white space, so a value ends at the first space. Matching from the start of a word
// keeps "x" from finding "max=5"; a missing key gives an empty string.
std::string field(const std::string& line, const std::string& key) {
  std::istringstream words(line);
  std::string w;
  while (words >> w) {
    if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
  }
  return "";
}

// A missing or empty field gives -1; text that does not start with a number makes std::stoll
// throw.
long long number(const std::string& line, const std::string& key) {
  const auto v = field(line, key);
  return v.empty() ? -1 : std::stoll(v);
}

std::vector<pid_t> server_pids(const fs::path& data_dir) {
  std::vector<pid_t> pids;
  const std::string wanted = "ZELKO_DATA_DIR=" + data_dir.string();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string env = read_file(entry.path() / "environ");
    std::size_t start = 0;
    while (start < env.size()) {
      const auto end = env.find('\0', start);
      // The whole entry must match, so the folder "/a" does not also select a server of "/a/b".
      if (env.compare(start, (end == std::string::npos ? env.size() : end) - start, wanted) == 0) {
        // A zombie is no server; only live processes count.
        const std::string stat = read_file(entry.path() / "stat");
        // The process name stands in parentheses and may itself hold spaces or a ")", so the state
        // letter is counted from the last one: in "12 (a) b) S" it is two places on.
        const auto close_paren = stat.rfind(')');
        if (close_paren != std::string::npos && close_paren + 2 < stat.size() && stat[close_paren + 2] != 'Z')
          pids.push_back(std::stoi(name));
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return pids;
}

// Tries IPv4 loopback only; any listener counts, whatever program it is.
bool port_answers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace shelltest
