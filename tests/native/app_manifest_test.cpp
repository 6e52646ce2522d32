// The built-in configuration: identity, the main window as it is created, plugin settings, package info,
// the default icon, and the URL and version parsers it relies on.
#include "manifest/app_manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "framework/semver.h"
#include "framework/url.h"
#include "headless_app.h"

namespace quellary {
namespace {

using fw::Json;
using ::testing::ElementsAre;

// EVP_DecodeBlock writes three bytes for each four characters, so the buffer is sized from the
// text first: 56 characters need 56 / 4 * 3 = 42 bytes.
std::string base64_decode(const std::string& text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // Malformed base64 gives an empty string, which the callers' next assertion catches: no newline
  // is found in it, or its size is not 42.
  if (n < 0) return {};
  // The count returned includes a zero byte for each padding character, so it is a multiple of
  // three even when the encoded data was shorter.
  out.resize(static_cast<std::size_t>(n));
  while (!text.empty() && text.back() == '=' && !out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

// Built on the first call from an empty asset table and kept for the life of the process, so
// references and pixel pointers taken from it stay valid in every test that calls this.
const fw::AppManifest& built() {
  static const fw::AppManifest manifest = manifest::build_app_manifest(fw::AssetTable{});
  return manifest;
}

TEST(AppManifestTest, IdentityBuildBundleAndPackage) {
  const auto& m = built();
  EXPECT_EQ(m.identity.product_name, "Quellary client");
  EXPECT_EQ(m.identity.version, "1.4.1");
  EXPECT_EQ(m.identity.identifier, "com.quellary.desktop");
  ASSERT_EQ(m.windows.size(), 1u);
  EXPECT_EQ(m.windows[0].label, "main");

  EXPECT_EQ(m.build.dev_url.scheme, "http");
  EXPECT_EQ(m.build.dev_url.host, "localhost");
  EXPECT_EQ(m.build.dev_url.port, 1420);
  EXPECT_EQ(m.build.dev_url.path, "/");
  EXPECT_EQ(m.build.frontend_dist, "../dist");
  EXPECT_THAT(m.bundle.icons, ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                          "icons/icon.icns", "icons/icon.ico"));

  EXPECT_EQ(m.package.name, "Quellary client");
  EXPECT_EQ(m.package.package_name, "quellary-client");
  EXPECT_EQ(m.package.version, (fw::SemVer{1, 4, 1, {}, {}}));
  // Equality of versions ignores build metadata, as the last test shows with 1.4.1+build.7, so the
  // comparison above would let a build suffix through; it is checked here by itself.
  EXPECT_TRUE(m.package.version.pre_release.empty() && m.package.version.build.empty());
  EXPECT_GT(m.package.version, fw::parse_semver("1.4.0").value());
  // Holds only if the parts compare as numbers: as text, "1.10.0" would sort before "1.4.1".
  EXPECT_LT(m.package.version, fw::parse_semver("1.10.0").value());
  // A release ranks above its own pre-releases.
  EXPECT_GT(m.package.version, fw::parse_semver("1.4.1-rc.1").value());
  EXPECT_FALSE(m.package.authors.empty() || m.package.description.empty());

  ASSERT_TRUE(m.permissions);
  ASSERT_TRUE(m.default_window_icon);
  EXPECT_EQ(m.default_window_icon->width, 32u);
  EXPECT_EQ(m.default_window_icon->height, 32u);
  // 32 * 32 pixels of four bytes each. This is asserted, not just expected, because the pixel
  // reads below index into the buffer unchecked.
  ASSERT_EQ(m.default_window_icon->rgba.size(), 4096u);
  // Referenced, not copied: every build hands out the same read-only pixels.
  EXPECT_EQ(m.default_window_icon->rgba.data(),
            manifest::build_app_manifest({}).default_window_icon->rgba.data());
  const auto* px = m.default_window_icon->rgba.data();
  // Rows are stored top to bottom without gaps, four bytes a pixel in the order red, green, blue,
  // alpha: pixel (16, 2) starts at byte (2 * 32 + 16) * 4 = 320.
  auto pixel = [&](int x, int y) {
    return std::vector<int>(px + (y * 32 + x) * 4, px + (y * 32 + x) * 4 + 4);
  };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "the corners are rounded off";
  EXPECT_EQ(pixel(16, 2), (std::vector<int>{3, 7, 17, 255})) << "the square has the window's background";
}

TEST(AppManifestTest, PluginSettingsNameOnlyOurSchemeAndOurUpdateFeed) {
  const auto& plugins = built().plugins;
  // The count together with the two names looked up below leaves no room for a third plugin's
  // settings.
  EXPECT_EQ(plugins.size(), 2u);
  EXPECT_EQ(plugins.begin().key(), "deep-link");
  EXPECT_EQ(plugins.at("deep-link").dump(), R"({"desktop":{"schemes":["quellary"]},"mobile":[]})");

  const auto& updater = plugins.at("updater");
  EXPECT_EQ(updater.begin().key(), "endpoints");
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  // Parsed rather than compared as a whole, so scheme and path are pinned while the host is left
  // open.
  auto endpoint = fw::parse_url(updater.at("endpoints")[0].get<std::string>());
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(endpoint->scheme, "https");
  EXPECT_EQ(endpoint->path, "/latest.json");

  // The public key: base64 of a two-line minisign public key, the comment naming the key id of the record.
  const auto pubkey = updater.at("pubkey").get<std::string>();
  // 152 characters are 38 groups of four, at most 114 bytes: two lines of 56, the newline between
  // them and one after the second, which is taken off below if present.
  ASSERT_EQ(pubkey.size(), 152u);
  const auto text = base64_decode(pubkey);
  const auto newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const auto comment = text.substr(0, newline);
  auto record_line = text.substr(newline + 1);
  if (!record_line.empty() && record_line.back() == '\n') record_line.pop_back();
  // The 40 characters of the prefix and 16 hexadecimal digits for an eight-byte id.
  EXPECT_EQ(comment.size(), 56u);
  EXPECT_EQ(record_line.size(), 56u);
  const std::string prefix = "untrusted comment: minisign public key: ";
  ASSERT_EQ(comment.substr(0, prefix.size()), prefix);
  const auto record = base64_decode(record_line);
  // Two bytes of algorithm name, eight of key id and 32 of Ed25519 public key. The loop below
  // relies on this size when it reads bytes 2 to 9.
  ASSERT_EQ(record.size(), 42u);
  EXPECT_EQ(record.substr(0, 2), "Ed");
  std::string key_id;
  for (int i = 7; i >= 0; --i) {  // the id is stored little-endian and written as one hexadecimal number
    static const char* digits = "0123456789ABCDEF";
    // Without the cast, a byte of 0x80 or more could be negative where char is signed, and the
    // shift below would index before the digits.
    const auto byte = static_cast<unsigned char>(record[2 + static_cast<std::size_t>(i)]);
    // High half first and two digits for every byte, zeros included, so the result has 16 digits:
    // stored bytes 01 02 03 04 05 06 07 08 read 0807060504030201.
    key_id += digits[byte >> 4];
    key_id += digits[byte & 15];
  }
  EXPECT_EQ(comment.substr(prefix.size()), key_id);
}

TEST(AppManifestTest, TheMainWindowIsCreatedAsDefined) {
  testing::HeadlessProgram program;
  // Taken from what the driver recorded when the program started, so this covers the way from the
  // manifest to the created window, not the manifest alone.
  const auto windows = program.driver.recorder().windows();
  // The configured main window comes first; the setup hook adds the splash window after it.
  ASSERT_FALSE(windows.empty());
  const auto& record = windows[0];
  const auto& w = record.config;
  EXPECT_EQ(w.label, "main");
  EXPECT_FALSE(record.visible);
  EXPECT_TRUE(record.maximized);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Quellary client");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1280.0, 800.0));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(std::optional(1040.0), std::optional(784.0)));
  // These must all be unset; a single one with a value makes the whole expression true.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y || w.theme || w.devtools || w.user_agent);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.decorations);
  ASSERT_TRUE(w.background_color);
  EXPECT_EQ(std::vector<int>(
                {w.background_color->r, w.background_color->g, w.background_color->b, w.background_color->a}),
            (std::vector<int>{3, 7, 17, 255}));
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_TRUE(w.focus && w.focusable && w.shadow && w.resizable && w.maximizable && w.minimizable &&
              w.closable);
  EXPECT_FALSE(w.fullscreen || w.transparent || w.always_on_top || w.always_on_bottom ||
               w.visible_on_all_workspaces || w.content_protected || w.skip_taskbar || w.incognito ||
               w.javascript_disabled || w.use_https_scheme || w.browser_extensions_enabled);
  EXPECT_TRUE(w.allow_link_preview && w.general_autofill_enabled);
}

TEST(AppManifestTest, UrlsAndVersionsParseOrFail) {
  struct UrlCase {
    const char* text;
    bool ok;
    const char* normalised;
  };
  // Scheme and host come back in lower case, query and fragment are kept, and a missing path
  // becomes "/". Refused are a missing scheme, an empty host, a port above 65535 or not a number,
  // user information, and a scheme that starts with a digit.
  for (const auto& c : std::vector<UrlCase>{{"http://localhost:1420/", true, "http://localhost:1420/"},
                                            {"HTTPS://Downloads.Example.com/latest.json?x=1#f", true,
                                             "https://downloads.example.com/latest.json?x=1#f"},
                                            {"https://example.com", true, "https://example.com/"},
                                            {"http://[::1]:8080/a", true, "http://[::1]:8080/a"},
                                            {"localhost:1420", false, ""},
                                            {"http://:80/", false, ""},
                                            {"http://host:99999/", false, ""},
                                            {"http://host:x/", false, ""},
                                            {"http://user@host/", false, ""},
                                            {"1http://host/", false, ""}}) {
    auto url = fw::parse_url(c.text);
    EXPECT_EQ(url.ok(), c.ok) << c.text;
    // A refused URL has no value to read, so its normalised text in the table goes unused.
    if (url) {
      EXPECT_EQ(url->to_string(), c.normalised);
    }
  }
  // Too few or too many parts, leading zeros (in a numeric pre-release part too), a letter for a
  // number, and an empty suffix after "-" or "+" are all refused.
  for (const char* bad : {"1.4", "1.4.1.2", "01.4.1", "1.4.x", "1.4.1-", "1.4.1+", "1.4.1-01", ""})
    EXPECT_FALSE(fw::parse_semver(bad)) << bad;
  // Ascending precedence.
  const std::vector<const char*> ordered = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                            "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                            "1.0.0-rc.1",  "1.0.0",         "1.4.1",
                                            "1.10.0",      "2.0.0"};
  // Comparing neighbours is enough for the list's order if the ordering is transitive. Among the
  // pairs, alpha.1 before alpha.beta puts numbers below words, and beta.2 before beta.11 compares
  // numbers by value.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_LT(fw::parse_semver(ordered[i]).value(), fw::parse_semver(ordered[i + 1]).value()) << ordered[i];
  }
  EXPECT_EQ(fw::parse_semver("1.4.1+build.7").value(), fw::parse_semver("1.4.1").value());
  // Build metadata does not count in comparisons, yet it must survive parsing and printing.
  EXPECT_EQ(fw::parse_semver("1.4.1-rc.1+b").value().to_string(), "1.4.1-rc.1+b");
}

}  // namespace
}  // namespace quellary
