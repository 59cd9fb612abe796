// The field's default character and paragraph formats, the messages that change them, its
// length limit, and rich text streamed in from a resource or a file.
#include <cstring>
#include <vector>

#include "SApplication.h"
#include "SLog.h"
#include "SResProviderMgr.h"
#include "SplitString.h"
#include "control/SRichEdit.h"
#include "handles/scoped_handle.h"

namespace LOOM {

namespace {

// Rich text read from memory in the pieces the text object asks for.
struct MemoryStream {
    const BYTE* data;
    size_t size;
    // Grows with each read and never passes size, since ReadMemory hands out at most size - done
    // bytes.
    size_t done;
};

// Follows the EM_STREAMIN callback contract: 0 means go on, and a read that yields 0 bytes ends
// the stream. With 10 bytes and requests of 4 the calls yield 4, 4, 2 and then 0.
DWORD CALLBACK ReadMemory(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* got) {
    auto* stream = reinterpret_cast<MemoryStream*>(cookie);
    size_t n = stream->size - stream->done;
    if (wanted < 0) wanted = 0;
    if (n > static_cast<size_t>(wanted)) n = static_cast<size_t>(wanted);
    std::memcpy(buffer, stream->data + stream->done, n);
    stream->done += n;
    *got = static_cast<LONG>(n);
    return 0;
}

// Same contract as ReadMemory, with the cookie holding the file handle itself. At the end of the
// file ReadFile succeeds with 0 bytes, which ends the stream without an error.
DWORD CALLBACK ReadFileStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* got) {
    DWORD read = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(cookie), buffer, wanted > 0 ? static_cast<DWORD>(wanted) : 0, &read,
                  nullptr)) {
        *got = 0;
        // Only a nonzero value stops the streaming, so 1 stands in when the failed read left no
        // error code.
        return GetLastError() ? GetLastError() : 1;
    }
    *got = static_cast<LONG>(read);
    return 0;
}

// Falls back to 96 when there is no screen DC or no usable value; the caller divides by the
// result, so it must not be 0.
int ScreenLogPixelsY() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

// Fills cfDef_ and fontHeight_ from the font that is current in a throwaway 1x1 render target: the
// given font, or with null whichever one the target holds after PreparePaintChain. Without a
// render factory or a target both fields keep their former values.
void SRichEdit::InitDefaultCharFormat(IFont* font) {
    IRenderFactory* factory = SApplication::GetSingletonPtr() ? SApplication::GetSingletonPtr()->GetRenderFactory() : nullptr;
    if (!factory) return;
    SRefPtr<IRenderTarget> target;
    IRenderTarget* created = nullptr;
    if (!factory->CreateRenderTarget(&created, 1, 1) || !created) return;
    target.Attach(created);
    PreparePaintChain(target);
    if (font) target->SelectObject(font);
    SRefPtr<IRenderObj> current(target->GetCurrentObject(OT_FONT));
    auto* used = static_cast<IFont*>(static_cast<IRenderObj*>(current));
    SIZE size{0, 0};
    target->MeasureText(L"A", 1, &size);
    // In pixels; OnNcCalcSize centres a single line with it.
    fontHeight_ = size.cy;

    std::memset(&cfDef_, 0, sizeof(cfDef_));
    cfDef_.cbSize = sizeof(CHARFORMAT2W);
    cfDef_.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_CHARSET | CFM_OFFSET | CFM_COLOR | CFM_FACE | CFM_SIZE;
    // A COLORREF colour uses the low 24 bits only, so the top byte is cut off.
    cfDef_.crTextColor = target->GetTextColor() & 0xFFFFFF;
    cfDef_.yOffset = 0;
    const LOGFONTW* lf = used ? used->GetLogFont() : nullptr;
    if (!lf) return;
    // Pixels to twips, 1440 to the inch: a height of -16 at 96 dpi gives -240, stored as 240,
    // which is 12 points. The sign of lfHeight only tells how the font is matched, so it is
    // dropped.
    const int twips = MulDiv(lf->lfHeight, 1440, ScreenLogPixelsY());
    cfDef_.yHeight = twips < 0 ? -twips : twips;
    if (used->IsBold()) cfDef_.dwEffects |= CFE_BOLD;
    if (used->IsItalic()) cfDef_.dwEffects |= CFE_ITALIC;
    if (used->IsUnderline()) cfDef_.dwEffects |= CFE_UNDERLINE;
    cfDef_.bCharSet = lf->lfCharSet;
    cfDef_.bPitchAndFamily = lf->lfPitchAndFamily;
    std::memcpy(cfDef_.szFaceName, lf->lfFaceName, sizeof(cfDef_.szFaceName));
    cfDef_.szFaceName[LF_FACESIZE - 1] = 0;
}

