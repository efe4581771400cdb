// Build step: compiles the built web client (every file Brotli-compressed), the application
// configuration and the resolved permission grants into one C++ source.
//
//   zelko-embed-assets OUT.cpp DIST_DIR CONFIG_DIR

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

// The framework's built-in command groups and the commands of their default permission. The
// framework exposes none to pages: every group is known and grants nothing, so the only commands a
// page can reach are the application's own.
const std::map<std::string, std::vector<std::string>> kBuiltInDefaults = {
    {"path", {}},  {"event", {}},     {"window", {}}, {"webview", {}}, {"app", {}},
    {"image", {}}, {"resources", {}}, {"menu", {}},   {"tray", {}},
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("lecture impossible : " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("compression Brotli impossible");
  }
  out.resize(size);
  return out;
}

void write_bytes(std::ostream& out, const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::size_t column = 0;
  for (unsigned char c : bytes) {
    out << "0x" << hex[c >> 4] << hex[c & 15] << ',';
    if (++column % 24 == 0) out << '\n';
  }
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

// Resolves every capability into the list of granted built-in commands, checking its windows.
std::vector<std::string> resolve_grants(const fs::path& config_dir, const nlohmann::json& app) {
  std::set<std::string> labels;
  for (const auto& w : app.at("windows")) labels.insert(w.at("label").get<std::string>());
  std::set<std::string> commands;
  const fs::path dir = config_dir / "capabilities";
  if (!fs::is_directory(dir)) return {};
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const auto cap = nlohmann::json::parse(read_file(file));
    for (const auto& w : cap.at("windows")) {
      if (!labels.count(w.get<std::string>()))
        throw std::runtime_error(file.string() + " : fenêtre inconnue « " + w.get<std::string>() + " »");
    }
    for (const auto& p : cap.at("permissions")) {
      const auto name = p.get<std::string>();
      if (name == "core:default") {
        for (const auto& [group, defaults] : kBuiltInDefaults) commands.insert(defaults.begin(), defaults.end());
        continue;
      }
      // "core:GROUP:default": the default permission of one built-in group.
      const std::string prefix = "core:", suffix = ":default";
      const bool shaped = name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
                          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
      const auto it =
          shaped ? kBuiltInDefaults.find(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))
                 : kBuiltInDefaults.end();
      if (it == kBuiltInDefaults.end())
        throw std::runtime_error(file.string() + " : permission inconnue « " + name + " »");
      commands.insert(it->second.begin(), it->second.end());
    }
  }
  return {commands.begin(), commands.end()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage : zelko-embed-assets SORTIE.cpp DOSSIER_DIST DOSSIER_CONFIG\n";
    return 2;
  }
  const fs::path out_path = argv[1];
  const fs::path dist = argv[2];
  const fs::path config_dir = argv[3];
  try {
    if (!fs::is_directory(dist)) throw std::runtime_error("dossier du client web absent : " + dist.string());
    const std::string app_text = read_file(config_dir / "app.json");
    const auto app = nlohmann::json::parse(app_text);
    const auto grants = resolve_grants(config_dir, app);

    std::map<std::string, fs::path> files;  // key order = byte order
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
      if (!entry.is_regular_file()) continue;
      files["/" + fs::relative(entry.path(), dist).generic_string()] = entry.path();
    }
    if (!files.count("/index.html")) throw std::runtime_error("index.html absent de " + dist.string());

    std::ostringstream src;
    src << "// Generated by zelko-embed-assets from web/dist and config/: do not edit.\n"
        << "#include <cstddef>\n#include \"zelko/framework/assets.hpp\"\n\nnamespace {\n";
    std::vector<std::string> rows;
    std::size_t index = 0;
    for (const auto& [key, path] : files) {
      const std::string data = read_file(path);
      const std::string packed = compress(data);
      src << "const unsigned char a" << index << "[] = {\n";
      write_bytes(src, packed);
      src << "\n};\n";
      rows.push_back("{" + cpp_string(key) + ", a" + std::to_string(index) + ", sizeof a" + std::to_string(index) +
                     ", " + std::to_string(data.size()) + "u}");
      ++index;
    }
    src << "}  // namespace\n\nnamespace zelko::generated {\n"
        << "extern const zelko::framework::Asset kAssets[] = {\n";
    for (const auto& row : rows) src << "  " << row << ",\n";
    src << "};\nextern const std::size_t kAssetCount = " << rows.size() << ";\n";
    src << "extern const char kAppConfigJson[] = " << cpp_string(app_text) << ";\n";
    // The window icon: the 128 × 128 bundle icon, when the configuration names one.
    std::string icon;
    for (const auto& name : app.at("bundle").at("icons")) {
      if (name.get<std::string>() == "icons/128x128.png") icon = read_file(config_dir / "icons" / "128x128.png");
    }
    src << "extern const unsigned char kWindowIcon[] = {";
    write_bytes(src, icon);
    src << "0};\nextern const std::size_t kWindowIconSize = " << icon.size() << ";\n";
    src << "extern const char* const kAllowedCommands[] = {";
    for (const auto& c : grants) src << cpp_string(c) << ", ";
    src << "nullptr};\nextern const std::size_t kAllowedCommandCount = " << grants.size() << ";\n";
    src << "}  // namespace zelko::generated\n";

    const fs::path tmp = out_path.string() + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary);
      out << src.str();
      if (!out) throw std::runtime_error("écriture impossible : " + tmp.string());
    }
    fs::rename(tmp, out_path);
  } catch (const std::exception& e) {
    std::cerr << "zelko-embed-assets : " << e.what() << "\n";
    return 1;
  }
  return 0;
}
