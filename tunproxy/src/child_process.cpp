/*
 * Runs other programs without a visible window. tunproxy_execve turns an argument list into one
 * quoted command line, passes it on with an environment block, waits for the child and returns
 * true only for exit code 0. fork_to_self starts this program's own executable again and does not
 * wait.
 */
#include "tunproxy/child_process.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "handles/scoped_handle.h"
#include "tunproxy/char_class.h"
#include "tunproxy/log.h"

namespace {

constexpr DWORD EXECVE_FAILED = static_cast<DWORD>(-1);
constexpr DWORD SELF_NAME_MAX = 256;

std::wstring wide_text(const char* utf8) {
  // With length -1 the count includes the terminator, which the resize below drops again: "abc"
  // gives n = 4 and a string of 3.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  const int written = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &out[0], n);
  out.resize(written > 0 ? static_cast<size_t>(written) - 1 : 0);
  return out;
}

// Printable characters only; quotes and line breaks would break the command line.
std::string clean_text(const char* arg) {
  std::string text = arg;
  // Edits the string's own buffer. The replacement must not be '\0': the text would get shorter
  // while size() kept the old length.
  string_mod(&text[0], CC_PRINT, CC_DOUBLE_QUOTE | CC_CR | CC_NEWLINE, '_');
  return text;
}

std::string quoted_argument(const char* arg) {
  const std::string text = clean_text(arg);
  // Without whitespace no quotes are added, so trailing backslashes have no quote to escape and
  // stay single.
  if (string_class(text.c_str())) return text;
  // Backslashes before the closing quote are doubled, or the child would read the quote as
  // part of the argument.
  size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') ++trailing;
  return "\"" + text + std::string(trailing, '\\') + "\"";
}

STARTUPINFOW hidden_start() {
  STARTUPINFOW start;
  GetStartupInfoW(&start);
  // Without this flag Windows ignores wShowWindow.
  start.dwFlags |= STARTF_USESHOWWINDOW;
  start.wShowWindow = SW_HIDE;
  return start;
}

DWORD run_and_wait(const arg_list* a, const env_list* es) {
  mem_arena arena{};
  // Passed as the application name, which takes no quotes and is not searched for in PATH, so
  // argv[0] must be a path to the file.
  const std::wstring program = wide_text(clean_text(a->argv[0]).c_str());
  // CreateProcessW may write into its command line, so it gets a string of its own that can be
  // changed.
  std::wstring command = wide_text(execve_command_line(a, &arena));
  arena_free(&arena);
  char* block = env_block(es);

  STARTUPINFOW start = hidden_start();
  PROCESS_INFORMATION info{};
  DWORD exit_code = EXECVE_FAILED;
  // Without CREATE_UNICODE_ENVIRONMENT the block is read as ANSI text, not as wide characters.
  if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, block, nullptr,
                      &start, &info)) {
    ENGINE_LOG(M_WARN_ERRNO, "tunproxy_execve: CreateProcess %s failed", a->argv[0]);
  } else {
    const ScopedHandle thread(info.hThread);
    const ScopedHandle process(info.hProcess);
    // There is no time limit: the calling thread stays here until the child ends.
    WaitForSingleObject(process.get(), INFINITE);
    if (!GetExitCodeProcess(process.get(), &exit_code)) {
      ENGINE_LOG(M_WARN_ERRNO, "tunproxy_execve: GetExitCodeProcess %s failed", a->argv[0]);
      exit_code = EXECVE_FAILED;
    }
  }
  free(block);
  return exit_code;
}

}  // namespace

char* execve_command_line(const arg_list* a, mem_arena* arena) {
  std::string line;
  for (unsigned i = 0; i < a->argc; ++i) {
    if (i > 0) line += ' ';
    line += quoted_argument(a->argv[i]);
  }
  return string_copy(line.c_str(), arena);
}

// A null exit_status_msg only drops the final warning; the result is the same.
bool tunproxy_execve(const arg_list* a, const env_list* es, const char* exit_status_msg) {
  DWORD exit_code = EXECVE_FAILED;
  if (a == nullptr || a->argc == 0 || a->argv[0] == nullptr || a->argv[0][0] == '\0') {
    ENGINE_LOG(M_WARN, "tunproxy_execve: called with empty argv");
  } else {
    exit_code = run_and_wait(a, es);
  }
  if (exit_code == 0) return true;
  if (exit_status_msg != nullptr) {
    // Signed, so that EXECVE_FAILED compares equal to -1. Large codes print as negative numbers:
    // 0xC0000005 shows as -1073741819.
    const int code = static_cast<int>(exit_code);
    char status[96];
    snprintf(status, sizeof(status), "%sreturned error code %d",
             code == -1 ? "external program did not execute -- " : "", code);
    ENGINE_LOG(M_WARN, "%s: %s", exit_status_msg, status);
  }
  return false;
}

void fork_to_self(const char* cmdline) {
  wchar_t self[SELF_NAME_MAX];
  const DWORD n = GetModuleFileNameW(nullptr, self, SELF_NAME_MAX);
  // A result equal to the buffer size means the path was cut short, and starting from it would
  // fail or hit another file.
  if (n == 0 || n >= SELF_NAME_MAX) {
    ENGINE_LOG(M_WARN_ERRNO, "fork_to_self: CreateProcess failed: cannot get module name via GetModuleFileName");
    return;
  }
  std::wstring command = wide_text(cmdline != nullptr ? cmdline : "");
  STARTUPINFOW start = hidden_start();
  PROCESS_INFORMATION info{};
  // The file to run comes from self, so cmdline is the child's whole command line and its first
  // word takes the place of the program name.
  if (!CreateProcessW(self, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &start,
                      &info)) {
    ENGINE_LOG(M_WARN_ERRNO, "fork_to_self: CreateProcess failed: %s", cmdline != nullptr ? cmdline : "");
    return;
  }
  // Nobody waits for the child: both handles go as this returns.
  const ScopedHandle thread(info.hThread);
  const ScopedHandle process(info.hProcess);
}
