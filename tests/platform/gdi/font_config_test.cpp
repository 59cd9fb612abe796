// The font configuration is read from beside the program only where no user but root or the
// program's own can change its folder or the file; else a built-in one (the system's font
// folders) is used. Nothing else names it: not FONTCONFIG_FILE, not the home's configuration. A probe copied into folders of the test's making lists the font folders it sees;
// each configuration planted beside it names a folder of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;  // nobody

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run " + command;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

TEST(FontConfig, OnlyTheOneBesideTheProgramWhereNoOtherUserCanChangeIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  char pattern[] = "/tmp/font-config-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path top = pattern;
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  // What the environment would name: a configuration of its own and one in the home, each naming
  // a folder of its own.
  const std::string environmentMark = (top / "fonts-of-the-environment").string();
  const std::string homeMark = (top / "fonts-of-the-home").string();
  std::ofstream(top / "environment.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << environmentMark
                                          << "</dir></fontconfig>\n";
  fs::create_directories(top / "home/.config/fontconfig");
  std::ofstream(top / "home/.config/fontconfig/fonts.conf")
      << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << homeMark << "</dir></fontconfig>\n";
  const std::string environment = "FONTCONFIG_FILE='" + (top / "environment.conf").string() + "' HOME='" +
                                  (top / "home").string() + "' XDG_CONFIG_HOME='" + (top / "home/.config").string() + "' ";

  enum class Config { kOurs, kOthers, kWritable, kLink, kFifo, kNone };
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    Config config;
    bool read;
  } cases[] = {
      {"its own folder", 0755, 0, Config::kOurs, true},
      {"a folder everyone may change", 0777, 0, Config::kOurs, false},
      {"another user's folder", 0755, kOther, Config::kOurs, false},
      {"another user's configuration", 0755, 0, Config::kOthers, false},
      {"a configuration others may write", 0755, 0, Config::kWritable, false},
      {"a link at its name", 0755, 0, Config::kLink, false},
      {"a pipe at its name", 0755, 0, Config::kFifo, false},
      {"none", 0755, 0, Config::kNone, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = top / ("program" + std::to_string(n++));
    fs::create_directory(folder);
    fs::copy_file(FONT_CONFIG_PROBE, folder / "probe");
    const fs::path config = folder / "fonts.conf";
    const std::string mark = (folder / "fonts-of-this-configuration").string();
    const std::string text = "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + mark + "</dir></fontconfig>\n";
    if (c.config == Config::kLink) {
      const fs::path elsewhere = top / ("elsewhere" + std::to_string(n));
      std::ofstream(elsewhere) << text;
      fs::create_symlink(elsewhere, config);
    } else if (c.config == Config::kFifo) {
      ASSERT_EQ(mkfifo(config.c_str(), 0644), 0);
    } else if (c.config != Config::kNone) {
      std::ofstream(config) << text;
      ASSERT_EQ(chmod(config.c_str(), c.config == Config::kWritable ? 0666 : 0644), 0);
      if (c.config == Config::kOthers) {
        ASSERT_EQ(chown(config.c_str(), kOther, kOther), 0);
      }
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);

    // Started from another folder: only the program's own folder counts.
    const std::string seen = run("cd / && " + environment + "'" + (folder / "probe").string() + "' 2>/dev/null");
    EXPECT_EQ(seen.find(mark) != std::string::npos, c.read) << seen;
    EXPECT_EQ(seen.find(environmentMark), std::string::npos) << seen;
    EXPECT_EQ(seen.find(homeMark), std::string::npos) << seen;
    if (!c.read) EXPECT_NE(seen.find("/usr/share/fonts\n"), std::string::npos) << "not the system's folders: " << seen;
  }
  fs::remove_all(top);
}

}  // namespace
