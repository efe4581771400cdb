/*
 * Runs a private cupsd out of a temporary folder, so tests can print to real queues without
 * touching the system's own. The constructor checks what cupsd needs, writes its configuration,
 * forks it and polls until it answers; a problem is left as text in unavailable_ or failure_
 * rather than thrown. Queues are then added with a generated PPD and a file as their device, and
 * wait_output polls for that file. CUPS_SERVER is set for the whole process until the destructor
 * stops the server, so two instances at once would overwrite each other's setting.
 */
#include "support/private_cups.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace shelltest {

namespace {

// PPD sizes are in points, 72 to the inch of 25.4 mm: 80 mm gives "226.77".
std::string points(double mm) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", mm / 25.4 * 72);
  return buf;
}

// A PostScript roll printer that takes PDF as it is, so its jobs land on disk as PDF files.
std::string roll_ppd(const std::string& name, int width_mm, int left_mm) {
  // The margins are symmetrical: a width of 80 and a left margin of 4 give l = 11.34 and r =
  // 215.43, the right edge at 76 mm. The default sheet is 200 mm long, 566.93 points.
  const std::string w = points(width_mm), h = points(200), l = points(left_mm), r = points(width_mm - left_mm);
  std::ostringstream p;
  // The cupsFilter2 entry with "-" passes PDF through with no filter program. Custom sizes may be
  // as wide as the roll and from 36 to 14400 points long, so a job is not tied to the 200 mm
  // default.
  p << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    << "*LanguageEncoding: ISOLatin1\n*PCFileName: \"ROLL.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(" << name
    << ")\"\n*ModelName: \"" << name << "\"\n*ShortNickName: \"" << name << "\"\n*NickName: \"" << name << "\"\n"
    << "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
    << "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
    << "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
    << "*OpenUI *Resolution/Resolution: PickOne\n*DefaultResolution: 203dpi\n"
    << "*Resolution 203dpi: \"<</HWResolution[203 203]>>setpagedevice\"\n*CloseUI: *Resolution\n"
    << "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: Roll\n*PageSize Roll/Roll: \"<</PageSize[" << w << " "
    << h << "]>>setpagedevice\"\n*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: Roll\n"
    << "*PageRegion Roll/Roll: \"<</PageSize[" << w << " " << h << "]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
    << "*DefaultImageableArea: Roll\n*ImageableArea Roll/Roll: \"" << l << " 0 " << r << " " << h << "\"\n"
    << "*DefaultPaperDimension: Roll\n*PaperDimension Roll/Roll: \"" << w << " " << h << "\"\n"
    << "*VariablePaperSize: True\n*MaxMediaWidth: \"" << w << "\"\n*MaxMediaHeight: \"14400\"\n"
    << "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n"
    << "*ParamCustomPageSize Width: 1 points 36 " << w << "\n*ParamCustomPageSize Height: 2 points 36 14400\n"
    << "*ParamCustomPageSize WidthOffset: 3 points 0 0\n*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
    << "*ParamCustomPageSize Orientation: 5 int 0 0\n*DefaultFont: Courier\n"
    << "*Font Courier: Standard \"(001.004)\" Standard ROM\n";
  return p.str();
}

