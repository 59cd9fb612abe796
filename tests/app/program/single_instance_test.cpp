// The program as a user starts it: a second start while one runs shows its message in the
// first one's language and ends with 0, before it writes anything next to itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/constants.h"
#include "crafted_libraries.h"
#include "kivnet/dns_cache_file.h"
#include "kivnet/pack_cipher.h"

namespace {

std::string runAndCollect(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The configuration file as the first program left it, with the language the user chose.
std::string configurationWithLanguage(const std::string& code) {
  return kiv::packEncrypt(configCipherKey, "{\"language\": \"" + code + "\"}", kiv::kDnsCacheIvText);
}

TEST(Program, ASecondStartShowsItsMessageInTheFirstOnesLanguageAndEndsWithZero) {
  // This process stands for the program already running: it holds the program's mutex.
  HANDLE running = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
  ASSERT_NE(running, nullptr);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(running);
    GTEST_SKIP() << "a Harlune program runs on this computer already";
  }

  struct Case {
    const char* stored;  // the language in the configuration file; none without
    const char* locale;  // the system's
    const char* text;
    const char* caption;
    const crafted::Library* damagedLibrary;  // a damaged system resource library lies beside the program
  };
  std::vector<Case> cases = {
      {"de_DE", "C", "Brimsel läuft bereits.", "Fehler", nullptr},
      {"fr_FR", "de_DE.UTF-8", "Brimsel est déjà en cours d’exécution.", "Erreur", nullptr},
      {nullptr, "C", "Brimsel is already running.", "Error", nullptr},
      {nullptr, "de_DE.UTF-8", "Brimsel läuft bereits.", "Fehler", nullptr},
  };
  // Refused as a bad image, a cut or crafted library is as good as missing: the start goes on.
  const std::vector<crafted::Library> damaged = crafted::damagedCopies(readFile(HARLUNE_SYSTEM_RESOURCES));
  for (const crafted::Library& library : damaged) {
    cases.push_back({nullptr, "C", "Brimsel is already running.", "Error", &library});
  }
  for (const Case& c : cases) {
    const std::string what = std::string(c.stored ? c.stored : "no stored language") + ", system " + c.locale +
                             (c.damagedLibrary ? ", resource library: " + c.damagedLibrary->what : "");
    char pattern[] = "/tmp/harlune-second-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    std::filesystem::copy_file(HARLUNE_PROGRAM, folder / "harlune");
    if (c.damagedLibrary) {
      std::ofstream(folder / "loom-sys-resource.dll", std::ios::binary) << c.damagedLibrary->bytes;
    }
    std::string configuration;
    if (c.stored != nullptr) {
      configuration = configurationWithLanguage(c.stored);
      std::ofstream(folder / "brimsel.cfg", std::ios::binary) << configuration;
    }
    // Without the system resource library the program shows the system's message box, which
    // logs its text.
    int status = -1;
    const std::string output = runAndCollect("cd '" + folder.string() + "' && env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=" +
                                                 c.locale + " timeout 30 ./harlune 2>&1",
                                             &status);
    ASSERT_TRUE(WIFEXITED(status)) << what << "\n" << output;
    if (c.damagedLibrary) EXPECT_NE(output.find("loom-sys-resource.dll not loaded"), std::string::npos) << what << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << what << "\n" << output;
    EXPECT_NE(output.find(c.text), std::string::npos) << what << "\n" << output;
    EXPECT_NE(output.find(c.caption), std::string::npos) << what << "\n" << output;
    EXPECT_EQ(output.find("app_single_instance"), std::string::npos) << what << "\n" << output;

    // Nothing but the program and the first one's file, which is left as it was: no new
    // configuration, no address cache.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      ++entries;
      const bool expected = entry.path().filename() == "harlune" ||
                            (c.stored != nullptr && entry.path().filename() == "brimsel.cfg") ||
                            (c.damagedLibrary && entry.path().filename() == "loom-sys-resource.dll");
      EXPECT_TRUE(expected) << what << ": " << entry.path();
    }
    EXPECT_EQ(entries, 1 + (c.stored != nullptr ? 1 : 0) + (c.damagedLibrary ? 1 : 0)) << what;
    if (c.stored != nullptr) EXPECT_EQ(readFile(folder / "brimsel.cfg"), configuration) << what;
    std::filesystem::remove_all(folder);
  }

  // Once the first program ends, a start is no longer refused.
  CloseHandle(running);
  HANDLE again = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
  EXPECT_NE(again, nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
}

}  // namespace
