// Root started with another user's environment (sudo -E, pkexec with a kept environment): what
// the display's, the cursors' and the fonts' libraries would read from that user's folders goes
// at the start, what root needs to reach the desktop stays.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <platform/account_home.h>
#include <platform/root_environment.h>

namespace {

// Sets the variables for the test and puts every one of them back after it.
class Variables {
 public:
  explicit Variables(std::vector<std::pair<std::string, std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = getenv(name.c_str());
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~Variables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string valueOf(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "<unset>";
}

TEST(RootEnvironment, RootDropsWhatPointsIntoAnotherUsersFoldersAndKeepsItsWayToTheDesktop) {
  if (geteuid() != 0) GTEST_SKIP() << "root's rules apply to root only";
  // Each names a file or folder a library of root's would read, load or write.
  const std::vector<std::pair<std::string, std::string>> planted = {
      {"XLOCALEDIR", "/home/other/locale"},           // locale.dir and compose.dir
      {"XLOCALELIBDIR", "/home/other/lib"},           // locale modules
      {"XCURSOR_THEME", "../../../../home/other/icons"},  // a path under every cursor folder
      {"XCURSOR_PATH", "/home/other/icons"},
      {"XCOMPOSEFILE", "/home/other/.XCompose"},
      {"XCOMPOSECACHE", "/home/other/.compose-cache"},
      {"XENVIRONMENT", "/home/other/.Xdefaults"},
      {"XKEYSYMDB", "/home/other/XKeysymDB"},
      {"XCMSDB", "/home/other/Xcms.txt"},
      {"FONTCONFIG_FILE", "/home/other/fonts.conf"},
      {"FONTCONFIG_PATH", "/home/other/fontconfig"},
      {"FONTCONFIG_SYSROOT", "/home/other"},
      {"XDG_CONFIG_HOME", "/home/other/.config"},
      {"XDG_DATA_HOME", "/home/other/.local/share"},
      {"XDG_CACHE_HOME", "/home/other/.cache"},
      {"XDG_STATE_HOME", "/home/other/.local/state"},
      {"XDG_CONFIG_DIRS", "/home/other/xdg"},
      {"XDG_DATA_DIRS", "/home/other/share"},
      {"TMPDIR", "/home/other/tmp"},
      {"GIO_EXTRA_MODULES", "/home/other/gio"},
      {"GIO_MODULE_DIR", "/home/other/gio"},
  };
  std::vector<std::pair<std::string, std::string>> all = planted;
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"DISPLAY", ":5"}, {"XAUTHORITY", "/home/other/.Xauthority"}, {"LANG", "de_DE.UTF-8"}};
  all.insert(all.end(), kept.begin(), kept.end());
  all.emplace_back("HOME", "/home/other");
  all.emplace_back("XDG_RUNTIME_DIR", "/run/user/1000");
  const Variables scope(all);

  platform::useRootsOwnEnvironment();

  for (const auto& [name, value] : planted) EXPECT_EQ(valueOf(name.c_str()), "<unset>") << name;
  for (const auto& [name, value] : kept) {
    EXPECT_EQ(valueOf(name.c_str()), value) << name << " is needed to reach the desktop";
  }
  const std::string home = platform::accountHome(0);
  EXPECT_EQ(valueOf("HOME"), home.empty() ? "<unset>" : home);
  EXPECT_EQ(valueOf("XDG_RUNTIME_DIR"), "<unset>") << "another user's runtime folder";

  // Set again later (by a library or a test), the folders root uses are still its own.
  setenv("XDG_DATA_HOME", "/home/other/.local/share", 1);
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  setenv("HOME", "/home/other", 1);
  EXPECT_EQ(platform::dataFolder(), platform::homeFolder() + "/.local/share");
  EXPECT_NE(platform::homeFolder(), "/home/other");
  EXPECT_EQ(platform::runtimeFolder(), "");
  // Root's own runtime folder is the one it keeps.
  setenv("XDG_RUNTIME_DIR", "/run/user/0", 1);
  platform::useRootsOwnEnvironment();
  EXPECT_EQ(valueOf("XDG_RUNTIME_DIR"), "/run/user/0");
  EXPECT_EQ(platform::runtimeFolder(), "/run/user/0");
}

// A peer is trusted when it is the process's own user or root; another user never.
TEST(RootEnvironment, APeerIsTrustedWhenItIsOursOrRoots) {
  EXPECT_TRUE(platform::trustedPeer(geteuid()));
  EXPECT_TRUE(platform::trustedPeer(0));
  EXPECT_FALSE(platform::trustedPeer(geteuid() == 65534 ? 65533 : 65534));
}

}  // namespace
