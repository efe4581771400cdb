#include "zelko/framework/process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace zelko::framework {

namespace fs = std::filesystem;

namespace {

// The reasons a user meets, in the user's language; the C library gives them in English only.
const char* french_reason(int errnum) {
  switch (errnum) {
    case ENOENT:
      return "Fichier ou dossier introuvable";
    case ENOTDIR:
      return "Un élément du chemin n'est pas un dossier";
    case EISDIR:
      return "C'est un dossier, pas un fichier";
    case EACCES:
    case EPERM:
      return "Permission refusée";
    case EROFS:
      return "Support en lecture seule";
    case EBUSY:
      return "Ressource occupée";
    case ETXTBSY:
      return "Fichier occupé par un programme en cours";
    case EAGAIN:
      return "Ressource momentanément indisponible, réessayez";
    case ENOSPC:
      return "Plus d'espace libre sur le disque";
    case EDQUOT:
      return "Quota d'espace disque dépassé";
    case ENOEXEC:
      return "Ce fichier n'est pas un programme exécutable";
    case ENOMEM:
      return "Mémoire insuffisante";
    case EEXIST:
      return "Le fichier existe déjà";
    case ENAMETOOLONG:
      return "Nom de fichier trop long";
    case EMFILE:
    case ENFILE:
      return "Trop de fichiers ouverts";
    case EIO:
      return "Erreur d'entrée-sortie sur le disque";
    default:
      return nullptr;
  }
}

}  // namespace

std::string system_error_text(int errnum) {
  // The number stays for support; a rare reason keeps the system's own words.
  const char* reason = french_reason(errnum);
  return std::string(reason ? reason : std::strerror(errnum)) + " (erreur système " + std::to_string(errnum) + ")";
}

std::string system_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return system_error_text(ec.value());
  return ec.message();
}

namespace {

std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> overrides(extra.begin(), extra.end());
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    const auto eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    if (overrides.count(name)) continue;
    env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

namespace {

// Everything the child needs, made before the fork: after it, only async-signal-safe calls.
struct Prepared {
  std::vector<std::string> argv_s;
  std::vector<std::string> env_s;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string program;
  std::string working_dir;
  bool end_with_us = false;
};

[[noreturn]] void child_fails(int report, int err) {
  [[maybe_unused]] auto n = ::write(report, &err, sizeof err);
  ::_exit(127);
}

// fork + exec; a failed exec reports its errno through a close-on-exec pipe.
pid_t fork_exec(const Prepared& p, int& errnum) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    errnum = errno;
    return -1;
  }
  const pid_t parent = ::getpid();
  // No handler of ours may run in the child before its exec.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) ::sigaction(sig, &dfl, nullptr);
    // A process group of its own: a Ctrl+C in our terminal reaches us, and we stop it ourselves.
    ::setpgid(0, 0);
    if (p.end_with_us) {
      if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) child_fails(report[1], errno);
      // We may have ended between the fork and the request: then nobody would ever send it.
      if (::getppid() != parent) ::_exit(1);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!p.working_dir.empty() && ::chdir(p.working_dir.c_str()) != 0) child_fails(report[1], errno);
    ::execve(p.program.c_str(), p.argv.data(), p.envp.data());
    child_fails(report[1], errno);
  }
  const int fork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    errnum = fork_errno;
    return -1;
  }
  int err = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errnum = err;
    return -1;
  }
  errnum = 0;
  return pid;
}

// The one thread that forks the children asking for a parent-death signal: it never ends, so the signal
// comes only when the process does.
class Forker {
 public:
  static Forker& instance() {
    static Forker* forker = new Forker;  // never destroyed: its thread lives as long as the process
    return *forker;
  }

  pid_t run(const Prepared& p, int& errnum) {
    Job job{&p};
    std::unique_lock lock(mutex_);
    if (!started_) {
      errnum = start_error_;
      return -1;
    }
    jobs_.push_back(&job);
    wake_.notify_all();
    done_.wait(lock, [&] { return job.done; });
    errnum = job.errnum;
    return job.pid;
  }

 private:
  struct Job {
    const Prepared* prepared;
    pid_t pid = -1;
    int errnum = 0;
    bool done = false;
  };

  Forker() {
    try {
      std::thread([this] { loop(); }).detach();
      started_ = true;
    } catch (const std::system_error& e) {
      start_error_ = e.code().value() ? e.code().value() : EAGAIN;
    }
  }

  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !jobs_.empty(); });
      Job* job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      job->pid = fork_exec(*job->prepared, job->errnum);
      lock.lock();
      job->done = true;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Job*> jobs_;
  bool started_ = false;
  int start_error_ = 0;
};

}  // namespace

std::unique_ptr<Process> Process::spawn(const SpawnOptions& options, int& errnum) {
  Prepared p;
  p.program = options.program.string();
  p.working_dir = options.working_dir.string();
  p.end_with_us = options.end_with_us;
  p.argv_s = {p.program};
  p.argv_s.insert(p.argv_s.end(), options.args.begin(), options.args.end());
  p.env_s = merged_environment(options.extra_env);
  p.argv = c_strings(p.argv_s);
  p.envp = c_strings(p.env_s);
  const pid_t pid = options.end_with_us ? Forker::instance().run(p, errnum) : fork_exec(p, errnum);
  if (pid < 0) return nullptr;
  return std::unique_ptr<Process>(new Process(pid));
}

Process::~Process() {
  if (!reaped_) {
    kill();
    wait();
  }
}