// As root, cupsd drops to the group lp for its helpers: they must reach every folder of ours.
void open_to_lp(const fs::path& p, gid_t lp) {
  // A uid of -1 leaves the owner as it is and changes only the group. If that fails, the mode is
  // left alone too.
  if (chown(p.c_str(), static_cast<uid_t>(-1), lp) != 0) return;
  // Folders become 0770 and files 0640: the group can enter and write in folders but only read the
  // configuration, and others get nothing.
  fs::permissions(p, fs::is_directory(p) ? fs::perms::owner_all | fs::perms::group_all
                                         : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace

std::optional<std::string> command_output(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  // pclose gives the wait status, which is 0 only for a normal exit with code 0. Output of a
  // failed command is dropped, while a command that succeeds without printing gives an empty
  // string, not nullopt.
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

PrivateCups::PrivateCups() {
  // As root, cupsd runs its helpers as lp; as anyone else, it stays that user and runs them so.
  const bool root = geteuid() == 0;
  const group* lp = getgrnam("lp");
  const passwd* me = getpwuid(geteuid());
  const group* my_group = getgrgid(getegid());
  if (root && !lp) {
    unavailable_ = "cupsd run as root needs the group lp, which this system does not have";
    return;
  }
  if (!root && (!me || !my_group)) {
    unavailable_ = "cupsd needs a user and a group name for the tests' user";
    return;
  }
  if (access("/usr/sbin/cupsd", X_OK) != 0) {
    unavailable_ = "cupsd is not installed (Debian package cups)";
    return;
  }
  const std::string user = root ? "lp" : me->pw_name;
  const std::string group_name = root ? "lp" : my_group->gr_name;
  const fs::path d = dir_.path;
  for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "out", "ppd"}) fs::create_directories(d / sub);
  // The server listens only on a Unix socket inside the private folder, so it opens no TCP port
  // and cannot clash with a system cupsd. The open policy lets lpadmin work without a password.
  std::ofstream(d / "cupsd.conf") << "Listen " << (d / "cups.sock").string() << "\n"
                                  << "LogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                  << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                  << "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                                  << "  </Limit>\n</Policy>\n";
  std::ofstream(d / "cups-files.conf") << "FileDevice Yes\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                       << "ServerRoot " << d.string() << "\nRequestRoot " << (d / "spool").string()
                                       << "\nTempDir " << (d / "spool/tmp").string() << "\nCacheDir "
                                       << (d / "cache").string() << "\nStateDir " << (d / "state").string()
                                       << "\nAccessLog " << (d / "log/access_log").string() << "\nErrorLog "
                                       << (d / "log/error_log").string() << "\nPageLog "
                                       << (d / "log/page_log").string() << "\nUser " << user << "\nGroup " << group_name
                                       << "\n";
  // This comes after both configuration files are written, so the walk covers them, and before the
  // fork, so cupsd finds the access in place.
  if (root) {
    open_to_lp(d, lp->gr_gid);
    for (const auto& e : fs::recursive_directory_iterator(d)) open_to_lp(e.path(), lp->gr_gid);
  }

  pid_ = fork();
  if (pid_ == 0) {
    // The setting survives the exec below. Linux ties it to the thread that forked, so that thread
    // must live as long as the server is needed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its print server with it
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    const std::string conf = (d / "cupsd.conf").string(), files = (d / "cups-files.conf").string();
    // With -f cupsd stays in the foreground, so pid_ remains the server's own pid and the later
    // signals and waitpid calls reach it.
    execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and the buffered output copied
    // from the test process, and the parent then sees the child as ended at start.
    _exit(127);
  }
  setenv("CUPS_SERVER", server().c_str(), 1);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOHANG returns 0 while the server runs. Once it has been reaped its pid may be reused, so
    // pid_ becomes -1 to keep freeze and the destructor from signalling a stranger.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "cupsd ended at start; see " + (d / "log/error_log").string();
      return;
    }
    // lpstat answers 0 either way: its text tells.
    const auto status = command_output("CUPS_SERVER='" + server() + "' lpstat -r");
    if (status && status->find("scheduler is running") != std::string::npos) return;
    std::this_thread::sleep_for(100ms);
  }
  // pid_ is kept here: the server may still be running, and the destructor has to stop it.
  failure_ = "cupsd did not answer within 30 s";
}

PrivateCups::~PrivateCups() {
  if (pid_ > 0) {
    // A server stopped by freeze(true) would not act on SIGTERM until continued, and the waitpid
    // below would block forever.
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    // Members are destroyed after this body, so dir_ is still there while the server shuts down.
    waitpid(pid_, nullptr, 0);
  }
  unsetenv("CUPS_SERVER");
}

int PrivateCups::run(const std::string& command) const {
  // lpadmin and cupsdisable live in /usr/sbin, which a user's PATH often lacks.
  const std::string line = "PATH=\"/usr/sbin:$PATH\" CUPS_SERVER='" + server() + "' " + command + " >/dev/null 2>&1";
  // This is the raw status from system(), not the exit code (exit 1 reads as 256 on Linux), so
  // callers only compare it with 0.
  return std::system(line.c_str());
}

// The name goes unquoted into a shell command and into a file name, so it must be free of spaces,
// slashes and shell characters.
bool PrivateCups::add_queue(const std::string& name, int width_mm, int left_mm) {
  const fs::path ppd = dir_.path / "ppd" / (name + ".ppd");
  std::ofstream(ppd) << roll_ppd(name, width_mm, left_mm);
  // -E has to follow -p: there it enables the queue and makes it accept jobs, while before -p it
  // would ask for encryption.
  return run("lpadmin -p " + name + " -E -v file://" + output(name).string() + " -P " + ppd.string()) == 0;
}

bool PrivateCups::set_default(const std::string& name) { return run("lpadmin -d " + name) == 0; }

// The queue stops printing but still accepts jobs, so they wait in it.
bool PrivateCups::stop(const std::string& name) { return run("cupsdisable " + name) == 0; }

// SIGSTOP cannot be caught and leaves the socket open, so clients see a server that is there but
// does not answer. An unfrozen server is unaffected by a further SIGCONT.
void PrivateCups::freeze(bool frozen) {
  if (pid_ > 0) kill(pid_, frozen ? SIGSTOP : SIGCONT);
}

// Returns pdfinfo's report on the printed file, not the PDF itself. A readable file left by an
// earlier job on the same queue is taken at once, and a timeout of zero gives nullopt without
// looking.
std::optional<std::string> PrivateCups::wait_output(const std::string& name, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // pdfinfo refuses a file that is still being written.
    if (fs::exists(output(name)) && fs::file_size(output(name)) > 0) {
      if (auto info = command_output("pdfinfo '" + output(name).string() + "'")) return info;
    }
    std::this_thread::sleep_for(200ms);
  }
  return std::nullopt;
}

}  // namespace shelltest
