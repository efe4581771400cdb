#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelko::http {

// The built web client in browser mode. Each file is read and compressed once, then kept in memory
// until its modification time or size changes; hashed assets may be cached by the browser for good,
// the page itself is checked again at every load (a 304 when unchanged).
class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);
  ~StaticFiles();
  StaticFiles(const StaticFiles&) = delete;
  StaticFiles& operator=(const StaticFiles&) = delete;

  void serve(const httplib::Request& req, httplib::Response& res);

  // Reads and compresses the application page and the files it names under /assets/, so that the
  // first visit after a start doesn't wait for them. prepare_page_soon() does it on a thread of its
  // own, joined when this object goes.
  void prepare_page();
  void prepare_page_soon();

  // Whether a file's bytes are kept in memory (as they stand on disk).
  bool holds(const std::filesystem::path& file);

  // Brotli at a middle quality: a file's first request pays this once, so it must stay short
  // (the highest quality takes seconds on the larger bundles).
  static constexpr int kBrotliQuality = 5;

  struct Entry {
    std::filesystem::file_time_type mtime;
    std::uintmax_t size = 0;
    std::string media_type;
    std::string etag;
    std::shared_ptr<const std::string> raw;
    std::shared_ptr<const std::string> brotli;  // null when the type doesn't compress or it gains nothing
  };

 private:
  std::shared_ptr<const Entry> load(const std::filesystem::path& file);
  // The kept entry of a file if it was read at this modification time and size.
  std::shared_ptr<const Entry> kept(const std::filesystem::path& file, std::filesystem::file_time_type mtime,
                                    std::uintmax_t size);

  std::filesystem::path root_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<const Entry>> cache_;
  std::thread preparing_;
};

// The addresses under /assets/ that a page names in its src, href and content attributes (a meta
// element names the full style sheet the client fetches after its first frame), once each.
std::vector<std::string> page_asset_paths(std::string_view html);

// True for the media types worth compressing (text, scripts, JSON, SVG); fonts and images are
// compressed already.
bool compressible_media_type(const std::string& media_type);

// Whether an Accept-Encoding value allows Brotli ("br" listed without q=0).
bool accepts_brotli(const std::string& accept_encoding);

// Brotli of the bytes at the given quality; nullopt if the encoder fails.
std::optional<std::string> brotli_compress(const std::string& bytes, int quality);
// The bytes a whole brotli stream holds; nullopt when it is not one.
std::optional<std::string> brotli_decompress(std::string_view packed);

// Brotli of bytes given in pieces, for a reply too large to hold whole before it is compressed. The
// encoder takes them in blocks of a fixed size whatever the pieces, so the result is the same bytes
// as brotli_compress of them all; only the compressed form and one block are held.
class BrotliStream {
 public:
  explicit BrotliStream(int quality);
  ~BrotliStream();
  BrotliStream(const BrotliStream&) = delete;
  BrotliStream& operator=(const BrotliStream&) = delete;

  void write(std::string_view piece);
  // The whole compressed text; nullopt if the encoder failed at any point.
  std::optional<std::string> finish();

 private:
  bool feed(bool last);
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
  std::string block_;
  std::string out_;
  bool failed_ = false;
};

// A JSON reply written in pieces for a client that takes brotli: held plain while it is small, and
// compressed as it comes once it is past the size from which replies go at the fast quality, so a
// large one is never whole in memory. Either way the bytes are those reply_brotli would give.
class BrotliPieces {
 public:
  BrotliPieces();
  ~BrotliPieces();
  void write(std::string_view piece);
  bool compressing() const { return stream_ != nullptr; }
  // The text as written, while it is not being compressed.
  std::string take_plain() { return std::move(plain_); }
  // The compressed text, once compressing; nullopt if the encoder failed.
  std::optional<std::string> finish();

 private:
  std::string plain_;
  std::unique_ptr<BrotliStream> stream_;
};

}  // namespace zelko::http
