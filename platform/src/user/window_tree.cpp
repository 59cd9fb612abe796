// Parent, owner and child relations.
#include <unistd.h>

#include "user_state.h"

using namespace platform::user;

HWND GetParent(HWND hWnd) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w) return nullptr;
  // WS_CHILD is tested first, so a window with both styles reports its parent, not its owner.
  if (w->style & WS_CHILD) return w->parent ? w->parent->hwnd : nullptr;
  // A pop-up window reports its owner; other top-level windows have no parent.
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w) return nullptr;
  // Siblings are the parent's child list, front first, the order in which activateWindow raises
  // windows. A window without a parent has no list, and the sibling commands then give null.
  auto siblingsOf = [](Window* x) -> std::vector<Window*>* { return x->parent ? &x->parent->children : nullptr; };
  switch (uCmd) {
    case GW_HWNDFIRST:
    case GW_HWNDLAST: {
      auto* list = siblingsOf(w);
      if (!list || list->empty()) return nullptr;
      return uCmd == GW_HWNDFIRST ? list->front()->hwnd : list->back()->hwnd;
    }
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      auto* list = siblingsOf(w);
      if (!list) return nullptr;
      for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i] != w) continue;
        // The ends do not wrap: in a list of three, index 2 has no next and index 0 has no
        // previous.
        if (uCmd == GW_HWNDNEXT) return i + 1 < list->size() ? (*list)[i + 1]->hwnd : nullptr;
        return i > 0 ? (*list)[i - 1]->hwnd : nullptr;
      }
      return nullptr;
    }
    case GW_OWNER:
      return w->owner;
    case GW_CHILD:
      return w->children.empty() ? nullptr : w->children.front()->hwnd;
    // Takes the first match from the front among top-level windows that name hWnd as owner and are
    // both visible and enabled.
    case GW_ENABLEDPOPUP: {
      for (Window* top : state().desktop->children) {
        if (top->owner == hWnd && (top->style & WS_VISIBLE) && !(top->style & WS_DISABLED)) return top->hwnd;
      }
      return nullptr;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT gaFlags) {
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  Window* w = windowOrError(hwnd);
  if (!w || w == st.desktop) return nullptr;
  switch (gaFlags) {
    case GA_PARENT:
      // Follows the parent link whatever the style, whereas GetParent needs WS_CHILD for that and
      // may answer with an owner.
      return w->parent ? w->parent->hwnd : nullptr;
    case GA_ROOT:
      return rootOf(w)->hwnd;
    case GA_ROOTOWNER: {
      Window* r = rootOf(w);
      // Climbs the owner handles until one is null or no longer names a window. For a dialog owned
      // by a dialog owned by a main window, the result is the main window.
      for (Window* o = windowOf(r->owner); o; o = windowOf(o->owner)) r = o;
      return r->hwnd;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

BOOL IsChild(HWND hWndParent, HWND hWnd) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* parent = windowOf(hWndParent);
  Window* w = windowOf(hWnd);
  if (!parent || !w || parent == w) return FALSE;
  // The climb goes on only through windows with WS_CHILD. A button in a panel in a frame is a
  // child of both, but the walk stops at the frame, so owners and the desktop do not count for it.
  for (Window* x = w; x && (x->style & WS_CHILD); x = x->parent) {
    if (x->parent == parent) return TRUE;
  }
  return FALSE;
}

namespace {

// Lists each window before its own children: A with A1 and A2, then B, gives A, A1, A2, B. The
// caller must hold the lock, since the child lists are read directly.
void collectDescendants(Window* w, std::vector<HWND>& out) {
  for (Window* c : w->children) {
    out.push_back(c->hwnd);
    collectDescendants(c, out);
  }
}

}  // namespace

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<HWND> list;
  {
    State& st = state();
    std::lock_guard<std::mutex> g(st.lock);
    Window* parent = hWndParent ? windowOrError(hWndParent) : st.desktop;
    // The lock ends with this block, so the callback is free to call window functions that take
    // it.
    if (!parent) return FALSE;
    collectDescendants(parent, list);
  }
  // The list is taken first, so windows made or destroyed by the callback do not upset the walk.
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    // A callback that returns FALSE ends the walk early, yet the function still returns TRUE.
    if (!lpEnumFunc(h, lParam)) break;
  }
  return TRUE;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hDlg);
  if (!w) return nullptr;
  // Looks at direct children only, and the first match wins when ids repeat.
  for (Window* c : w->children) {
    if (static_cast<int>(c->id) == nIDDlgItem) return c->hwnd;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w) return 0;
  // The windows live in this process, so its own id is the answer. On an unknown window the output
  // is left untouched.
  if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(getpid());
  return w->thread ? w->thread->threadId : 0;
}
