// The program as a user starts it: a second start while one runs shows its message in the
// first one's language and ends with 0, before it writes anything next to itself. Each test
// has named objects of its own, so another Harlune running on this computer is not met.
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/constants.h"
#include "crafted_libraries.h"
#include "kivnet/dns_cache_file.h"
#include "kivnet/pack_cipher.h"
#include "own_named_objects.h"
#include "program_run.h"
#include "thread_state.h"

namespace {

using program_run::kProgramBound;
using program_run::readFile;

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

// The configuration file as the first program left it, with the language the user chose.
std::string configurationWithLanguage(const std::string& code) {
  return kiv::packEncrypt(configCipherKey, "{\"language\": \"" + code + "\"}", kiv::kDnsCacheIvText);
}

void secondStartsShowTheMessageInTheFirstOnesLanguage() {
  // This process stands for the program already running: it holds the program's mutex.
  HANDLE running = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
  ASSERT_NE(running, nullptr);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(running);
    GTEST_SKIP() << "a Harlune program runs on this computer already, and no named objects of its own can be made";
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
    if (c.damagedLibrary) {
      EXPECT_NE(output.find("loom-sys-resource.dll not loaded"), std::string::npos) << what << "\n" << output;
    }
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
    if (c.stored != nullptr) {
      EXPECT_EQ(readFile(folder / "brimsel.cfg"), configuration) << what;
    }
    std::filesystem::remove_all(folder);
  }

  // Once the first program ends, a start is no longer refused.
  CloseHandle(running);
  HANDLE again = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
  EXPECT_NE(again, nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
}

TEST(Program, ASecondStartShowsItsMessageInTheFirstOnesLanguageAndEndsWithZero) {
  if (!withOwnNamedObjects(0, secondStartsShowTheMessageInTheFirstOnesLanguage)) {
    secondStartsShowTheMessageInTheFirstOnesLanguage();
  }
}

// Runs the program in `folder` until its output holds `until` (or it ends, or 30 s pass), then
// ends it; its output. A program that ended by itself meanwhile is a failure that tells how.
std::string runUntil(const std::filesystem::path& folder, const std::string& until) {
  const std::filesystem::path log = folder / "run.log";
  const pid_t pid = program_run::startProgram(folder, log);
  if (pid <= 0) return "(not started)";
  program_run::waitForOutput(pid, log, until);
  const program_run::Ending ending = program_run::endProgram(pid);
  const std::string told = readFile(log);
  EXPECT_FALSE(ending.byItself) << "the program runs on with its window; it " << ending.text() << "\n" << told;
  return told;
}

// Another user's signed-in configuration, copied into a program folder that others may change,
// signs nobody in: the program warns, says why, and opens the login window. The same file in a
// folder of the program's own opens the main window as that user.
TEST(Program, AnotherUsersConfigurationInAFolderOthersMayChangeSignsNobodyIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user and for namespaces";
  const std::string theirs = kiv::packEncrypt(
      configCipherKey,
      "{\"user\": {\"deviceId\": \"" + makeDeviceId() +
          "\", \"uid\": 4242, \"token\": \"their token\", \"expire\": 0}, \"language\": \"en_US\"}",
      kiv::kDnsCacheIvText);
  struct Case {
    const char* name;
    mode_t mode;
    bool signedIn;
  } cases[] = {{"a folder of its own", 0755, true}, {"a folder everyone may change", 0777, false}};
  for (const Case& c : cases) {
    const bool ran = withOwnNamedObjects(CLONE_NEWNET, [&] {
      SCOPED_TRACE(c.name);
      char pattern[] = "/tmp/harlune-shared-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      const std::filesystem::path folder = pattern;
      std::filesystem::copy_file(HARLUNE_PROGRAM, folder / "harlune");
      std::ofstream(folder / "brimsel.cfg", std::ios::binary) << theirs;
      ASSERT_EQ(chown((folder / "brimsel.cfg").c_str(), 65534, 65534), 0);
      ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
      // The main window asks the service as the user it opened for; the login window sets its
      // language selector up first.
      const std::string told = runUntil(folder, c.signedIn ? "getAppConfig - uid: 4242" : "[LANG_INIT]");
      if (c.signedIn) {
        EXPECT_NE(told.find("getAppConfig - uid: 4242"), std::string::npos) << "the control\n" << told;
      } else {
        EXPECT_NE(told.find("[LANG_INIT]"), std::string::npos) << "the login window opens\n" << told;
        EXPECT_EQ(told.find("[MainWnd]"), std::string::npos) << "no main window, nobody signed in\n" << told;
        EXPECT_EQ(told.find("4242"), std::string::npos) << told;
        EXPECT_NE(told.find("is not its own (other users may add or replace files in it): nothing there is read or "
                            "written"),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find("Brimsel will not read its settings from there"), std::string::npos) << "the warning says why\n"
                                                                                            << told;
        EXPECT_NE(told.find("loadCache: no store path"), std::string::npos) << "nor the address cache\n" << told;
        EXPECT_EQ(readFile(folder / "brimsel.cfg"), theirs) << "their file stays as it was";
      }
      std::filesystem::remove_all(folder);
    });
    if (!ran) GTEST_SKIP() << "no mount and network namespaces of its own can be made here";
  }
}

}  // namespace
