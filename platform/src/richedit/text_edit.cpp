// Changing the text: replacing a range under the length limit, the clipboard, undo and
// reading a stream in.
#include <windows.h>

#include <vector>

#include "rtf_reader.h"
#include "text_services.h"
#include "text_units.h"

namespace platform_richedit {

namespace {

// Reading a stream stops here: a field is no place for more.
constexpr size_t kStreamLimit = 64u << 20;

}  // namespace

// Breaks leave here as a lone CR, the only form that the paragraph split in TextLayout::Build
// looks for: "a\r\nb\nc" becomes "a\rb\rc".
std::u16string TextServices::Normalise(const std::u16string& text) const {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            // A single-line field keeps the first line only.
            if (!Has(TXTBIT_MULTILINE)) break;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out.push_back(u'\r');
        } else if (c == 0) {
            // A zero ends the text as it would a C string; what follows it is dropped.
            break;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Swaps a range for new text and records the step for undo. Source::Program passes over the
// read-only flag and the length limit; false means the text stands as it was.
bool TextServices::Replace(size_t from, size_t to, std::u16string insert, Source source) {
    if (source != Source::Program && Has(TXTBIT_READONLY)) return false;
    if (from > to) std::swap(from, to);
    if (to > text_.size()) to = text_.size();
    // A start past the end falls back to the end: with 5 units, 9..12 becomes 5..5, an insertion
    // at the end.
    if (from > to) from = to;
    insert = Normalise(insert);
    if (source != Source::Program) {
        // What is replaced makes room: a limit of 10, 8 units of text and 3 replaced leave 5 kept
        // and room for 5. If the text is already over the limit, room is 0 rather than an unsigned
        // wrap.
        const size_t kept = text_.size() - (to - from);
        const size_t room = kept < maxLength_ ? maxLength_ - kept : 0;
        if (insert.size() > room) {
            size_t cut = room;
            // Never half a surrogate pair.
            if (cut > 0 && IsHighSurrogate(insert[cut - 1])) --cut;
            insert.resize(cut);
            Notify(EN_MAXTEXT);
            // With a selection the edit goes on even if nothing fits, and just removes it.
            if (insert.empty() && from == to) return false;
        }
    }
    if (from == to && insert.empty()) return false;
    std::u16string removed = text_.substr(from, to - from);
    text_.replace(from, to - from, insert);
    undo_.Record(from, removed, insert, source == Source::Typing);
    modified_ = true;
    const size_t caret = from + insert.size();
    // Set directly: Select would call undo_.Break() after each typed character.
    anchor_ = caret_ = caret;
    targetX_ = -1;
    layoutDirty_ = true;
    Changed();
    Notify(EN_CHANGE);
    return true;
}

void TextServices::SetAllText(const std::u16string& text) {
    text_ = Normalise(text);
    anchor_ = caret_ = 0;
    scrollX_ = scrollY_ = 0;
    targetX_ = -1;
    // The recorded steps hold offsets into the old text and would not fit the new one.
    undo_.Clear();
    modified_ = false;
    layoutDirty_ = true;
    Changed();
    Notify(EN_CHANGE);
}

void TextServices::Select(size_t anchor, size_t caret) {
    const size_t n = text_.size();
    anchor_ = anchor > n ? n : anchor;
    caret_ = caret > n ? n : caret;
    // Never inside a surrogate pair.
    if (caret_ > 0 && caret_ < n && IsLowSurrogate(text_[caret_]) && IsHighSurrogate(text_[caret_ - 1])) ++caret_;
    if (anchor_ > 0 && anchor_ < n && IsLowSurrogate(text_[anchor_]) && IsHighSurrogate(text_[anchor_ - 1])) {
        ++anchor_;
    }
    undo_.Break();
    ScrollCaretIntoView();
    UpdateCaret();
    UpdateScrollBars();
    Invalidate();
}

std::wstring TextServices::WideText(size_t from, size_t to, bool crlf) const {
    std::wstring wide = UnitsToWide(text_, from, to > from ? to - from : 0);
    if (!crlf) return wide;
    std::wstring out;
    out.reserve(wide.size() + 8);
    for (wchar_t c : wide) {
        out.push_back(c);
        // The text holds a break as a lone CR, while plain text on the clipboard has CR LF;
        // Normalise folds it again on paste.
        if (c == L'\r') out.push_back(L'\n');
    }
    return out;
}

bool TextServices::Copy() {
    if (!HasSelection() || Has(TXTBIT_USEPASSWORD)) return false;
    std::wstring text = WideText(SelMin(), SelMax(), true);
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    bool done = false;
    if (block) {
        wchar_t* bytes = static_cast<wchar_t*>(GlobalLock(block));
        std::copy(text.begin(), text.end(), bytes);
        bytes[text.size()] = 0;
        GlobalUnlock(block);
        // On success the clipboard owns the block; only a refused one is still ours to free.
        done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        if (!done) GlobalFree(block);
    }
    CloseClipboard();
    return done;
}

bool TextServices::Cut() {
    if (!HasSelection() || Has(TXTBIT_USEPASSWORD) || Has(TXTBIT_READONLY)) return false;
    // Copy first: if the clipboard can't be had, the text stays.
    if (!Copy()) return false;
    return Replace(SelMin(), SelMax(), std::u16string(), Source::Edit);
}

bool TextServices::Paste() {
    if (Has(TXTBIT_READONLY)) return false;
    if (!OpenClipboard(nullptr)) return false;
    std::u16string text;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        const wchar_t* bytes = static_cast<const wchar_t*>(GlobalLock(data));
        if (bytes) {
            // The block may lack a closing zero, so its size bounds the scan.
            const size_t capacity = GlobalSize(data) / sizeof(wchar_t);
            size_t length = 0;
            while (length < capacity && bytes[length] != 0) ++length;
            text = WideToUnits(bytes, length);
            found = true;
            GlobalUnlock(data);
        }
    }
    // Closed before Replace, so that Changed and Notify don't run with the clipboard held open.
    CloseClipboard();
    if (!found) return false;
    return Replace(SelMin(), SelMax(), text, Source::Edit);
}

bool TextServices::Undo(bool redo) {
    if (Has(TXTBIT_READONLY)) return false;
    EditStep step;
    if (!(redo ? undo_.PopRedo(&step) : undo_.PopUndo(&step))) return false;
    // Undo and redo mirror each other: now is what stands in the text, back is what takes its
    // place. After typing b over a, undo swaps b for a and redo a for b.
    const std::u16string& now = redo ? step.removed : step.inserted;
    const std::u16string& back = redo ? step.inserted : step.removed;
    if (step.pos > text_.size() || now.size() > text_.size() - step.pos) return false;
    // Written straight into text_, since Replace would record the undo as a new step.
    text_.replace(step.pos, now.size(), back);
    anchor_ = step.pos;
    caret_ = step.pos + back.size();
    // Undo leaves the restored text selected; redo puts the caret behind it.
    if (redo) anchor_ = caret_;
    modified_ = true;
    layoutDirty_ = true;
    Changed();
    Notify(EN_CHANGE);
    return true;
}

LRESULT TextServices::StreamIn(WPARAM format, EDITSTREAM* stream) {
    if (stream == nullptr || stream->pfnCallback == nullptr) return 0;
    std::string bytes;
    std::vector<BYTE> chunk(4096);
    stream->dwError = 0;
    for (;;) {
        LONG got = 0;
        DWORD error = stream->pfnCallback(stream->dwCookie, chunk.data(), static_cast<LONG>(chunk.size()), &got);
        if (error != 0) {
            // The error goes back in the stream, but what was read before it is still used.
            stream->dwError = error;
            break;
        }
        if (got <= 0) break;
        if (got > static_cast<LONG>(chunk.size())) got = static_cast<LONG>(chunk.size());
        bytes.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(got));
        if (bytes.size() >= kStreamLimit) break;
    }
    std::u16string text;
    // The Unicode and code-page bits may be set along with the kind: 0x12 becomes 2, SF_RTF.
    const UINT kind = format & 0xFF & ~SF_UNICODE & ~SF_USECODEPAGE;
    if (kind == SF_RTF || kind == SF_RTFNOOBJS) {
        text = RtfToPlainText(bytes);
    } else if (format & SF_UNICODE) {
        // Low byte first; an odd last byte is left out.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
    } else {
        text = Utf8ToUnits(bytes);
    }
    if (format & SFF_SELECTION) {
        const size_t from = SelMin();
        Replace(from, SelMax(), text, Source::Program);
        // Replace leaves the caret behind the inserted text, so the distance is its length after
        // Normalise.
        return static_cast<LRESULT>(caret_ - from);
    }
    SetAllText(text);
    return static_cast<LRESULT>(text_.size());
}

}  // namespace platform_richedit
