/*
 * Finds the database key on disk or makes one on first start, and hands it back as 64 lowercase
 * hex characters. An existing key file is read and checked. With no key file but a database
 * present, the start is refused. With neither, a key is written to a temporary file and then
 * linked into place under its real name. Failures come back as an Error naming the path concerned.
 */
#include "db/key_file.hpp"

#include "core/crypto.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace zelko::db {

namespace {

constexpr std::size_t kKeyBytes = 32;

// Accepts exactly 64 characters, 0-9 and a-f: uppercase hex is refused, as is a key cut short.
bool valid_key(const std::string& text) {
  if (text.size() != kKeyBytes * 2) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

Result<std::string> read_key(const std::filesystem::path& file) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return Error::internal("la clé de la base " + file.string() + " ne peut pas être lue : " + std::strerror(errno));
  struct stat st {};
  // Any group or other permission bit triggers the tightening: 0644 & 077 gives 044, so the file
  // goes back to 0600, while 0600 gives 0 and is left alone.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  std::string text(256, '\0');
  const ssize_t n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n < 0) return Error::internal("la clé de la base " + file.string() + " ne peut pas être lue");
  // Cut to the bytes read before trimming: the 65 bytes written at creation become the 64 that
  // valid_key expects.
  text.resize(static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (!valid_key(text)) return Error::internal("la clé de la base " + file.string() + " est illisible");
  return text;
}

}  // namespace

std::filesystem::path key_file_path(const std::filesystem::path& config_dir) { return config_dir / "local-server.key"; }

Result<std::string> load_or_create_key(const std::filesystem::path& config_dir,
                                       const std::filesystem::path& database_file) {
  const auto file = key_file_path(config_dir);
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return read_key(file);

  if (std::filesystem::exists(database_file, ec))
    return Error::internal("la clé de chiffrement " + file.string() + " est introuvable : la base " +
                           database_file.string() +
                           " ne peut pas être ouverte sans elle (elle n'est ni modifiée ni remplacée)");

  std::filesystem::create_directories(config_dir, ec);
  if (ec)
    return Error::internal("le dossier de configuration " + config_dir.string() +
                           " ne peut pas être créé : " + ec.message());
  ::chmod(config_dir.c_str(), 0700);
  const std::string key = crypto::random_hex(kKeyBytes);
  // The temporary file sits in the same folder because link() cannot cross file systems. A
  // leftover from an interrupted start is removed first, or O_EXCL would refuse to create it.
  const auto temp = config_dir / ".local-server.key.tmp";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return Error::internal("la clé de la base ne peut pas être écrite dans " + config_dir.string() + " : " +
                           std::strerror(errno));
  const std::string line = key + "\n";
  // A short write counts as a failure, and fsync comes before link() so that the final name is not
  // given to contents still waiting to reach the disk.
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // link() refuses to replace: two servers starting at once keep the first key.
  if (!written || ::link(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    if (written && errno == EEXIST) return read_key(file);
    return Error::internal("la clé de la base ne peut pas être écrite dans " + file.string());
  }
  ::unlink(temp.c_str());
  return key;
}

}  // namespace zelko::db
