// Line-break opportunities for callers that wrap text themselves. They come from the same
// analysis that wraps DrawText and the rich-edit text: one rule for every wrapped text.
#include <windows.h>
#include <usp10.h>

#include <cstring>

#include "text_engine.h"

extern "C" {

HRESULT ScriptItemize(const WCHAR* pwcInChars, int cInChars, int cMaxItems, const SCRIPT_CONTROL*, const SCRIPT_STATE*,
                      SCRIPT_ITEM* pItems, int* pcItems) {
    if (!pwcInChars || cInChars <= 0 || !pItems || cMaxItems < 2) return E_INVALIDARG;
    std::memset(pItems, 0, sizeof(SCRIPT_ITEM) * 2);
    pItems[0].iCharPos = 0;
    pItems[1].iCharPos = cInChars;
    if (pcItems) *pcItems = 1;
    return S_OK;
}

HRESULT ScriptBreak(const WCHAR* pwcChars, int cChars, const SCRIPT_ANALYSIS* psa, SCRIPT_LOGATTR* psla) {
    if (!pwcChars || cChars <= 0 || !psa || !psla) return E_INVALIDARG;
    const std::string utf8 = platform_gdi::ToUtf8(pwcChars, static_cast<size_t>(cChars));
    platform_gdi::LineBreaks breaks = platform_gdi::AnalyseBreaks(utf8);
    for (int i = 0; i < cChars; ++i) {
        const PangoLogAttr& a = breaks.attrs[static_cast<size_t>(i)];
        SCRIPT_LOGATTR out{};
        // The first character starts the text: no break before it.
        out.fSoftBreak = i > 0 && a.is_line_break;
        out.fWhiteSpace = a.is_white;
        out.fCharStop = a.is_cursor_position;
        out.fWordStop = a.is_word_start;
        psla[i] = out;
    }
    return S_OK;
}

}  // extern "C"
