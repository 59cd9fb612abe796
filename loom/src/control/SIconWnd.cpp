/*
 * Draws one icon stretched over the client area. The control owns icon_: ApplyAttribute, SetIcon
 * and the destructor destroy the handle they replace or drop, so a caller must not destroy an icon
 * it has handed over.
 */
#include "control/SIconWnd.h"

#include <cwchar>

#include "SApplication.h"
#include "SLog.h"

namespace LOOM {

SIconWnd::~SIconWnd() {
    if (icon_) DestroyIcon(icon_);
}

BOOL SIconWnd::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"icon") == 0) || SWindow::IsClassName(name);
}

HRESULT SIconWnd::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (!AttributeNameIs(name, L"src")) return SWindow::ApplyAttribute(name, value, loading);
    SApplication* app = SApplication::GetSingletonPtr();
    HICON icon = app ? app->LoadIconRef(value) : nullptr;
    if (!icon) {
        LOOM_LOG(kLogWarning, "LOOM::SIconWnd::ApplyAttribute", "icon \"%S\" not found: nothing is drawn",
                 static_cast<const wchar_t*>(value));
    }
    // A failed load also gets here: the old icon goes and icon_ becomes null.
    if (icon_) DestroyIcon(icon_);
    icon_ = icon;
    return loading ? S_FALSE : S_OK;
}

void SIconWnd::SetIcon(HICON icon) {
    // Setting the current handle again must stop here, or the icon would be destroyed and then
    // kept.
    if (icon == icon_) return;
    if (icon_) DestroyIcon(icon_);
    icon_ = icon;
    Invalidate();
}

SIZE SIconWnd::MeasureDesiredSize(const RECT*) {
    ICONINFO info{};
    if (!icon_ || !GetIconInfo(icon_, &info)) return SIZE{0, 0};
    // GetIconInfo creates both bitmaps for the caller, so without this each measurement would leak
    // them.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    // An icon's hotspot is its centre, so doubling it gives the size: 16 by 16 becomes 32 by 32.
    return SIZE{static_cast<LONG>(info.xHotspot * 2), static_cast<LONG>(info.yHotspot * 2)};
}

BOOL SIconWnd::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != WM_PAINT) return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    msgHandled_ = TRUE;
    result = 0;
    auto* target = reinterpret_cast<IRenderTarget*>(wParam);
    if (target && icon_) {
        RECT client = GetClientArea();
        target->DrawIconEx(client.left, client.top, icon_, client.right - client.left, client.bottom - client.top,
                           DI_NORMAL);
    }
    return TRUE;
}

}  // namespace LOOM
