// The keyboard layout: a United States layout, the one the input model assumes.
#include "user_state.h"

namespace {

WCHAR oemCharacter(UINT vk) {
  switch (vk) {
    case VK_OEM_1: return L';';
    case VK_OEM_PLUS: return L'=';
    case VK_OEM_COMMA: return L',';
    case VK_OEM_MINUS: return L'-';
    case VK_OEM_PERIOD: return L'.';
    case VK_OEM_2: return L'/';
    case VK_OEM_3: return L'`';
    case VK_OEM_4: return L'[';
    case VK_OEM_5: return L'\\';
    case VK_OEM_6: return L']';
    case VK_OEM_7: return L'\'';
    default: return 0;
  }
}

// The unshifted character of a key, upper-case for letters; 0 for keys without one.
UINT keyCharacter(UINT vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return L' ';
    case VK_RETURN: return L'\r';
    case VK_TAB: return L'\t';
    case VK_BACK: return L'\b';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return L'*';
    case VK_ADD: return L'+';
    case VK_SUBTRACT: return L'-';
    case VK_DECIMAL: return L'.';
    case VK_DIVIDE: return L'/';
    default: return oemCharacter(vk);
  }
}

UINT mapVirtualKey(UINT code, UINT type) {
  if (type == MAPVK_VK_TO_CHAR) return keyCharacter(code);
  // Scan codes are not modelled.
  return 0;
}

}  // namespace

UINT MapVirtualKeyA(UINT uCode, UINT uMapType) { return mapVirtualKey(uCode, uMapType); }
UINT MapVirtualKeyW(UINT uCode, UINT uMapType) { return mapVirtualKey(uCode, uMapType); }
