/*
 * Finds an announced update, downloads its installer in the background and reports progress. The
 * source, a web address or a local path, leads to a JSON manifest, and the installer is fetched
 * from the same folder as that manifest. A check only reads the manifest; starting a download
 * reads it again and hands a copy to a detached thread. That thread and the request handlers meet
 * in one download record guarded by a mutex, which clients poll until it says ready or failed.
 * configure must have set a source before an update can be found.
 */
#include "local/update/routes.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelko::local::update {

namespace {

namespace fs = std::filesystem;
using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

constexpr const char* kPrefix = "ZELKO-Caisse-update-";
// A manifest of exactly 65536 bytes is accepted, and one byte more is refused, for both kinds of
// source.
constexpr std::int64_t kMaxManifestBytes = 64 * 1024;

std::mutex g_mutex;
std::string g_source;  // guarded by g_mutex

struct Manifest {
  std::string version, commit, file_name, sha256;
  std::int64_t size = 0;
};

// Starts as "downloading" and ends as "ready", with a path, or "failed", with an error; the other
// text stays empty.
struct Download {
  std::string state = "downloading";
  std::int64_t downloaded = 0, total = 0;
  std::string path, error;
};
// Empty until the first download starts. The last result then stays readable until a new download
// replaces it.
std::optional<Download> g_download;  // guarded by g_mutex

// Anything without one of these two prefixes is treated as a path on the local disk.
bool is_http(const std::string& source) { return source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0; }

// scheme://host[:port] and the path, for httplib.
std::pair<std::string, std::string> split_url(const std::string& url) {
  const auto start = url.find("://") + 3;
  const auto slash = url.find('/', start);
  if (slash == std::string::npos) return {url, "/"};
  return {url.substr(0, slash), url.substr(slash)};
}

// A plain name: no folder, no way up, nothing a path or an address would read differently.
bool plain_name(const std::string& name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

bool hex_digest(const std::string& s) {
  if (s.size() != 64) return false;
  for (unsigned char c : s)
    if (!std::isxdigit(c)) return false;
  return true;
}

// The manifest may write its digest in capitals, while hex() gives lowercase; without this, equal
// digests would compare as different.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<std::string> fetch_text(const std::string& source) {
  if (is_http(source)) {
    const auto [base, path] = split_url(source);
    httplib::Client client(base);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    auto res = client.Get(path);
    if (!res || res->status != 200 || static_cast<std::int64_t>(res->body.size()) > kMaxManifestBytes)
      return std::nullopt;
    return res->body;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) return std::nullopt;
  // Asks for one byte more than allowed, so a file that is too large shows itself by its count
  // without being read whole.
  std::string text(kMaxManifestBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.gcount() > kMaxManifestBytes) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string text_of(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// The announced build, or nullopt when there is no source, it cannot be read, or it is not sound.
std::optional<Manifest> read_manifest(const std::string& source) {
  if (source.empty()) return std::nullopt;
  auto text = fetch_text(source);
  if (!text) return std::nullopt;
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so is
  // refused by the next test.
  const auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Manifest m;
  m.version = text_of(j, "version");
  m.commit = text_of(j, "commit");
  m.file_name = text_of(j, "file_name");
  m.sha256 = lower(text_of(j, "sha256"));
  if (j.contains("size") && j["size"].is_number_integer()) m.size = j["size"].get<std::int64_t>();
  // The commit becomes part of a local file name and file_name is joined to the source's folder,
  // so both must be plain names. The version is only shown, and may be empty.
  if (m.commit.empty() || m.commit.size() > 64 || !plain_name(m.commit) || !plain_name(m.file_name) ||
      !hex_digest(m.sha256) || m.size <= 0)
    return std::nullopt;
  return m;
}

// The user's private temporary folder, as the shell's installer check finds it.
std::optional<fs::path> user_temp_folder() {
  // Uses lstat, so a symbolic link is judged as a link and refused. The folder must belong to this
  // user and give no permissions to group or others: 0700 passes, 0750 does not.
  const auto private_dir = [](const fs::path& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
  };
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    // Once XDG_RUNTIME_DIR is set, an unsuitable folder ends the search; there is no fallback to
    // TMPDIR or /tmp.
    if (!private_dir(runtime)) return std::nullopt;
    return fs::path(runtime);
  }
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path();
  if (base.empty() || !base.is_absolute()) base = "/tmp";
  const fs::path dir = base / ("zelko-" + std::to_string(::geteuid()));
  // A folder that already exists is accepted at this point, and the check after it decides whether
  // its owner and permissions will do.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!private_dir(dir)) return std::nullopt;
  return dir;
}

void set_progress(std::int64_t downloaded) {
  std::lock_guard lock(g_mutex);
  if (g_download) g_download->downloaded = downloaded;
}

void finish(const std::string& state, const std::string& path, const std::string& error) {
  std::lock_guard lock(g_mutex);
  if (!g_download) return;
  g_download->state = state;
  g_download->path = path;
  g_download->error = error;
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // The high half of the byte comes first: 0x3f gives "3f".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Streams the installer into a file of our own, hashing as it goes; only a matching digest is kept.
void fetch_installer(const std::string& source, const Manifest m) {
  const std::string failed = "Téléchargement impossible : ";
  auto dir = user_temp_folder();
  if (!dir) return finish("failed", "", failed + "le dossier temporaire de l'utilisateur n'est pas utilisable.");
  // The partial file sits in the same folder as the final one, so the rename at the end stays on
  // one filesystem and the .exe name appears only on a complete, checked file.
  const fs::path target = *dir / (kPrefix + m.commit + ".exe");
  const fs::path part = *dir / (kPrefix + m.commit + ".part");
  ::unlink(part.c_str());
  // O_EXCL makes the open fail if the name exists again after the unlink, so the descriptor is
  // always for a newly created file. The mode gives access, execution included, to the owner
  // alone.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return finish("failed", "", failed + std::strerror(errno) + ".");

  crypto_hash_sha256_state hash;
  crypto_hash_sha256_init(&hash);
  std::int64_t received = 0;
  bool write_ok = true, too_big = false;
  // Receives each block from either kind of source. Returning false stops the transfer, and the
  // flags record whether size or writing was the reason. The size is tested before the block is
  // written, so the file never grows past the announced size.
  const auto sink = [&](const char* data, std::size_t n) {
    received += static_cast<std::int64_t>(n);
    if (received > m.size) {
      too_big = true;
      return false;
    }
    crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char*>(data), n);
    // write may take only part of a block or be interrupted by a signal, so the loop goes on from
    // the last byte written.
    for (std::size_t done = 0; done < n;) {
      const auto w = ::write(fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return write_ok = false;
      done += static_cast<std::size_t>(w);
    }
    set_progress(received);
    return true;
  };

  bool fetched = false;
  if (is_http(source)) {
    auto [base, path] = split_url(source);
    // Swaps the manifest's name for the installer's: "/maj/latest.json" with file_name "setup.exe"
    // becomes "/maj/setup.exe".
    path = path.substr(0, path.rfind('/') + 1) + m.file_name;
    httplib::Client client(base);
    client.set_connection_timeout(10);
    client.set_read_timeout(60);
    int status = 0;
    // The first callback sees the status before the body and refuses anything but 200, so an error
    // page is never written or hashed as if it were the installer.
    auto res = client.Get(
        path, [&](const httplib::Response& r) { return (status = r.status) == 200; },
        [&](const char* data, std::size_t n) { return sink(data, n); });
    fetched = res && status == 200;
  } else {
    std::ifstream in(fs::path(source).parent_path() / m.file_name, std::ios::binary);
    fetched = static_cast<bool>(in);
    char buffer[64 * 1024];
    while (fetched && in) {
      in.read(buffer, sizeof buffer);
      // The last read usually comes up short and marks the stream as failed while still delivering
      // bytes, so the count is tested rather than the stream.
      if (in.gcount() > 0 && !sink(buffer, static_cast<std::size_t>(in.gcount()))) break;
    }
    // Reaching the end of the file tells a complete read from one cut short by an error.
    fetched = fetched && !too_big && write_ok && in.eof();
  }
  const bool closed = ::close(fd) == 0;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&hash, digest);

  std::string error;
  // A refused block or a failed write also leaves fetched false, so the source is blamed only when
  // neither happened. A file that is too short gets past this and is caught by the size
  // comparison.
  if (!fetched && !too_big && write_ok)
    error = "la mise à jour n'a pas pu être lue à sa source.";
  else if (!write_ok || !closed)
    error = "le fichier n'a pas pu être écrit sur ce poste.";
  else if (too_big || received != m.size || hex(digest, sizeof digest) != m.sha256)
    error = "le fichier reçu ne correspond pas à la mise à jour annoncée.";
  if (!error.empty()) {
    ::unlink(part.c_str());
    return finish("failed", "", failed + error);
  }
  // On POSIX systems the rename replaces an earlier download of the same commit in one step.
  if (::rename(part.c_str(), target.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(part.c_str());
    return finish("failed", "", failed + why + ".");
  }
  finish("ready", target.string(), "");
}

// Returns a copy taken under the lock, so callers can spend time on the network or disk without
// holding it.
std::string source() {
  std::lock_guard lock(g_mutex);
  return g_source;
}

Result<Reply> check(Request& req) {
  const auto running = req.query("commit");
  auto m = read_manifest(source());
  // Builds are compared by commit for equality only, so any different commit counts as available,
  // whatever its version. A client that sends no commit is offered whatever is announced.
  if (!m || m->commit == running.value_or("")) return Reply::json({{"available", false}});
  nlohmann::json reply = {{"available", true}, {"commit", m->commit}};
  if (!m->version.empty()) reply["version"] = m->version;
  return Reply::json(reply);
}

Result<Reply> start_download(Request&) {
  // The same copy serves the manifest and the thread, so a configure call in between cannot pair
  // one source's manifest with another's installer.
  const auto from = source();
  auto m = read_manifest(from);
  if (!m) return Error::conflict("Aucune mise à jour disponible.");
  {
    // Testing and resetting the record under one lock keeps two simultaneous requests from both
    // starting a thread. The manifest was read before, as that can take many seconds.
    std::lock_guard lock(g_mutex);
    // A second click while the file comes joins the download under way.
    if (g_download && g_download->state == "downloading") return Reply::no_content();
    g_download = Download{};
    g_download->total = m->size;
  }
  // The thread receives its own copies and is never joined; its outcome is known only through the
  // download record, which had to be reset before it starts.
  std::thread(fetch_installer, from, *m).detach();
  return Reply::no_content();
}

Result<Reply> download_state(Request&) {
  // Held while the reply is built, so state, path and error come from the same moment.
  std::lock_guard lock(g_mutex);
  if (!g_download) return Error::not_found("Aucun téléchargement en cours.");
  nlohmann::json reply = {
      {"state", g_download->state}, {"downloaded", g_download->downloaded}, {"total", g_download->total}};
  if (!g_download->path.empty()) reply["path"] = g_download->path;
  if (!g_download->error.empty()) reply["error"] = g_download->error;
  return Reply::json(reply);
}

}  // namespace

// Takes effect from the next check or download; one already running keeps the source it was given.
// An empty value means no update is ever announced.
void configure(const Settings& settings) {
  std::lock_guard lock(g_mutex);
  g_source = settings.update_manifest;
}

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/local/update/check", check, Access::signed_in(), Mode::Read},
      {Method::Post, "/api/v1/local/update/download", start_download, Access::signed_in(), Mode::Read},
      {Method::Get, "/api/v1/local/update/download", download_state, Access::signed_in(), Mode::Read},
  };
}

}  // namespace zelko::local::update
