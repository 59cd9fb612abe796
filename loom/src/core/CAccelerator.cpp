/*
 * Holds a keyboard shortcut as modifier bits and a virtual key, and converts between its packed
 * form and text. The high word of a packed value carries the modifiers and the low word the key; 0
 * stands for no shortcut. FormatKey builds the text to display, ParseKeyText reads text back. The
 * two directions use separate name tables, so a displayed name need not parse.
 */
#include "CAccelerator.h"

#include <cwchar>

#include "SDynArray.h"
#include "SplitString.h"

namespace LOOM {

namespace {

// The limit itself is refused, so at most 99 characters are parsed.
constexpr int kMaxKeyTextLength = 100;

// Names used for parsing are in lower case, because ParseKeyText lowers the text before they are
// compared.
struct NamedKey {
    const wchar_t* name;
    WORD key;
};

// The names that parse; "end" is deliberately not among them.
const NamedKey kKeyNames[] = {
    {L"esc", VK_ESCAPE},   {L"enter", VK_RETURN},   {L"up", VK_UP},         {L"down", VK_DOWN},
    {L"left", VK_LEFT},    {L"right", VK_RIGHT},    {L"home", VK_HOME},     {L"pageup", VK_PRIOR},
    {L"pagedown", VK_NEXT}, {L"insert", VK_INSERT}, {L"space", VK_SPACE},   {L"delete", VK_DELETE},
    {L"print", VK_PRINT},
};

const NamedKey kDisplayNames[] = {
    {L"Enter", VK_RETURN}, {L"ESC", VK_ESCAPE}, {L"Space", VK_SPACE},   {L"PageUp", VK_PRIOR},
    {L"PageDown", VK_NEXT}, {L"End", VK_END},   {L"Home", VK_HOME},     {L"Left", VK_LEFT},
    {L"Up", VK_UP},         {L"Right", VK_RIGHT}, {L"Down", VK_DOWN},   {L"Print", VK_PRINT},
    {L"Insert", VK_INSERT}, {L"Delete", VK_DELETE},
};

// The pairs follow the US keyboard layout; 0 means that the character names no key.
WORD PunctuationKey(wchar_t ch) {
    switch (ch) {
        case L',': return VK_OEM_COMMA;
        case L'-': return VK_OEM_MINUS;
        case L'.': return VK_OEM_PERIOD;
        case L'/': return VK_OEM_2;
        case L';': return VK_OEM_1;
        case L'=': return VK_OEM_PLUS;
        case L'[': return VK_OEM_4;
        case L'\\': return VK_OEM_5;
        case L']': return VK_OEM_6;
        case L'`': return VK_OEM_3;
        case L'\'': return VK_OEM_7;
        default: return 0;
    }
}

// The test for 0 is needed because wcschr also finds the terminating null, and MapVirtualKeyA
// gives 0 for a key without a character.
bool IsPunctuation(UINT ch) { return ch != 0 && std::wcschr(L",-./;=[\\]`", static_cast<wchar_t>(ch)) != nullptr; }

// A decimal number that is the whole text, or -1.
int WholeNumber(const wchar_t* text) {
    if (!*text) return -1;
    int value = 0;
    for (const wchar_t* p = text; *p; ++p) {
        // Testing the value before it takes another digit rules out overflow: from at most 1000 it
        // can reach 10009 and no further.
        if (*p < L'0' || *p > L'9' || value > 1000) return -1;
        value = value * 10 + (*p - L'0');
    }
    return value;
}

}  // namespace

CAccelerator::CAccelerator(UINT vKey, BOOL ctrl, BOOL alt, BOOL shift)
    : modifier_(static_cast<WORD>((alt ? kAlt : 0) | (ctrl ? kCtrl : 0) | (shift ? kShift : 0))),
      key_(static_cast<WORD>(vKey)) {}

CAccelerator::CAccelerator(DWORD packed) : modifier_(HIWORD(packed)), key_(LOWORD(packed)) {}

TStringT<wchar_t> CAccelerator::FormatKey(DWORD packed) {
    TStringT<wchar_t> text;
    if (packed == 0) return text;
    const WORD modifier = HIWORD(packed);
    if (modifier & kCtrl) text += L"Ctrl+";
    if (modifier & kShift) text += L"Shift+";
    if (modifier & kAlt) text += L"Alt+";
    text += VirtualKeyName(LOWORD(packed));
    return text;
}

TStringT<wchar_t> CAccelerator::VirtualKeyName(UINT vKey) {
    TStringT<wchar_t> name;
    for (const NamedKey& k : kDisplayNames) {
        if (k.key == vKey) return k.name;
    }
    // For digits and capital letters the virtual key code equals the character code.
    if ((vKey >= '0' && vKey <= '9') || (vKey >= 'A' && vKey <= 'Z')) {
        const wchar_t ch[2] = {static_cast<wchar_t>(vKey), 0};
        return ch;
    }
    if (vKey >= VK_NUMPAD0 && vKey <= VK_NUMPAD9) return name.Format(L"Num %d", static_cast<int>(vKey - VK_NUMPAD0));
    if (vKey == VK_MULTIPLY) return L"Num *";
    if (vKey == VK_ADD) return L"Num +";
    if (vKey == VK_DECIMAL) return L"Num Del";
    if (vKey >= VK_F1 && vKey <= VK_F12) return name.Format(L"F%d", static_cast<int>(vKey - VK_F1 + 1));
    // Other keys are named by the character the keyboard layout gives them, so the name can differ
    // between layouts; a key without a listed character gets an empty name.
    const UINT ch = MapVirtualKeyA(vKey, MAPVK_VK_TO_CHAR);
    if (IsPunctuation(ch)) {
        const wchar_t text[2] = {static_cast<wchar_t>(ch), 0};
        return text;
    }
    return name;
}

WORD CAccelerator::KeyCodeFromName(const TStringT<wchar_t>& token) {
    for (const NamedKey& k : kKeyNames) {
        if (token == k.name) return k.key;
    }
    const wchar_t* text = token;
    if (token.GetLength() == 1) {
        const wchar_t ch = text[0];
        if (ch >= L'0' && ch <= L'9') return static_cast<WORD>(ch);
        // Letter keys have the code of the capital, while the parsed text is in lower case: "a"
        // becomes 0x41.
        if (ch >= L'a' && ch <= L'z') return static_cast<WORD>(ch - L'a' + L'A');
        return PunctuationKey(ch);
    }
    // A lone "f" is the letter key and was returned above.
    if (text[0] == L'f') {
        const int n = WholeNumber(text + 1);
        // VK_F1 is 112, so "f5" gives 111 + 5 = 116, which is VK_F5.
        return n < 0 ? 0 : static_cast<WORD>(111 + n);
    }
    if (std::wcsncmp(text, L"num ", 4) == 0) {
        const wchar_t* rest = text + 4;
        if (std::wcscmp(rest, L"del") == 0) return VK_DECIMAL;
        if (std::wcscmp(rest, L"*") == 0) return VK_MULTIPLY;
        if (std::wcscmp(rest, L"+") == 0) return VK_ADD;
        const int n = WholeNumber(rest);
        // VK_NUMPAD0 is 96, so "num 7" gives 103.
        return n < 0 ? 0 : static_cast<WORD>(96 + n);
    }
    return 0;
}

DWORD CAccelerator::ParseKeyText(const wchar_t* text) {
    if (!text || !*text || std::wcslen(text) >= kMaxKeyTextLength) return 0;
    TStringT<wchar_t> lower(text);
    lower.MakeLower();
    SDynArray<TStringT<wchar_t>> tokens;
    SplitStringByChar(lower, L'+', tokens);
    DWORD modifier = 0;
    for (int i = 0; i < tokens.GetCount(); ++i) {
        const TStringT<wchar_t>& token = tokens[i];
        if (token == L"ctrl") {
            modifier |= kCtrl;
        } else if (token == L"alt") {
            modifier |= kAlt;
        } else if (token == L"shift") {
            modifier |= kShift;
        } else {
            // The first token that is not a modifier ends the parsing: "ctrl+a+shift" yields Ctrl
            // and A, and the Shift is ignored. An unknown name leaves the modifiers with key 0.
            return modifier << 16 | KeyCodeFromName(token);
        }
    }
    // Only modifiers were named, so the key word stays 0.
    return modifier << 16;
}

}  // namespace LOOM
