// ShellExecuteW over xdg-open: the opener runs detached; a thread reaps it so that no
// zombie is left behind.
#include <shellapi.h>

#include <platform/access_mode.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cwchar>
#include <string>
#include <thread>

extern char** environ;

namespace {

std::string Utf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

// Whether a program of that name is on the PATH, as posix_spawnp would find it: the opener is
// started through the shell, which would otherwise hide a missing one.
bool onPath(const char* program) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
    if (!file || !*file) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
    if (operation && std::wcscmp(operation, L"open") != 0) {
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
    }
    if (!onPath("xdg-open")) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
    std::string target = Utf8(file);
    // The opener (and the browser it starts) gets the user's umask, not our private one: a
    // browser started by us would otherwise save the user's downloads owner-only for its life.
    char script[64];
    snprintf(script, sizeof script, "umask %04o && exec xdg-open \"$1\"", static_cast<unsigned>(platform::startingUmask()));
    char shell[] = "/bin/sh", dashC[] = "-c", name[] = "xdg-open";
    char* argv[] = {shell, dashC, script, name, &target[0], nullptr};
    // Windows hands a shell-started program none of ours: an inherited descriptor (the
    // DNS block's netlink socket among them) would outlive us in a long-running browser.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, shell, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}
