/*
 * Starts real programs through CreateProcessA and CreateProcessW and checks what reaches them:
 * arguments, environment, folder, umask and descriptors. Most tests go through run(), which waits
 * for the child and returns its exit code; the child is often a shell script that writes what it
 * sees into the test's temporary folder, where file() reads it back. Some tests change the umask,
 * PATH or current folder of the whole test process and put them back before they end. A last test
 * covers security descriptors, without a process.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <platform/access_mode.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/process-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0); }

  // Runs the command line with CreateProcessA and gives the exit code, or -1.
  long run(const char* app, std::string line, DWORD flags = 0, void* env = nullptr, const char* cwd = nullptr) {
    // The line is taken by value because CreateProcess wants a buffer it may write to. When the
    // start fails, -1 is returned at once and GetLastError() still holds the reason for the
    // caller.
    STARTUPINFOA start;
    GetStartupInfoA(&start);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(app, &line[0], nullptr, nullptr, FALSE, flags, env, cwd, &start, &info)) return -1;
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    return static_cast<long>(code);
  }

  // A file that is missing reads as an empty string, so a child that wrote nothing fails the
  // comparison in the test.
  std::string file(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
};

TEST_F(ProcessTest, TheExitCodeComesBackAndTheHandleIsSignalledAtTheEnd) {
  EXPECT_EQ(run("/bin/sh", "sh -c \"exit 3\""), 3);
  EXPECT_EQ(run(nullptr, "sh -c true"), 0);  // a bare name is looked for on PATH

  STARTUPINFOA start;
  GetStartupInfoA(&start);
  PROCESS_INFORMATION info{};
  char line[] = "sleep 0.3";
  ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &info));
  EXPECT_GT(info.dwProcessId, 0u);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // A timeout of 0 only polls: the child is still asleep, so its handle must not be signalled yet.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Waiting for both handles at once shows that the thread handle is signalled at the child's end
  // too.
  HANDLE both[] = {info.hProcess, info.hThread};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST_F(ProcessTest, ArgumentsReachTheChildSplitByTheWindowsRules) {
  const std::string out = dir_ + "/args";
  // The shell takes x as $0, so "$@" starts at the next word. The two backslashes after three
  // stand before a space, not a quote, and so stay two; \" inside quotes becomes a plain quote.
  EXPECT_EQ(run("/bin/sh", "sh -c \"printf '%s|' \\\"$@\\\" > " + out + "\" x \"one two\" three\\\\ \"q\\\"q\""), 0);
  EXPECT_EQ(file("args"), "one two|three\\\\|q\"q|");
}

TEST_F(ProcessTest, TheChildGetsTheEnvironmentBlockOrElseOurs) {
  setenv("PROCESS_TEST_INHERITED", "yes", 1);
  const std::string script = "sh -c \"echo $PROCESS_TEST_INHERITED:$A:$B > " + dir_ + "/env\"";
  EXPECT_EQ(run("/bin/sh", script), 0);
  EXPECT_EQ(file("env"), "yes::\n");

  // The block ends at an empty string: the \0 written last and the literal's own terminator make
  // the two nulls. The block replaces our environment, so the inherited variable comes out empty.
  char narrow[] = "A=1\0B=two words\0";
  EXPECT_EQ(run("/bin/sh", script, 0, narrow), 0);
  EXPECT_EQ(file("env"), ":1:two words\n");

  // The wide block reaches the child as UTF-8: U+00E9 arrives as the bytes C3 A9.
  wchar_t wide[] = L"A=\u00e9\0B=2\0";
  EXPECT_EQ(run("/bin/sh", script, CREATE_UNICODE_ENVIRONMENT, wide), 0);
  EXPECT_EQ(file("env"), ":\xc3\xa9:2\n");
  unsetenv("PROCESS_TEST_INHERITED");
}

TEST_F(ProcessTest, TheChildStartsInTheGivenDirectory) {
  // The script writes to a relative name, so the file turns up in dir_ only if the child really
  // started there.
  EXPECT_EQ(run("/bin/sh", "sh -c \"pwd > here\"", 0, nullptr, dir_.c_str()), 0);
  EXPECT_EQ(file("here"), dir_ + "\n");
}

TEST_F(ProcessTest, AHiddenChildHasNoConsole) {
  // Inside $( ) the shell's $$ is still the outer shell, so readlink sees that shell's stdout and
  // not the substitution's pipe. The answer is stored first, and only the echo is redirected.
  const std::string script = "sh -c \"x=$(readlink /proc/$$/fd/1); echo $x > " + dir_ + "/out\"";
  EXPECT_EQ(run("/bin/sh", script, CREATE_NO_WINDOW), 0);
  EXPECT_EQ(file("out"), "/dev/null\n");
}

TEST_F(ProcessTest, ProgramsThatCannotRunAreRefused) {
  const std::string plain = dir_ + "/plain";
  std::ofstream(plain) << "not a program\n";
  chmod(plain.c_str(), 0644);
  const std::string garbage = dir_ + "/garbage";
  // The literal is split because the E of ELF would otherwise be read as another hex digit of
  // \x7f. The file is executable and has the ELF magic but no valid header, so it fails by its
  // format and not by its mode, unlike plain.
  std::ofstream(garbage) << "\x7f" "ELF garbage";
  chmod(garbage.c_str(), 0755);
  struct Case {
    std::string app;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {dir_ + "/missing", 0, ERROR_FILE_NOT_FOUND},
      {"C:\\Windows\\system32\\nothing.exe", 0, ERROR_FILE_NOT_FOUND},
      {plain, 0, ERROR_ACCESS_DENIED},
      {garbage, 0, ERROR_BAD_EXE_FORMAT},
      {"/bin/true", CREATE_SUSPENDED, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    STARTUPINFOA start;
    GetStartupInfoA(&start);
    PROCESS_INFORMATION info{};
    std::string line = "x";
    SetLastError(0);
    EXPECT_FALSE(CreateProcessA(c.app.c_str(), &line[0], nullptr, nullptr, FALSE, c.flags, nullptr, nullptr, &start,
                                &info))
        << c.app;
    EXPECT_EQ(GetLastError(), c.error) << c.app;
  }
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(nullptr, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A started program is the user's: it gets the umask the program found at its start (not the
// program's private one) and no descriptor of ours, even one without close-on-exec.
TEST_F(ProcessTest, TheChildGetsTheStartingUmaskAndNoDescriptorOfOurs) {
  // The order matters: usePrivateDefaultAccess() sets a mask of 0077 for this process, and the
  // child must get the 0027 that was in force before it.
  const mode_t before = umask(0027);
  platform::usePrivateDefaultAccess();
  constexpr int kProbeFd = 57;
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  // dup2() leaves close-on-exec off on the copy, so an ordinary exec would pass it on. The fixed
  // number lets the script look for it under /proc.
  ASSERT_EQ(dup2(fd, kProbeFd), kProbeFd);
  close(fd);

  STARTUPINFOW start;
  GetStartupInfoW(&start);
  PROCESS_INFORMATION info{};
  const std::string script = "sh -c \"if [ -e /proc/$$/fd/" + std::to_string(kProbeFd) +
                             " ]; then r=inherited; else r=closed; fi; echo $r $(umask) > " + dir_ + "/answer\"";
  // Widening char by char is right only for ASCII, which the script and the temporary path are.
  std::wstring line(script.begin(), script.end());
  ASSERT_TRUE(CreateProcessW(L"/bin/sh", &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &info))
      << GetLastError();
  CloseHandle(info.hThread);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  EXPECT_EQ(file("answer"), "closed 0027\n");
  // The program's own umask is untouched by the start.
  EXPECT_EQ(umask(before), static_cast<mode_t>(S_IRWXG | S_IRWXO));
  close(kProbeFd);
}

// The system's net shell, by a drive's path or a relative one or a bare name, is our netsh beside
// this program: never a program planted under that name in the current folder, nor one that an
// empty or relative PATH entry would find there.
TEST_F(ProcessTest, TheSystemsNetShellIsOursNeverOnePlantedInTheCurrentFolder) {
  // Each planted script creates this file when it runs, so one check at the end covers every name
  // tried.
  const std::string mark = dir_ + "/planted-ran";
  for (const char* at : {"C:/Windows/system32/netsh.exe", "Windows/system32/netsh.exe", "netsh.exe", "bin/netsh.exe",
                         "C:/Windows/system32/tool.exe", "planted-tool", "bin/planted-tool"}) {
    const std::string path = dir_ + "/" + at;
    ASSERT_EQ(system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
    std::ofstream(path) << "#!/bin/sh\ntouch '" << mark << "'\n";
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  // From here the planted files lie at their names relative to the current folder; to the file
  // system C:/Windows is just a folder named "C:" in it.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  // The leading colon is an empty entry, which a PATH search takes as the current folder; "." and
  // "bin" lead to planted programs too. The old value was copied into a string first, since
  // setenv() may invalidate what getenv() returned.
  setenv("PATH", (":.:bin:" + path).c_str(), 1);
  for (const char* name : {"C:\\Windows\\system32\\netsh.exe", "c:/windows/SYSTEM32/NETSH.EXE",
                           "Windows\\system32\\netsh.exe", "netsh.exe"}) {
    // Ours runs and refuses the unknown command; a planted one would leave its mark and exit 0.
    EXPECT_EQ(run(name, "netsh interface ipv9 frobnicate", CREATE_NO_WINDOW), 1) << name;
  }
  // A program we do not stand in for is not found at all.
  for (const char* name : {"C:\\Windows\\system32\\tool.exe", "planted-tool"}) {
    EXPECT_EQ(run(name, "planted-tool"), -1) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
  }
  // PATH and the folder belong to the whole process. The loops above use EXPECT, which does not
  // leave the test, so a failure there still reaches this restoring.
  setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(chdir(before), 0);
  EXPECT_NE(access(mark.c_str(), F_OK), 0) << "a program planted in the current folder ran";
}

TEST(SecurityDescriptor, ANullAccessListIsPresentAndNull) {
  SECURITY_DESCRIPTOR sd;
  // Filling with 0xAB first makes sure that the zero Control and null Dacl below come from the
  // initialisation, not from memory that happened to be clear.
  memset(&sd, 0xAB, sizeof(sd));
  EXPECT_FALSE(InitializeSecurityDescriptor(&sd, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_REVISION));
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  EXPECT_EQ(sd.Control, 0);
  EXPECT_EQ(sd.Dacl, nullptr);
  // A list that is present but null differs from no list at all: on Windows the first grants
  // everyone access, the second leaves the default. Only SE_DACL_PRESENT tells them apart, as Dacl
  // is null in both.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
  EXPECT_EQ(sd.Control & SE_DACL_PRESENT, SE_DACL_PRESENT);
  EXPECT_EQ(sd.Dacl, nullptr);
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, FALSE, nullptr, FALSE));
  EXPECT_EQ(sd.Control & SE_DACL_PRESENT, 0);
  // A zeroed descriptor has revision 0, so it counts as not initialised and is refused.
  SECURITY_DESCRIPTOR blank{};
  EXPECT_FALSE(SetSecurityDescriptorDacl(&blank, TRUE, nullptr, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
}

}  // namespace
