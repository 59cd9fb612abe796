// The in-process window system: a model of the Win32 window manager, not a display. Windows
// are records in a table of never-reused handles; each thread that uses the face gets a
// message queue; one lock guards the window tree, the classes and the input state, and no
// window procedure ever runs while it is held.
#ifndef HARLUNE_PLATFORM_USER_STATE_H
#define HARLUNE_PLATFORM_USER_STATE_H

#include <platform/kernel_object.h>
#include <platform/user_backend.h>
#include <platform/user_hooks.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace user {

struct WindowClass {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::wstring menuName;
  int windowCount = 0;
};

class ThreadInfo;

class Window final : public KernelObject {
 public:
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  ThreadInfo* thread = nullptr;  // null for the desktop; kept alive by threadRef
  Ref<KernelObject> threadRef;
  DWORD style = 0;
  DWORD exStyle = 0;
  Window* parent = nullptr;  // the desktop for top-level windows, null for message-only ones
  HWND owner = nullptr;
  std::vector<Window*> children;  // z-order, topmost first
  RECT windowRect{};              // in the parent's client coordinates (screen for top-level)
  RECT clientRect{};
  RECT normalRect{};  // the restored window rectangle of a minimised or maximised window
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::vector<BYTE> extra;
  std::wstring text;
  // SetLayeredWindowAttributes; a layered window shows nothing until it has these or contents.
  bool layeredAttributes = false;
  BYTE layeredAlpha = 255;
  COLORREF layeredKey = 0;
  DWORD layeredFlags = 0;
  HICON iconSmall = nullptr;
  HICON iconBig = nullptr;
  RECT update{};  // bounding rectangle of the update region, client coordinates
  bool updateErase = false;
  bool messageOnly = false;
  bool destroying = false;  // DestroyWindow has begun
  bool dead = false;        // WM_NCDESTROY has been delivered; the handle no longer resolves
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  ULONGLONG due;
};

// What GetMessage/PeekMessage/MsgWait are looking for.
struct MessageFilter {
  HWND hwnd = nullptr;  // null: any; (HWND)-1: thread messages only
  UINT first = 0;
  UINT last = 0;
  DWORD mask = QS_ALLINPUT;
};

// Raw input waiting to be turned into messages by the owning thread.
struct InputEvent {
  ULONGLONG seq;
  HWND target;
  UINT message;  // the client-area form: WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN, WM_CHAR ...
  WPARAM wParam;
  LPARAM lParam;
  POINT screen;
  DWORD time;
  bool captured;  // mouse input that goes to the capture window
  BYTE keys[256];
  // What the display asks of the window's thread besides input.
  enum Kind : BYTE { kInput, kPlace, kActivate, kDeactivate, kMinimize, kRestore } kind = kInput;
  bool hasText = false;  // a key whose characters the display's input method gave
  std::wstring text;
  RECT place{};
};

// The thread's message queue: posted messages, input, paint requests, timers and the quit
// request. It is signalled while it holds something the owner's current filter accepts.
class ThreadQueue final : public WaitableObject {
 public:
  std::deque<MSG> posted;
  std::deque<InputEvent> input;
  std::vector<HWND> paintWindows;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  MessageFilter waitFilter;
  bool ended = false;

  // Lock held. True when something matching the filter is ready now.
  bool hasMatch(const MessageFilter& f, ULONGLONG now) const;
  // Lock held. The earliest due time of a timer the filter accepts, or ~0.
  ULONGLONG nextTimerDue(const MessageFilter& f) const;
  void notify() {
    std::lock_guard<std::mutex> g(lock());
    wakeWaiters();
  }
  // Lock held: something was added.
  void wakeLocked() { wakeWaiters(); }

 protected:
  bool isSignalledFor(const Waiter&) const override;
  bool acquireFor(Waiter&) override { return false; }
};

class ReplySignal;

struct SendRecord {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  std::atomic<bool> done{false};
  Ref<ReplySignal> reply;
};

// Messages other threads sent to this one; signalled while not empty.
class SentQueue final : public WaitableObject {
 public:
  std::deque<SendRecord*> items;
  bool ended = false;
  // Lock held: a message was added.
  void wakeLocked() { wakeWaiters(); }

 protected:
  bool isSignalledFor(const Waiter&) const override { return !items.empty(); }
  bool acquireFor(Waiter&) override { return false; }
};

