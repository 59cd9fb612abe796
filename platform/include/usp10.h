// Script analysis: where a text may break into lines, as the layer's own text layout breaks it.
//
// Wide text is UTF-32 in wchar_t: one element is one character.
#ifndef HARLUNE_USP10_H
#define HARLUNE_USP10_H

#include <windef.h>
#include <winerror.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tag_SCRIPT_STATE {
  WORD uBidiLevel : 5;
  WORD fOverrideDirection : 1;
  WORD fInhibitSymSwap : 1;
  WORD fCharShape : 1;
  WORD fDigitSubstitute : 1;
  WORD fInhibitLigate : 1;
  WORD fDisplayZWG : 1;
  WORD fArabicNumContext : 1;
  WORD fGcpClusters : 1;
  WORD fReserved : 1;
  WORD fEngineReserved : 2;
} SCRIPT_STATE;

typedef struct tag_SCRIPT_CONTROL {
  DWORD uDefaultLanguage : 16;
  DWORD fContextDigits : 1;
  DWORD fInvertPreBoundDir : 1;
  DWORD fInvertPostBoundDir : 1;
  DWORD fLinkStringBefore : 1;
  DWORD fLinkStringAfter : 1;
  DWORD fNeutralOverride : 1;
  DWORD fNumericOverride : 1;
  DWORD fLegacyBidiClass : 1;
  DWORD fMergeNeutralItems : 1;
  DWORD fReserved : 7;
} SCRIPT_CONTROL;

typedef struct tag_SCRIPT_ANALYSIS {
  WORD eScript : 10;
  WORD fRTL : 1;
  WORD fLayoutRTL : 1;
  WORD fLinkBefore : 1;
  WORD fLinkAfter : 1;
  WORD fLogicalOrder : 1;
  WORD fNoGlyphIndex : 1;
  SCRIPT_STATE s;
} SCRIPT_ANALYSIS;

typedef struct tag_SCRIPT_ITEM {
  int iCharPos;
  SCRIPT_ANALYSIS a;
} SCRIPT_ITEM;

typedef struct tag_SCRIPT_LOGATTR {
  BYTE fSoftBreak : 1;  // a line may break before this character
  BYTE fWhiteSpace : 1;
  BYTE fCharStop : 1;   // a cursor may stand before this character
  BYTE fWordStop : 1;
  BYTE fInvalid : 1;
  BYTE fReserved : 3;
} SCRIPT_LOGATTR;

// Splits the text into items; pItems receives *pcItems items plus one that marks the end.
// The layer analyses a text as a whole, so it gives one item.
HRESULT WINAPI ScriptItemize(const WCHAR* pwcInChars, int cInChars, int cMaxItems, const SCRIPT_CONTROL* psControl,
                             const SCRIPT_STATE* psState, SCRIPT_ITEM* pItems, int* pcItems);

// One attribute per character: where lines may break (between words, or between characters
// where the script has no spaces), cursor stops, word starts and white space.
HRESULT WINAPI ScriptBreak(const WCHAR* pwcChars, int cChars, const SCRIPT_ANALYSIS* psa, SCRIPT_LOGATTR* psla);

#ifdef __cplusplus
}
#endif

#endif