// Takes the alignment from the edit style; ES_CENTER is tested first and wins when ES_RIGHT is set
// too.
void SRichEdit::InitDefaultParaFormat() {
    std::memset(&pfDef_, 0, sizeof(pfDef_));
    pfDef_.cbSize = sizeof(PARAFORMAT2);
    pfDef_.dwMask = PFM_ALL | PFM_RTLPARA;
    pfDef_.wAlignment = (editStyle_ & ES_CENTER) ? PFA_CENTER : (editStyle_ & ES_RIGHT) ? PFA_RIGHT : PFA_LEFT;
    pfDef_.cTabCount = 1;
    // In twips: one tab stop at half an inch.
    pfDef_.rgxTabs[0] = 720;
}

// Flags of 0 address the default format, which is also kept in cfDef_; other flags only pass
// through to the text object, whose result is returned.
LRESULT SRichEdit::OnSetCharFormat(WPARAM flags, const CHARFORMATW* format) {
    ITextServices* services = GetTextServices();
    if (!format || !services) return 0;
    const bool whole = format->cbSize == sizeof(CHARFORMAT2W);
    // Checked before anything is sent, because the copy into cfDef_ below reads a full
    // CHARFORMAT2W and a shorter structure would be read past its end.
    if (flags == 0 && !whole) {
        LOOM_LOG(kLogError, "LOOM::SRichEdit::OnSetCharFormat",
                 "set default char format failed! only CHARFORMAT2W can be set for default char format");
        return 0;
    }
    LRESULT result = 0;
    services->TxSendMessage(EM_SETCHARFORMAT, flags, reinterpret_cast<LPARAM>(format), &result);
    if (flags == 0) {
        std::memcpy(&cfDef_, format, sizeof(CHARFORMAT2W));
        services->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
        return 1;
    }
    return result;
}

// Answers 0 for a null format, for any size but that of PARAFORMAT2, and while there is no text
// object.
LRESULT SRichEdit::OnSetParaFormat(const PARAFORMAT* format) {
    ITextServices* services = GetTextServices();
    if (!format || !services || format->cbSize != sizeof(PARAFORMAT2)) return 0;
    services->TxSendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(format), nullptr);
    return 1;
}

// The format is rebuilt first, so cfDef_ is already new when the text object hears of the change.
void SRichEdit::OnSetFont(IFont* font) {
    InitDefaultCharFormat(font);
    if (HasTextServices()) GetTextServices()->OnTxPropertyBitsChange(TXTBIT_CHARFORMATCHANGE, TXTBIT_CHARFORMATCHANGE);
}

LRESULT SRichEdit::OnExLimitText(LPARAM limit) {
    // A limit of 0 selects 32767 characters, not an empty field.
    maxLength_ = limit ? static_cast<DWORD>(limit) : 32767;
    if (HasTextServices()) GetTextServices()->OnTxPropertyBitsChange(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
    return 1;
}

// A source that splits into two parts names a resource, which is read whole into memory; anything
// else is opened as a file path. Both ways end in EM_STREAMIN with a matching callback.
void SRichEdit::LoadRtf(const TStringT<wchar_t>& source) {
    if (!HasTextServices() || source.IsEmpty()) return;
    SDynArray<TStringT<wchar_t>> parts;
    if (SplitResourceRef(source, parts) == 2) {
        SResProviderMgr* resources = SResProviderMgr::GetSingletonPtr();
        const size_t size = resources ? resources->GetRawBufferSize(parts[0], parts[1]) : 0;
        // Also covers a missing resource manager, whose size counts as 0, so resources is not null
        // below.
        if (size == 0) return;
        std::vector<BYTE> bytes(size);
        if (!resources->GetRawBuffer(parts[0], parts[1], bytes.data(), size)) return;
        MemoryStream memory{bytes.data(), bytes.size(), 0};
        EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&memory), 0, ReadMemory};
        // The message is sent, not posted: the buffer, the cookie and the EDITSTREAM live on this
        // stack frame and must last until the streaming is over.
        SendSwndMessage(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
        return;
    }
    ScopedHandle file(CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(file.get()), 0, ReadFileStream};
    SendSwndMessage(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
}

}  // namespace LOOM
