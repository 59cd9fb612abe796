// The host window's tool tip: a popup that shows a window's tip text near the mouse once the
// mouse has rested in the tip's rectangle for the show delay, and hides it on clicks, when the
// mouse leaves, or after the hide delay. It deletes itself once its window is gone.
#pragma once

#include <windows.h>

#include "CSimpleWnd.h"
#include "IToolTip.h"
#include "TStringT.h"

namespace LOOM {

class STipCtrl : public IToolTip, public CSimpleWnd {
public:
    enum : UINT { kTimerShow = 1, kTimerHide = 2 };
    enum : int { kShowDelayMs = 500, kHideDelayMs = 5000 };

    STipCtrl();
    ~STipCtrl() override;

    BOOL Create();

    // IToolTip.
    BOOL FilterMessage(MSG* msg) override;
    void SetTip(const TIPID& id, const RECT& rect, const wchar_t* text, int scale) override;
    void ClearTip() override;
    void TrackMouseMessage(const MSG* msg) override;

    const TStringT<wchar_t>& GetText() const { return text_; }
    HFONT GetFont() const { return font_; }
    const TIPID& GetTipId() const { return id_; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void MakeFont(int scale);
    void OnTimer(UINT_PTR id);
    void ShowOrHide(BOOL show);
    void Paint();

    int showDelay_ = kShowDelayMs;
    int hideDelay_ = kHideDelayMs;
    TStringT<wchar_t> text_;
    RECT rect_{};
    int fontScale_ = 0;
    HFONT font_ = nullptr;
    TIPID id_{0, 0};
};

}  // namespace LOOM
