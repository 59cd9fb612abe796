// The native top-level window that carries a tree of windows: it builds the tree from a layout
// resource, keeps its own skin and style pools, turns native messages into the tree's input,
// timers and commands, answers the tree as its container, and paints it through an off-screen
// cache that it presents to the screen (or, translucent, as a layered window).
#pragma once

#include <windows.h>

#include "CSimpleWnd.h"
#include "SCaret.h"
#include "SDummyWnd.h"
#include "SHostWndAttr.h"
#include "SLinkedList.h"
#include "SRefPtr.h"
#include "SwndContainerImpl.h"

namespace LOOM {

struct IToolTip;
class SStylePool;
class SSkinPool;
class SMessageLoop;

// Framework messages of host windows.
enum : UINT {
    UM_SCRIPTTIMER = 11225,
    UM_HOSTEVENT = 11226,  // lParam: an EventArgs for the host's HandleEvent
    UM_SPY_SETSPY = 12024,
    UM_SPY_RELATIVE = 12025,
    UM_SPY_INFO = 12026,
    UM_SPY_HITTEST = 12027,
};

// Paint mode of the dummy window's paints: present only what changed.
constexpr UINT kPaintFromDummy = 0x80000000u;

class EventInit : public EventArgs {
    LOOM_EVENT_CLASS(8000, L"on_init")
    using EventArgs::EventArgs;
};

class EventExit : public EventArgs {
    LOOM_EVENT_CLASS(8001, L"on_exit")
    using EventArgs::EventArgs;
};

class EventTimer : public EventArgs {
    LOOM_EVENT_CLASS(8002, L"on_timer")
    using EventArgs::EventArgs;
    UINT timerId_ = 0;
};

class SHostWnd : public SwndContainerImpl, public CSimpleWnd {
    friend class SDummyWnd;

public:
    // Host timers of the root: the caret blink and the animation timeline.
    enum : char { kTimerCaret = 1, kTimerTimeline = 2 };
    // The timeline ticks 10 ms of animation at a time, but its timer wakes the thread only every
    // fifth tick and runs the five together: animations keep their pace, and a window shows at
    // most 20 pictures a second of them (still smooth for a spinner, at a fraction of the cost)
    // instead of waking 100 times a second.
    enum : UINT { kTimelinePeriodMs = 10, kTimelineTicksPerTimer = 5 };

    explicit SHostWnd(const wchar_t* layoutRef = nullptr);
    ~SHostWnd() override;

    HWND Create(HWND owner, DWORD style, DWORD exStyle, int x, int y, int width, int height);
    HWND Create(HWND owner, int x, int y, int width, int height);
    BOOL InitFromLayoutXml(pugi::xml_node element, int width, int height);
    // Shows or hides the window with an animation; TRUE when it animated.
    BOOL AnimateHostWindow(DWORD time, DWORD flags);

    virtual BOOL OnRootSize(EventArgs* args);
    virtual BOOL HandleEvent(EventArgs* args);

    SHostWndAttr& GetHostAttr() { return attr_; }
    IRenderTarget* GetHostCache() const { return cache_; }
    IToolTip* GetToolTip() const { return tooltip_; }
    SDummyWnd& GetDummyWnd() { return dummyWnd_; }
    BOOL IsCaretShown() const { return caretShown_; }
    BOOL IsCaretDrawn() const { return caretDrawn_; }

    // IObject and the root window.
    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"hostwnd"; }
    BOOL LoadXml(pugi::xml_node element) override;
    RECT GetClientArea() const override;
    using SWindow::GetClientArea;
    int GetScale() const override { return scale_; }
    void RequestLayout(SWindow* source, BOOL sourceResizable) override;
    void UpdateLayout() override;
    void PreparePaint(IRenderTarget* target, PaintState& state) override;
    void FinishPaint(IRenderTarget* target, PaintState& state) override;
    int RetranslateTexts() override;
    void ApplyScale(int scale) override;