// Set when a message this thread sent elsewhere has been answered.
class ReplySignal final : public WaitableObject {
 public:
  void complete(SendRecord& record, LRESULT result);

 protected:
  bool isSignalledFor(const Waiter&) const override { return signalled_; }
  bool acquireFor(Waiter&) override {
    signalled_ = false;
    return false;
  }

 private:
  bool signalled_ = false;
};

class ThreadInfo final : public KernelObject {
 public:
  DWORD threadId = 0;
  Ref<ThreadQueue> queue;
  Ref<SentQueue> sent;
  Ref<ReplySignal> reply;
  // Guarded by the window system's lock.
  bool ended = false;
  HWND active = nullptr;
  HWND focus = nullptr;
  std::vector<HWND> windows;
  // Used by the owning thread only.
  BYTE keys[256] = {};
  DWORD lastTime = 0;
  POINT lastPos{};
  int inSend = 0;
  // The text of the last key message retrieved, when the display gave one; TranslateMessage
  // uses it instead of the keyboard layout.
  bool keyTextKnown = false;
  UINT keyTextVk = 0;
  std::wstring keyText;
};

struct State {
  std::mutex lock;
  ObjectTable windows{2};
  Window* desktop = nullptr;
  HWND desktopHwnd = nullptr;
  std::map<std::wstring, std::shared_ptr<WindowClass>> classes;  // by upper-cased name
  ATOM nextAtom = 0xC000;
  std::unordered_map<DWORD, Ref<ThreadInfo>> threads;
  HWND capture = nullptr;
  HWND foreground = nullptr;
  POINT cursor{};
  HCURSOR currentCursor = nullptr;
  BYTE keys[256] = {};
  HWND tracked = nullptr;
  DWORD trackFlags = 0;
  ULONGLONG inputSeq = 0;
  // The last button press, for double clicks.
  UINT lastDownMessage = 0;
  HWND lastDownWindow = nullptr;
  ULONGLONG lastDownTime = 0;
  POINT lastDownPoint{};
  RECT monitor{0, 0, 1920, 1080};
  RECT work{0, 0, 1920, 1040};
  std::atomic<DisplayBackend*> display{nullptr};
  std::atomic<PaintBackend*> paint{nullptr};
};

State& state();

// The calling thread's record, made on first use; null once the thread is ending.
ThreadInfo* currentThread();

// Lock held: the live window of a handle, or null. The table's reference keeps it alive while
// the lock is held.
Window* windowOf(HWND hwnd);
// Without the lock: a reference to the live window of a handle (null when there is none).
Ref<Window> referenceWindow(HWND hwnd);
// Lock held: handle checks that also set the last error.
Window* windowOrError(HWND hwnd);

bool isTopLevel(const Window* w);  // a child of the desktop (or message-only)
Window* rootOf(Window* w);         // the top-level ancestor
bool isVisibleLocked(const Window* w);
bool isDescendant(const Window* ancestor, const Window* w);
POINT clientOrigin(const Window* w);  // screen position of the client area's top-left
RECT screenWindowRect(const Window* w);

// Calls the window's procedure on the calling thread (0 when the window is gone).
LRESULT callWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// SendMessageW without the argument checks (used by the face itself).
LRESULT sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Serves the messages other threads sent to this one; returns how many it served.
int serveIncomingSends(ThreadInfo& t);

// Lock held: keep the owning queue's list of windows that need painting in step with w.
void updatePaintList(Window* w);
// Lock held: drop the update regions of w and its descendants (it became invisible).
void clearUpdateTree(Window* w);
// Lock held: the whole client area of w and its visible descendants becomes invalid.
void invalidateTree(Window* w, bool erase);

// Lock held: forget focus, capture, activation and tracking that point into w's subtree.
void forgetWindowState(Window* w);

// Time on the clock that timers follow.
ULONGLONG nowMs();
bool virtualClockActive();
// Wakes every thread queue (the virtual clock moved).
void wakeAllQueues();

// Window placement used by several entry points.
BOOL setWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
// Activation of a top-level window of the calling thread (null deactivates).
HWND activateWindow(HWND hwnd, int how);
void getMinMaxInfo(HWND hwnd, MINMAXINFO& info);

// Backend notifications, made without the lock.
void notifyPlaced(HWND hwnd);

}  // namespace user
}  // namespace platform

#endif
