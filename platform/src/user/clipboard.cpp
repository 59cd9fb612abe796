// The clipboard: one thread at a time opens it; data blocks are kept by format, and the two
// text formats are made from each other on request. With a display, text goes to and comes
// from the display's clipboard as well (see clipboard_backend.h).
#include <windows.h>

#include <platform/clipboard_backend.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <platform/never_destroyed.h>
#include "user_state.h"

namespace {

// Holds one clipboard for the whole program behind a single lock. A thread opens it, works on it
// and closes it; reading, enumerating, filling, emptying and closing all first ask openedByCaller.
// Blocks in the data map belong to the clipboard, which frees them when they are replaced or
// emptied. Text also passes through the backend: CloseClipboard publishes the program's text as
// UTF-8, and requests for a text format first fetch foreign text, which takes the place of the
// whole map.
struct Clipboard {
    std::mutex lock;
    bool open = false;
    DWORD openThread = 0;
    HWND openWindow = nullptr;
    // The window named in the OpenClipboard call that was current at the last EmptyClipboard; null
    // if that call named none or if foreign text has come in since.
    HWND owner = nullptr;
    bool changed = false;  // emptied or given data in this opening
    std::map<UINT, HANDLE> data;
    // Goes up with each EmptyClipboard, each stored block and each foreign text taken in. Making
    // one text format from another does not count.
    DWORD sequence = 1;
    platform::user::ClipboardBackend* backend = nullptr;
};

Clipboard& board() {
    static platform::NeverDestroyed<Clipboard> clipboard;
    return clipboard.get();
}

// Lock held: whether the calling thread has the clipboard open; sets the error if not.
bool openedByCaller(Clipboard& c) {
    if (c.open && c.openThread == GetCurrentThreadId()) return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

void freeAll(Clipboard& c) {
    for (auto& entry : c.data) GlobalFree(entry.second);
    c.data.clear();
}

// The size must include the terminating zero of a text: callers pass the length plus one, so a
// narrow text of 5 bytes asks for 6 and an empty text still gets a block.
HANDLE blockOf(const void* bytes, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

// The text of a block, up to its terminating zero or its end.
std::wstring wideOf(HANDLE block) {
    const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(block));
    if (!text) return std::wstring();
    const size_t capacity = GlobalSize(block) / sizeof(wchar_t);
    size_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    std::wstring out(text, n);
    GlobalUnlock(block);
    return out;
}

std::string narrowOf(HANDLE block) {
    const char* text = static_cast<const char*>(GlobalLock(block));
    if (!text) return std::string();
    const size_t capacity = GlobalSize(block);
    size_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    std::string out(text, n);
    GlobalUnlock(block);
    return out;
}

std::string utf8Of(const std::wstring& wide) {
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered before
    // the call.
    if (wide.empty()) return std::string();
    // This first call has no buffer and only measures; the second one converts. The length is
    // passed explicitly, so no terminating zero is counted or written.
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring wideOf(const std::string& utf8, UINT codePage) {
    if (utf8.empty()) return std::wstring();
    int size = MultiByteToWideChar(codePage, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(codePage, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], size);
    return out;
}

bool isText(UINT format) { return format == CF_UNICODETEXT || format == CF_TEXT || format == CF_OEMTEXT; }

// Lock held: the program's own text, from whichever text format it gave.
bool ownText(Clipboard& c, std::wstring* text) {
    // The wide text is preferred because it needs no conversion; the narrow formats are tried only
    // when it is absent.
    auto wide = c.data.find(CF_UNICODETEXT);
    if (wide != c.data.end()) {
        *text = wideOf(wide->second);
        return true;
    }
    for (UINT format : {static_cast<UINT>(CF_TEXT), static_cast<UINT>(CF_OEMTEXT)}) {
        auto narrow = c.data.find(format);
        if (narrow != c.data.end()) {
            *text = wideOf(narrowOf(narrow->second), CP_ACP);
            return true;
        }
    }
    return false;
}

// Lock held: text another program put on the display's clipboard replaces ours.
void takeForeignText(Clipboard& c) {
    std::string utf8;
    // With no backend, or when fetch returns false, our own data stays as it is.
    if (!c.backend || !c.backend->fetch(&utf8)) return;
    std::wstring wide = wideOf(utf8, CP_UTF8);
    // The whole map goes, formats other than text included, and the owner becomes null because no
    // window here supplied the new text.
    freeAll(c);
    c.owner = nullptr;
    ++c.sequence;
    // If the block cannot be allocated the clipboard is left empty, with the sequence number
    // already raised.
    if (HANDLE block = blockOf(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t))) c.data[CF_UNICODETEXT] = block;
}

}  // namespace

namespace platform {
namespace user {

void setClipboardBackend(ClipboardBackend* backend) {
    std::lock_guard<std::mutex> g(board().lock);
    board().backend = backend;
}

}  // namespace user
}  // namespace platform

BOOL OpenClipboard(HWND hWndNewOwner) {
    if (hWndNewOwner) {
        // The window is checked in a scope of its own, so the state lock is released before the
        // clipboard's lock is taken.
        std::lock_guard<std::mutex> g(platform::user::state().lock);
        if (!platform::user::windowOrError(hWndNewOwner)) return FALSE;
    }
    Clipboard& c = board();
    std::lock_guard<std::mutex> g(c.lock);
    if (c.open && c.openThread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.openThread = GetCurrentThreadId();
    c.openWindow = hWndNewOwner;
    c.changed = false;
    return TRUE;
}

BOOL CloseClipboard(void) {
    Clipboard& c = board();
    std::string published;
    platform::user::ClipboardBackend* backend = nullptr;
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!openedByCaller(c)) return FALSE;
        c.open = false;
        c.openThread = 0;
        c.openWindow = nullptr;
        // An opening that only read leaves the display's clipboard alone. The early return comes
        // after the open fields are cleared, so the clipboard is closed in either case.
        if (!c.changed || !c.backend) return TRUE;
        std::wstring text;
        // When no text format is present the string stays empty, and the backend is still told.
        if (ownText(c, &text)) published = utf8Of(text);
        backend = c.backend;
    }
    // Runs after the lock is released: the mutex is not recursive, so a backend that called a
    // clipboard function from here would otherwise block on it.
    backend->publish(published);
    return TRUE;
}

