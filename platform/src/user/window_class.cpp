// Window classes: one process-wide registry, names compared without regard to case.
#include <wctype.h>

#include "user_state.h"

namespace platform {
namespace user {

// The name must not be null. "Edit" and "EDIT" both give the key "EDIT".
std::wstring classKey(LPCWSTR name) {
  std::wstring key;
  for (; *name; ++name) key.push_back(static_cast<wchar_t>(towupper(static_cast<wint_t>(*name))));
  return key;
}

// Lock held: the class named by a string or an atom.
std::shared_ptr<WindowClass> findClass(LPCWSTR name) {
  State& st = state();
  if (!name) return nullptr;
  // An atom arrives as a small number in the pointer's place, so this test has to come before
  // anything reads the name as a string. Atoms are not keys of the map, hence the search through
  // all entries.
  if (IS_INTRESOURCE(name)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    for (auto& entry : st.classes) {
      if (entry.second->atom == atom) return entry.second;
    }
    return nullptr;
  }
  auto it = st.classes.find(classKey(name));
  return it == st.classes.end() ? nullptr : it->second;
}

}  // namespace user
}  // namespace platform

using namespace platform::user;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // The order matters: the name is read for emptiness only after it is known to be neither null
  // nor an atom.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpfnWndProc ||
      wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  std::wstring key = classKey(wc->lpszClassName);
  // Looked up under the same lock as the insertion below, so two threads cannot both register one
  // name. The instance is not part of the key.
  if (st.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms run from 0xC000 to 0xFFFF and the 16-bit counter then wraps to 0, which stays as the
  // mark of exhaustion. Unregistering gives no atom back, so 16384 registrations are the limit for
  // the process.
  if (st.nextAtom == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->atom = st.nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSmall = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // A menu given as a resource number is not a string to copy, so the stored name stays empty.
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menuName = wc->lpszMenuName;
  st.classes[key] = c;
  return c->atom;
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  std::shared_ptr<WindowClass> c = findClass(lpClassName);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windowCount > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The key is made from the stored name because the caller may have passed an atom.
  st.classes.erase(classKey(c->name.c_str()));
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR lpszClass, LPWNDCLASSEXW wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  std::shared_ptr<WindowClass> c = findClass(lpszClass);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = nullptr;
  // Points into the registry, which keeps the name while the class lives.
  wc->lpszClassName = c->name.c_str();
  wc->hIconSm = c->iconSmall;
  // The atom serves as the true result, since a registered class never has atom 0.
  return c->atom;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  Window* w = windowOrError(hWnd);
  if (!w) return 0;
  if (!lpClassName || nMaxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The desktop has no class record and answers with the name Windows uses for it. The conditional
  // yields a temporary string, which the reference keeps alive until the function returns.
  const std::wstring& name = w->cls ? w->cls->name : std::wstring(L"#32769");
  int n = static_cast<int>(name.size());
  // One place is kept for the terminator: "Button" with nMaxCount 5 is cut to "Butt" and 4 is
  // returned. With nMaxCount 1 the text is empty and the result is 0.
  if (n > nMaxCount - 1) n = nMaxCount - 1;
  name.copy(lpClassName, static_cast<size_t>(n));
  lpClassName[n] = 0;
  return n;
}

ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex) {
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  Window* w = windowOrError(hWnd);
  if (!w) return 0;
  // A window without a class, such as the desktop, gives 0 and leaves the last error untouched,
  // unlike an unknown index.
  if (!w->cls) return 0;
  const WindowClass& c = *w->cls;
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}