void Process::kill() {
  if (!reaped_) ::kill(pid_, SIGKILL);
}

bool Process::wait() {
  if (reaped_) return true;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status, 0);
    if (r == pid_) break;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
  reaped_ = true;
  status_ = status;
  return true;
}

Process::State Process::poll() {
  if (reaped_) return State::ended;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return State::running;
  if (r == pid_) {
    reaped_ = true;
    status_ = status;
    return State::ended;
  }
  return State::unknown;
}

int spawn_detached(int fd, const std::filesystem::path& shown_name) {
  // Double fork: the installer is the grandchild, adopted by init at once, and the intermediate child
  // is reaped here. A close-on-exec pipe reports a failed exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const std::string name = shown_name.string();
  const pid_t mid = ::fork();
  if (mid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return err;
  }
  if (mid == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      const int err = errno;
      [[maybe_unused]] auto n = ::write(report[1], &err, sizeof err);
      ::_exit(1);
    }
    if (grandchild > 0) ::_exit(0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) ::signal(sig, SIG_DFL);
    // A script started from a descriptor is read back by its interpreter through /dev/fd, so the
    // descriptor must survive the exec.
    ::fcntl(fd, F_SETFD, 0);
    char* argv[] = {const_cast<char*>(name.c_str()), nullptr};
    ::fexecve(fd, argv, environ);
    const int err = errno;
    [[maybe_unused]] auto n = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(mid, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) return err;
  return 0;
}

namespace {

std::optional<std::uint64_t> listening_socket(std::uint16_t port) {
  // Lines of /proc/net/tcp: "sl local rem st ... uid timeout inode"; addresses in hex, the address as
  // the kernel stores it (network order read as a native word), the port in host order.
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    std::uint64_t inode = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    if (state != "0A") continue;  // LISTEN
    const auto colon = local.find(':');
    if (colon == std::string::npos) continue;
    const auto address = static_cast<std::uint32_t>(std::stoul(local.substr(0, colon), nullptr, 16));
    const auto local_port = static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
    if (local_port != port) continue;
    if (address == htonl(INADDR_LOOPBACK) || address == htonl(INADDR_ANY)) return inode;
  }
  return std::nullopt;
}

bool all_digits(const char* name) {
  if (!*name) return false;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<pid_t> loopback_listener(std::uint16_t port) {
  std::optional<std::uint64_t> inode;
  try {
    inode = listening_socket(port);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!inode || *inode == 0) return std::nullopt;
  const std::string wanted = "socket:[" + std::to_string(*inode) + "]";
  DIR* procs = ::opendir("/proc");
  if (!procs) return std::nullopt;
  std::optional<pid_t> found;
  while (!found) {
    const dirent* proc = ::readdir(procs);
    if (!proc) break;
    if (!all_digits(proc->d_name)) continue;
    const std::string fd_dir = std::string("/proc/") + proc->d_name + "/fd";
    DIR* fds = ::opendir(fd_dir.c_str());
    if (!fds) continue;  // another user's, or gone
    while (const dirent* fd = ::readdir(fds)) {
      if (!all_digits(fd->d_name)) continue;
      char target[64];
      const ssize_t n = ::readlink((fd_dir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      if (std::string_view(target, static_cast<std::size_t>(n)) == wanted) {
        found = static_cast<pid_t>(std::stol(proc->d_name));
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(procs);
  return found;
}

std::unique_ptr<RunningProcess> RunningProcess::inspect(pid_t pid) {
  if (pid <= 0) return nullptr;
  const int pidfd = ::pidfd_open(pid, 0);
  if (pidfd < 0) return nullptr;
  std::unique_ptr<RunningProcess> process(new RunningProcess(pidfd, pid));
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  auto exe = fs::read_symlink(proc + "/exe", ec);
  if (!ec) {
    // A program replaced on disk since it started still names its file, with this mark.
    std::string text = exe.string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (text.size() > kDeleted.size() && text.compare(text.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
      text.resize(text.size() - kDeleted.size());
    process->executable_ = text;
  }
  const std::string fd_dir = proc + "/fd";
  if (DIR* fds = ::opendir(fd_dir.c_str())) {
    while (const dirent* fd = ::readdir(fds)) {
      if (!all_digits(fd->d_name)) continue;
      struct stat st {};
      if (::stat((fd_dir + "/" + fd->d_name).c_str(), &st) == 0)
        process->open_files_.emplace_back(st.st_dev, st.st_ino);
    }
    ::closedir(fds);
  }
  // Still alive now, so what was read above was its own: a pid is not given again before its process has
  // ended and been reaped.
  if (::pidfd_send_signal(pidfd, 0, nullptr, 0) != 0) return nullptr;
  return process;
}

RunningProcess::~RunningProcess() { ::close(pidfd_); }

bool RunningProcess::holds_open(const fs::path& file) const {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  for (const auto& [dev, ino] : open_files_) {
    if (dev == st.st_dev && ino == st.st_ino) return true;
  }
  return false;
}

bool RunningProcess::wait_end(std::chrono::milliseconds timeout) const {
  // A pidfd reads as ready once its process has ended.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pidfd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool RunningProcess::stop(std::chrono::milliseconds grace) {
  if (::pidfd_send_signal(pidfd_, SIGTERM, nullptr, 0) != 0) return errno == ESRCH;
  if (wait_end(grace)) return true;
  ::pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0);
  return wait_end(grace);
}

}  // namespace zelko::framework
