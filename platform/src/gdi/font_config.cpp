#include "font_config.h"

#include <windows.h>

#include <platform/beside_program.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform_gdi {

namespace {

// Ours is a few kilobytes; anything this large is not.
constexpr size_t kMaxConfigBytes = 1 << 20;

// When ours cannot be used: the system's font folders and nothing of the environment's. The
// system's own configuration would read FONTCONFIG_FILE and the home's ~/.config/fontconfig, and
// write a cache wherever those say; as root for another user they are that user's to choose (root
// drops them at its start: root_environment.h).
constexpr char kBuiltInConfig[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
    "<fontconfig>\n"
    "  <dir>/usr/share/fonts</dir>\n"
    "  <dir>/usr/local/share/fonts</dir>\n"
    "  <cachedir>/var/cache/fontconfig</cachedir>\n"
    "</fontconfig>\n";

void Report(const std::string& why) {
    OutputDebugStringA(("[gdi] " + why + "; the built-in font configuration (the system's font folders) is used\n").c_str());
}

// `text` parsed into a configuration with its fonts built; null when it cannot be.
FcConfig* ParseConfig(const std::string& text) {
    FcConfig* config = FcConfigCreate();
    // The folders a configuration of ours names are the system's own, never under a root the
    // environment names.
    FcConfigSetSysRoot(config, nullptr);
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

// The whole file as text, or false with `*why`.
bool ReadAll(int fd, std::string* text, std::string* why) {
    char chunk[16384];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *why = std::string("it cannot be read: ") + strerror(errno);
            return false;
        }
        if (got == 0) return true;
        if (text->size() + static_cast<size_t>(got) > kMaxConfigBytes) {
            *why = "it is larger than " + std::to_string(kMaxConfigBytes) + " bytes";
            return false;
        }
        text->append(chunk, static_cast<size_t>(got));
    }
}

// Ours from beside the program, parsed from the bytes of the descriptor that was checked.
FcConfig* LoadShipped() {
    std::string why;
    platform::UniqueFd fd = platform::openBesideProgram(kFontConfigName, &why);
    if (!fd) {
        Report(why.empty() ? std::string("no ") + kFontConfigName + " beside the program"
                           : std::string(kFontConfigName) + " beside the program is not read: " + why);
        return nullptr;
    }
    std::string text;
    if (!ReadAll(fd.get(), &text, &why)) {
        Report(std::string(kFontConfigName) + " beside the program is not read: " + why);
        return nullptr;
    }
    FcConfig* config = ParseConfig(text);
    if (config == nullptr) Report(std::string("cannot load ") + kFontConfigName + " beside the program");
    return config;
}

}  // namespace

FcConfig* LoadFontConfig() {
    FcConfig* config = LoadShipped();
    if (config == nullptr) config = ParseConfig(kBuiltInConfig);
    if (config == nullptr) OutputDebugStringA("[gdi] the built-in font configuration cannot be loaded either\n");
    return config;
}

}  // namespace platform_gdi
