#include "zelko/framework/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace zelko::framework {

namespace {

// The reasons a user meets, in the user's language; the C library gives them in English only.
const char* french_reason(int errnum) {
  switch (errnum) {
    case ENOENT: return "Fichier ou dossier introuvable";
    case ENOTDIR: return "Un élément du chemin n'est pas un dossier";
    case EISDIR: return "C'est un dossier, pas un fichier";
    case EACCES:
    case EPERM: return "Permission refusée";
    case EROFS: return "Support en lecture seule";
    case EBUSY: return "Ressource occupée";
    case ETXTBSY: return "Fichier occupé par un programme en cours";
    case EAGAIN: return "Ressource momentanément indisponible, réessayez";
    case ENOSPC: return "Plus d'espace libre sur le disque";
    case EDQUOT: return "Quota d'espace disque dépassé";
    case ENOEXEC: return "Ce fichier n'est pas un programme exécutable";
    case ENOMEM: return "Mémoire insuffisante";
    case EEXIST: return "Le fichier existe déjà";
    case ENAMETOOLONG: return "Nom de fichier trop long";
    case EMFILE:
    case ENFILE: return "Trop de fichiers ouverts";
    case EIO: return "Erreur d'entrée-sortie sur le disque";
    default: return nullptr;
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

std::unique_ptr<Process> Process::spawn(const SpawnOptions& options, int& errnum) {
  std::vector<std::string> argv_s{options.program.string()};
  argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
  auto env_s = merged_environment(options.extra_env);
  auto argv = c_strings(argv_s);
  auto envp = c_strings(env_s);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (!options.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  errnum = posix_spawn(&pid, options.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (errnum != 0) return nullptr;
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

}  // namespace zelko::framework
