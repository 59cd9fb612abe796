/*
 * Makes the button class answer to "imgbtn" besides SButton's own names.
 */
#include "control/SImageButton.h"

#include <cwchar>

namespace LOOM {

BOOL SImageButton::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"imgbtn") == 0) || SButton::IsClassName(name);
}

}  // namespace LOOM
