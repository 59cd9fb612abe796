// ShellExecuteW over xdg-open: the opener runs detached; a thread reaps it so that no
// zombie is left behind.
#include <shellapi.h>
#include <spawn.h>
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

}  // namespace

extern "C" HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
    if (!file || !*file) return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_FNF));
    if (operation && std::wcscmp(operation, L"open") != 0) {
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
    }
    std::string target = Utf8(file);
    char opener[] = "xdg-open";
    char* argv[] = {opener, &target[0], nullptr};
    // Windows hands a shell-started program none of ours: an inherited descriptor (the
    // DNS block's netlink socket among them) would outlive us in a long-running browser.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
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
