/*
 * Pins the values of the built application context, then the way a run ends when that context
 * cannot be made. The first tests compare identity, package, icons and both windows with literal
 * values, so a change of configuration has to be repeated here. The refusal test feeds
 * parse_app_context its own JSON with the real asset table. The run tests pass run_with a factory
 * that throws, which ends the run before any window and lets them look at the exit code, the error
 * text and the thread used.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

#include "context.hpp"
#include "embedded.hpp"
#include "shell.hpp"

using namespace zelko;

TEST(AppContext, CarriesTheProductIdentityAndPackage) {
  const auto ctx = shell::build_app_context();
  // The version is stated twice, for the product and for the package, and both must move together.
  EXPECT_EQ(ctx.product_name, "ZELKO Caisse");
  EXPECT_EQ(ctx.version, "0.7.0");
  EXPECT_EQ(ctx.identifier, "com.zelko.caisse");
  EXPECT_EQ(ctx.package.name, "ZELKO Caisse");
  EXPECT_EQ(ctx.package.version, "0.7.0");
  EXPECT_EQ(ctx.package.authors, "ZELKO");
  EXPECT_EQ(ctx.package.description, "Caisse ZELKO pour les comptoirs");
  EXPECT_EQ(ctx.package.package_name, "zelko-caisse");
  EXPECT_EQ(ctx.frontend_dist, "../dist");
  EXPECT_EQ(ctx.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                 "icons/icon.icns", "icons/icon.ico"}));
  // The capability grants the framework's defaults, which hold no command a page could reach.
  EXPECT_TRUE(ctx.allowed_commands.empty());
  EXPECT_EQ(ctx.assets.size(), generated::kAssetCount);
  // The icon is held as raw PNG bytes, not as a path: it must start with the eight-byte PNG
  // signature and have something after it.
  ASSERT_GT(ctx.window_icon_png.size(), 8u);
  EXPECT_EQ(ctx.window_icon_png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
}

TEST(AppContext, DefinesMainThenSplash) {
  const auto ctx = shell::build_app_context();
  // Stops the test here if a window is missing, since the code below indexes both. The order
  // counts too: main is at 0 and splash at 1.
  ASSERT_EQ(ctx.windows.size(), 2u);
  const auto& main = ctx.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "ZELKO Caisse");
  EXPECT_EQ(main.size, (framework::Size{1280, 800}));
  EXPECT_EQ(main.min_size, (framework::Size{1024, 700}));
  EXPECT_FALSE(main.max_size);
  // Created at start yet not visible: the main window exists from the beginning while the splash
  // is the one on screen.
  EXPECT_TRUE(main.create_at_start);
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(main.maximized);
  EXPECT_FALSE(main.centered);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.decorations);
  EXPECT_FALSE(main.always_on_top);
  EXPECT_TRUE(main.focus);

  const auto& splash = ctx.windows[1];
  EXPECT_EQ(splash.label, "splash");
  EXPECT_EQ(splash.page, "splash.html");
  EXPECT_EQ(splash.title, "ZELKO Caisse");
  EXPECT_EQ(splash.size, (framework::Size{520, 400}));
  EXPECT_FALSE(splash.min_size);
  EXPECT_TRUE(splash.create_at_start);
  EXPECT_TRUE(splash.visible);
  EXPECT_FALSE(splash.maximized);
  EXPECT_TRUE(splash.centered);
  EXPECT_FALSE(splash.resizable);
  EXPECT_FALSE(splash.decorations);
  EXPECT_TRUE(splash.always_on_top);
  EXPECT_TRUE(splash.focus);
}

TEST(AppContext, RefusesAWindowWhosePageIsNotEmbedded) {
  const std::string config = R"({"productName":"P","version":"1","identifier":"i",
    "package":{"name":"P","version":"1","authors":"A","description":"D","packageName":"p"},
    "build":{"frontendDist":"../dist"},"bundle":{"icons":[]},
    "windows":[{"label":"main","url":"missing.html","title":"T","width":10,"height":10}]})";
  // The configuration is filled in apart from its page, "missing.html", which has no entry in the
  // asset table.
  EXPECT_THROW(shell::parse_app_context(config, {generated::kAssets, generated::kAssetCount}), std::runtime_error);
  // Broken JSON may surface as the parser's own exception type, so any std::exception is accepted.
  EXPECT_THROW(shell::parse_app_context("{not json", {generated::kAssets, generated::kAssetCount}), std::exception);
}

TEST(Run, AFailingConfigurationEndsWith101BeforeAnyWindow) {
  testing::internal::CaptureStderr();
  // The return type is spelled out because a body that only throws would be deduced as void.
  const int code = shell::run_with([]() -> framework::AppContext { throw std::runtime_error("config cassée"); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  // The whole output is compared: the exception's own text, "config cassée", does not appear in
  // it.
  EXPECT_EQ(err, "zelko-caisse : la configuration générée a échoué pendant sa création\n");
}

TEST(Run, TheConfigurationThreadHasItsOwnLargeStack) {
  // Filled in by the factory on the thread that runs it. If the factory were not called it would
  // stay 0 and the last check would fail.
  std::size_t seen = 0;
  testing::internal::CaptureStderr();
  shell::run_with([&]() -> framework::AppContext {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen);
    // Released before the throw, which would otherwise skip it.
    pthread_attr_destroy(&attr);
    throw std::runtime_error("stop here");
  });
  // The text is not needed, but this call also gives stderr back to the process.
  testing::internal::GetCapturedStderr();
  EXPECT_GE(seen, shell::CONTEXT_THREAD_STACK);
}
