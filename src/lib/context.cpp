/*
 * Turns the JSON configuration and asset table compiled into the binary into the context the
 * framework runs on. build_app_context hands the generated data to parse_app_context, then adds
 * the window icon and the allowed commands, which are generated apart from the JSON. A missing
 * required key, a wrong type or an inconsistent window throws, so a bad configuration yields no
 * context at all.
 */
#include "context.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "embedded.hpp"

namespace zelko::shell {

using framework::AppContext;
using framework::Size;
using framework::WindowConfig;
using nlohmann::json;

namespace {

// Both dimensions or neither: with minWidth at 800 and no minHeight, at() throws instead of
// leaving half a limit.
std::optional<Size> optional_size(const json& w, const char* width, const char* height) {
  if (!w.contains(width) && !w.contains(height)) return std::nullopt;
  return Size{w.at(width).get<int>(), w.at(height).get<int>()};
}

WindowConfig parse_window(const json& w) {
  WindowConfig c;
  c.label = w.at("label").get<std::string>();
  c.page = w.at("url").get<std::string>();
  c.title = w.at("title").get<std::string>();
  c.size = Size{w.at("width").get<int>(), w.at("height").get<int>()};
  c.min_size = optional_size(w, "minWidth", "minHeight");
  c.max_size = optional_size(w, "maxWidth", "maxHeight");
  // value() falls back only when the key is absent; a key holding another type, null included,
  // still throws.
  c.create_at_start = w.value("create", true);
  c.visible = w.value("visible", true);
  c.maximized = w.value("maximized", false);
  c.centered = w.value("center", false);
  c.resizable = w.value("resizable", true);
  c.decorations = w.value("decorations", true);
  c.always_on_top = w.value("alwaysOnTop", false);
  c.focus = w.value("focus", true);
  if (c.label.empty() || c.size.width <= 0 || c.size.height <= 0) {
    throw std::runtime_error("fenêtre « " + c.label + " » mal décrite");
  }
  return c;
}

}  // namespace

AppContext parse_app_context(std::string_view config_json, framework::AssetTable assets) {
  const json config = json::parse(config_json);
  AppContext ctx;
  ctx.product_name = config.at("productName").get<std::string>();
  ctx.version = config.at("version").get<std::string>();
  ctx.identifier = config.at("identifier").get<std::string>();
  const json& package = config.at("package");
  ctx.package = {package.at("name").get<std::string>(), package.at("version").get<std::string>(),
                 package.at("authors").get<std::string>(), package.at("description").get<std::string>(),
                 package.at("packageName").get<std::string>()};
  ctx.frontend_dist = config.at("build").at("frontendDist").get<std::string>();
  ctx.dev_url = config.at("build").value("devUrl", "");
  ctx.icons = config.at("bundle").at("icons").get<std::vector<std::string>>();
  for (const auto& w : config.at("windows")) ctx.windows.push_back(parse_window(w));
  ctx.assets = assets;
  // Embedded keys start with a slash, so the page index.html is looked up as /index.html. One
  // missing page refuses the whole configuration.
  for (const auto& w : ctx.windows) {
    if (!framework::find_asset(assets, "/" + w.page)) {
      throw std::runtime_error("la page « " + w.page + " » de la fenêtre « " + w.label + " » n'est pas embarquée");
    }
  }
  return ctx;
}

AppContext build_app_context() {
  auto ctx = parse_app_context(generated::kAppConfigJson, {generated::kAssets, generated::kAssetCount});
  // The size leaves out the zero byte the generator appends to keep the array non-empty; with no
  // icon configured it is 0.
  ctx.window_icon_png =
      std::string_view(reinterpret_cast<const char*>(generated::kWindowIcon), generated::kWindowIconSize);
  // Going by the count stops before the closing nullptr, which is no command name.
  for (std::size_t i = 0; i < generated::kAllowedCommandCount; ++i) {
    ctx.allowed_commands.emplace_back(generated::kAllowedCommands[i]);
  }
  return ctx;
}

}  // namespace zelko::shell