BOOL EmptyClipboard(void) {
    Clipboard& c = board();
    std::lock_guard<std::mutex> g(c.lock);
    if (!openedByCaller(c)) return FALSE;
    freeAll(c);
    c.owner = c.openWindow;
    c.changed = true;
    ++c.sequence;
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
    Clipboard& c = board();
    std::lock_guard<std::mutex> g(c.lock);
    if (!openedByCaller(c)) return nullptr;
    // Rendering on request is not offered: the data must come with the call.
    if (hMem == nullptr || GlobalSize(hMem) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // One text at a time: the other text formats are made from this one.
    if (isText(uFormat)) {
        for (UINT other : {static_cast<UINT>(CF_UNICODETEXT), static_cast<UINT>(CF_TEXT), static_cast<UINT>(CF_OEMTEXT)}) {
            auto it = c.data.find(other);
            if (it != c.data.end() && it->second != hMem) {
                GlobalFree(it->second);
                c.data.erase(it);
            }
        }
    } else {
        auto it = c.data.find(uFormat);
        // The old block of this format is freed unless the caller passes the same handle again,
        // which must survive because it is stored just below.
        if (it != c.data.end() && it->second != hMem) GlobalFree(it->second);
    }
    // From here on the clipboard owns the block and will free it, so the caller must not.
    c.data[uFormat] = hMem;
    c.changed = true;
    ++c.sequence;
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat) {
    Clipboard& c = board();
    std::lock_guard<std::mutex> g(c.lock);
    if (!openedByCaller(c)) return nullptr;
    if (isText(uFormat)) {
        // Fetching comes before the lookup, so that text copied in another program wins over a
        // block stored here earlier.
        takeForeignText(c);
        auto it = c.data.find(uFormat);
        if (it != c.data.end()) return it->second;
        std::wstring text;
        if (!ownText(c, &text)) return nullptr;
        // Made once and kept with the other formats.
        HANDLE block = nullptr;
        if (uFormat == CF_UNICODETEXT) {
            block = blockOf(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        } else {
            std::string narrow = utf8Of(text);
            block = blockOf(narrow.c_str(), narrow.size() + 1);
        }
        // Storing the new block gives it an owner that frees it later. The sequence number stays,
        // since the content has not changed.
        if (block) c.data[uFormat] = block;
        return block;
    }
    auto it = c.data.find(uFormat);
    return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Clipboard& c = board();
    std::lock_guard<std::mutex> g(c.lock);
    if (isText(format)) {
        takeForeignText(c);
        std::wstring text;
        return ownText(c, &text) ? TRUE : FALSE;
    }
    return c.data.count(format) ? TRUE : FALSE;
}

int CountClipboardFormats(void) {
    Clipboard& c = board();
    std::lock_guard<std::mutex> g(c.lock);
    int count = static_cast<int>(c.data.size());
    std::wstring text;
    // Text counts as both CF_UNICODETEXT and CF_TEXT, whichever was given: with only CF_TEXT
    // stored, the map holds 1 and the result is 2.
    if (ownText(c, &text)) {
        for (UINT format : {static_cast<UINT>(CF_UNICODETEXT), static_cast<UINT>(CF_TEXT)}) {
            if (!c.data.count(format)) ++count;
        }
    }
    return count;
}

UINT EnumClipboardFormats(UINT format) {
    Clipboard& c = board();
    std::lock_guard<std::mutex> g(c.lock);
    if (!openedByCaller(c)) return 0;
    // The map is sorted by format number, so formats come in ascending order and not in the order
    // they were set. With CF_TEXT (1) and CF_UNICODETEXT (13) stored, the calls go 0 to 1, 1 to
    // 13, 13 to 0.
    auto it = format == 0 ? c.data.begin() : c.data.upper_bound(format);
    // Zero is also the result when the clipboard is not open; clearing the error lets the caller
    // tell the end of the list from that failure.
    SetLastError(NO_ERROR);
    return it == c.data.end() ? 0 : it->first;
}

HWND GetClipboardOwner(void) {
    std::lock_guard<std::mutex> g(board().lock);
    return board().owner;
}

HWND GetOpenClipboardWindow(void) {
    std::lock_guard<std::mutex> g(board().lock);
    return board().open ? board().openWindow : nullptr;
}

DWORD GetClipboardSequenceNumber(void) {
    std::lock_guard<std::mutex> g(board().lock);
    return board().sequence;
}
