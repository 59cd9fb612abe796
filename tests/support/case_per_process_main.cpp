// The main of a test binary whose every case is a whole run of the program's core: the networking
// library starts once per process (at a run's start) and ends once (at its end), as the program
// uses it, so two cases never share a process. One case selected (as ctest runs them): it runs
// here. More: each runs in a process of its own, this binary filtered to it, one after another,
// and the binary fails when any of them does.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr char kOneCase[] = "HARLUNE_ONE_CASE_PER_PROCESS";

// Runs this binary with the arguments given (and the mark of a case's process); its exit status,
// -1 when it could not run or did not exit.
int runSelf(const std::vector<std::string>& arguments, const std::string& output = "") {
  std::vector<std::string> words = {"/proc/self/exe"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  std::vector<std::string> variables = {std::string(kOneCase) + "=1"};
  for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The cases the filter given selects, as the binary itself lists them.
std::vector<std::string> selectedCases(const std::string& filter, std::string* why) {
  char path[] = "/tmp/harlune-cases-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    *why = "no file for the list of cases";
    return {};
  }
  close(fd);
  std::vector<std::string> cases;
  if (runSelf({"--gtest_list_tests", "--gtest_filter=" + filter}, path) != 0) {
    *why = "the binary did not list its cases";
  } else if (FILE* list = std::fopen(path, "r")) {
    char line[1024];
    std::string suite;
    while (std::fgets(line, sizeof line, list) != nullptr) {
      std::string text(line);
      text = text.substr(0, text.find_first_of("#\n"));
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (text.empty()) continue;
      if (text[0] != ' ') {
        suite = text;
      } else {
        cases.push_back(suite + text.substr(text.find_first_not_of(' ')));
      }
    }
    std::fclose(list);
  }
  unlink(path);
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (std::getenv(kOneCase) != nullptr || GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  std::string why;
  const std::vector<std::string> cases = selectedCases(GTEST_FLAG_GET(filter), &why);
  if (!why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  if (cases.size() <= 1) return RUN_ALL_TESTS();
  std::vector<std::string> failed;
  for (const std::string& name : cases) {
    std::printf("[ PROCESS  ] %s\n", name.c_str());
    std::fflush(stdout);
    if (runSelf({"--gtest_filter=" + name}) != 0) failed.push_back(name);
  }
  std::printf("[==========] %zu cases, each in a process of its own; %zu failed\n", cases.size(), failed.size());
  for (const std::string& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
  return failed.empty() ? 0 : 1;
}
