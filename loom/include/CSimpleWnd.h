// The object wrapper of one native window. Every framework window is made in the one class
// that CSimpleWndHelper registers; the object is bound to its window at the window's first
// message through the helper's table, and every later message reaches the object's message
// table through that table.
#pragma once

#include <windows.h>

#include <mutex>

#include "SHashMap.h"
#include "SSingleton2.h"
#include "TStringT.h"

namespace LOOM {

class CSimpleWnd {
public:
    explicit CSimpleWnd(HWND hWnd = nullptr);
    // The object's message table; the base handles nothing.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0);
    virtual ~CSimpleWnd();
    // Called after the outermost message of a destroyed window has returned; the object no
    // longer has a window then. Derived classes may delete themselves here.
    virtual void OnFinalMessage(HWND hWnd);

    CSimpleWnd(const CSimpleWnd&) = delete;
    CSimpleWnd& operator=(const CSimpleWnd&) = delete;

    HWND Create(LPCWSTR lpWindowName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int nWidth, int nHeight,
                HWND hWndParent, PVOID lpParam);
    BOOL DestroyWindow();
    HWND GetHwnd() const { return hwnd_; }

    RECT GetWindowRect() const;
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
    BOOL KillTimer(UINT_PTR nIDEvent);
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL CenterOnOwner(HWND hWndCenter = nullptr);

    LRESULT CallPrevWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The previous window procedure's answer to the message being processed; 0 outside one.
    LRESULT DefaultCurrentMessage();
    // Sends a child control's notification back to it as message + 0x2000.
    LRESULT ReflectChildNotify(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // The class's window procedure: reached by a new window's first message only.
    static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The procedure of every bound window.
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

protected:
    struct MessageRecord {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
    };

    const MessageRecord* GetCurrentMessage() const { return currentMsg_; }

    MessageRecord* currentMsg_;
    BOOL destroyed_;
    HWND hwnd_;
    WNDPROC prevWndProc_;

private:
    LRESULT HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};

// Registers the framework's window class and keeps the table that binds windows to objects.
class CSimpleWndHelper : public SSingleton2<CSimpleWndHelper, 10> {
public:
    CSimpleWndHelper(HINSTANCE hInst, LPCWSTR pszClassName, BOOL bImeApp);
    ~CSimpleWndHelper() override;

    ATOM GetClassAtom() const { return atom_; }
    HINSTANCE GetModule() const { return module_; }

    CSimpleWnd* Lookup(HWND hWnd) const;
    void Bind(HWND hWnd, CSimpleWnd* wnd);
    void Unbind(HWND hWnd);

    // The object whose window the calling thread is creating; handed over at the first message.
    static void SetCreating(CSimpleWnd* wnd);
    static CSimpleWnd* TakeCreating();

private:
    ATOM atom_;
    HINSTANCE module_;
    TStringT<wchar_t> className_;
    mutable std::mutex tableLock_;
    SHashMap<HWND, CSimpleWnd*> table_;
};

}  // namespace LOOM