    // ISwndContainer: the host's part.
    BOOL OnWindowEvent(EventArgs* args) override { return HandleEvent(args); }
    HWND GetHostWindow() override { return GetHwnd(); }
    const wchar_t* GetTranslatorContext() override { return attr_.GetTranslationContext(); }
    BOOL IsTranslucent() const override { return attr_.IsTranslucent(); }
    BOOL IsSendWheel2Hover() const override { return attr_.IsSendWheel2Hover(); }
    RECT GetContainerRect() const override { return SWindow::GetWindowRect(); }
    IRenderTarget* BeginPaintTarget(const RECT* rect, UINT mode) override;
    void EndPaintTarget(IRenderTarget* target, const RECT* rect, UINT mode) override;
    void InvalidateArea(const RECT* rect) override;
    BOOL ReleaseSwndCapture() override;
    SWND SetSwndCapture(SWND window) override;
    BOOL CreateCaret(SWND owner, HBITMAP bitmap, int width, int height) override;
    BOOL ShowCaret(BOOL show) override;
    BOOL SetCaretPos(int x, int y) override;
    void UpdateWindow() override;
    void UpdateTooltip() override;
    BOOL AddTimelineHandler(ITimelineHandler* handler) override;
    BOOL RemoveTimelineHandler(ITimelineHandler* handler) override;
    SMessageLoop* GetMessageLoop() override;
    IScriptModule* GetScriptModule() override { return nullptr; }

    // The native message table.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // ISwndContainer::UpdateWindow's answer: 0 while the host is inside WM_SIZE.
    BOOL UpdateHostWindow();

protected:
    // Set-up (WM_CREATE, the layout's host attributes and tree).
    LRESULT OnCreate(const CREATESTRUCTW* create);
    void ApplyNativeStyles();
    void ApplyLayering();
    void SizeToLayout(int width, int height);

    // Painting.
    void OnSize(UINT type, int width, int height);
    void OnPaint();
    void OnPrint(HDC dc, UINT mode);
    void RequestFullRepaint();
    RECT PaintInvalidRegion();
    void RepaintQueuedWindows(RECT& area);
    void Present(HDC dc, const RECT& area);
    void UpdateLayered(IRenderTarget* source, BYTE alpha, const RECT* dirty);
    LRESULT OnUpdateSwnd(SWND window);
    void InvalidateNative(const RECT* rect);
    void DrawCaret(BOOL erase);
    void ToggleCaret();
    // The timeline's timer, at kTimelineTicksPerTimer ticks a wake-up.
    void StartTimelineTimer();

    // Messages and input.
    BOOL ProcessHostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    LRESULT OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursorMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate(WPARAM wParam);
    void OnCaptureChanged(HWND taker);
    void CancelPendingPress();
    LRESULT OnNcHitTest(LPARAM lParam);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    LRESULT OnSpyMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    bool RootSized(EventArgs* args);

    SDummyWnd dummyWnd_;
    SHostWndAttr attr_;
    TStringT<wchar_t> layoutRef_;
    BOOL trackingMouse_ = FALSE;
    SRefPtr<SCaret> caret_;
    BOOL caretShown_ = FALSE;
    BOOL caretDrawn_ = FALSE;
    POINT caretPos_{};
    BOOL needRepaint_ = FALSE;
    BOOL needFullRepaint_ = TRUE;
    IToolTip* tooltip_ = nullptr;
    SRefPtr<IRegion> hostInvalid_;
    SRefPtr<IRenderTarget> cache_;
    BOOL inSize_ = FALSE;
    SRefPtr<SStylePool> stylePool_;
    SRefPtr<SSkinPool> skinPool_;
    SLinkedList<SWND> pendingRepaints_{10};
    SLinkedList<RECT> pendingPresents_{10};
    BOOL inPaint_ = FALSE;
    UINT lastMouseKind_ = 0;
    WPARAM lastMouseWParam_ = 0;
    LPARAM lastMouseLParam_ = 0;
    int scale_ = 100;
    HWND spyWnd_ = nullptr;
    BOOL hostMsgHandled_ = FALSE;
};

}  // namespace LOOM
