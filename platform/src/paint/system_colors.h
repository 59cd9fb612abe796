// Class brushes given as a system colour index plus one (COLOR_WINDOW + 1 and the like).
#ifndef HARLUNE_PLATFORM_PAINT_SYSTEM_COLORS_H
#define HARLUNE_PLATFORM_PAINT_SYSTEM_COLORS_H

#include <windows.h>

namespace platform {
namespace paint {

// True when the brush value names a system colour; its default colour goes to out.
bool systemColorOfBrush(HBRUSH brush, COLORREF* out);

}  // namespace paint
}  // namespace platform

#endif
