// The image that follows the mouse during a drag: a layered, click-through popup of the
// bitmap's size. At most one exists at a time.
#pragma once

#include <windows.h>

#include <memory>

#include "CSimpleWnd.h"

namespace LOOM {

class CDragWnd : public CSimpleWnd {
public:
    // FALSE when a drag image exists already or its window cannot be made. The window stays
    // hidden until the first move.
    static BOOL BeginDragImage(HBITMAP bitmap, POINT hotSpot, COLORREF colorKey, BYTE alpha, DWORD layeredFlags);
    static void MoveDragImage(POINT screen);
    static void EndDragImage();
    static CDragWnd* GetDragWnd() { return instance_.get(); }

    // Made only by BeginDragImage.
    CDragWnd() = default;
    ~CDragWnd() override = default;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    void Paint();

    POINT hotSpot_{};
    HBITMAP bitmap_ = nullptr;  // kept only for bitmaps painted on WM_PAINT
    static std::unique_ptr<CDragWnd> instance_;
};

}  // namespace LOOM
