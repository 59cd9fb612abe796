#include "ApplicationDir.h"

#include <algorithm>
#include <vector>

namespace LOOM {

TStringT<wchar_t> GetApplicationDir(HMODULE module) {
    // A path longer than MAX_PATH would come back cut short and name the wrong directory: the
    // buffer grows until the whole name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n = 0;
    for (;;) {
        n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return TStringT<wchar_t>();
        if (n < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    TStringT<wchar_t> path(buffer.data(), static_cast<int>(n));
    const int cut = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return path.Left(cut);
}

}  // namespace LOOM
