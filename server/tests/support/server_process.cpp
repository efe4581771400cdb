/*
 * Runs the real server program as a child process and follows it to its end. spawn forks and
 * executes it with a prepared environment; ServerProcess uses it for a server that stays up,
 * run_server_command for a single command. Parent and child meet in a log file: the child appends
 * its output, and output() reads it again, which is also how the constructor learns that the
 * server is ready. pid_ says whether a child is still to be reaped, and the paths that reap it set
 * it back to -1.
 */
#include "support/server_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace zelko::test {

namespace {

// Goes through a map so that an override replaces the inherited value: HOME from the test run and
// HOME from `overrides` give one entry, not two.
std::vector<std::string> build_env(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    // Cuts at the first '=', so A=b=c gives the name A and the value b=c.
    const auto eq = kv.find('=');
    if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : overrides) all[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::filesystem::path& log,
            int stdin_fd) {
  // The pointer arrays are built before the fork and point into `args` and `env`. The child then
  // makes nothing but plain system calls, as it must when the parent may have other threads
  // holding locks.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ZELKO_SERVER_EXE));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // dup2 gives descriptor 0 without the close-on-exec flag, so the input survives execve even if
    // stdin_fd itself has the flag. Without an input, /dev/null gives end of file at once.
    if (stdin_fd >= 0)
      ::dup2(stdin_fd, 0);
    else {
      const int devnull = ::open("/dev/null", O_RDONLY);
      ::dup2(devnull, 0);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // Only the parent gets here: the child has become the server or left with 127, which shows up as
  // its exit code. The caller must reap this pid.
  return pid;
}

// A file that does not exist yet reads as empty, which happens while the new child has not opened
// its log.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so it needs a string it can change.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zelko-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

sockaddr_in loopback_address(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Port 0 lets the kernel choose. The socket is closed before the number is returned, so nothing
// reserves the port.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = loopback_address(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

ServerProcess::ServerProcess() : ServerProcess(Options{}) {}

std::map<std::string, std::string> server_env(const std::filesystem::path& home, int port) {
  std::map<std::string, std::string> env = {
      {"ZELKO_DATA_DIR", (home / "data").string()},
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_DATA_HOME", (home / "share").string()},
  };
  if (port > 0) env["ZELKO_LOCAL_PORT"] = std::to_string(port);
  return env;
}

ServerProcess::ServerProcess(Options options) {
  home_path_ = options.home.empty() ? home_.path() : options.home;
  data_dir_ = home_path_ / "data";
  // The log goes to this object's own folder even when the home is shared, so it does not outlive
  // the object while the shared data does.
  log_ = home_.path() / "server.log";
  auto env = server_env(home_path_);
  for (const auto& [k, v] : options.env) env[k] = v;
  // A port the caller names is kept. One chosen here can be taken by another test's server while
  // this one still opens its data (seconds on a busy machine): it is then chosen again.
  const bool port_chosen_here = !env.count("ZELKO_LOCAL_PORT");
  if (!port_chosen_here) port_ = std::atoi(env["ZELKO_LOCAL_PORT"].c_str());
  for (int attempt = 1;; ++attempt) {
    if (port_chosen_here) {
      port_ = free_port();
      env["ZELKO_LOCAL_PORT"] = std::to_string(port_);
    }
    std::error_code ec;
    // The child appends, so what a failed attempt wrote would otherwise stay in output().
    std::filesystem::remove(log_, ec);
    pid_ = spawn(options.args, build_env(env), log_, -1);
    if (!options.wait_ready) return;
    // Ready when this process says it listens: an open port may be another server's, which has an
    // admin of the same name and password in every fixture.
    const std::string listening = "à l'écoute sur http://127.0.0.1:" + std::to_string(port_) + "/";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (;;) {
      if (output().find(listening) != std::string::npos) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        const bool port_taken = WIFEXITED(status) && WEXITSTATUS(status) == 4;
        // Leaves the inner loop only, and the outer one starts again on a new port. The twentieth
        // attempt throws instead.
        if (port_taken && port_chosen_here && attempt < 20) break;
        throw std::runtime_error("zelko-server s'est arrêté au démarrage : " + output());
      }
      if (std::chrono::steady_clock::now() > deadline) {
        // A constructor that throws gets no destructor call, so the child has to be ended here.
        kill_now();
        throw std::runtime_error("zelko-server ne répond pas : " + output());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

ServerProcess::~ServerProcess() { stop(); }

void ServerProcess::stop() {
  // This guard matters: kill with pid -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (wait_exit(5000) == -1) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

void ServerProcess::kill_now() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int ServerProcess::wait_exit(int timeout_ms) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A death by signal is given as 128 plus its number, as shells do: SIGKILL, 9, gives 137. On
      // a time-out pid_ is kept, so stop can still end the child.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string ServerProcess::output() const { return slurp(log_); }

std::unique_ptr<httplib::Client> ServerProcess::client() const {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
  c->set_connection_timeout(5);
  c->set_read_timeout(30);
  return c;
}

RunResult run_server_command(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             const std::string& stdin_text) {
  TempDir dir;
  const auto log = dir.path() / "out.log";
  const auto input = dir.path() / "in.txt";
  // The temporary stream closes at the end of the statement, so the text is in the file before it
  // is opened for the child.
  std::ofstream(input) << stdin_text;
  const int in_fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  const pid_t pid = spawn(args, build_env(env), log, in_fd);
  ::close(in_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(log)};
}

}  // namespace zelko::test
