// The UI thread's message loop: message filters get the first look at every message (newest
// first), idle handlers run once the queue is empty, and the loop ends on WM_QUIT or when asked.
#pragma once

#include <windows.h>

#include "SDynArray.h"

namespace LOOM {

struct IMessageFilter {
    // TRUE: the message is consumed and neither translated nor dispatched.
    virtual BOOL FilterMessage(MSG* pMsg) = 0;

protected:
    ~IMessageFilter() = default;
};

struct IIdleHandler {
    virtual BOOL OnIdle() = 0;

protected:
    ~IIdleHandler() = default;
};

class SMessageLoop {
public:
    SMessageLoop();
    virtual ~SMessageLoop();

    SMessageLoop(const SMessageLoop&) = delete;
    SMessageLoop& operator=(const SMessageLoop&) = delete;

    virtual BOOL FilterMessage(MSG* pMsg);
    virtual BOOL RunIdleHandlers(int idleCount);
    virtual int Run();
    virtual BOOL IsRunning() const;
    virtual LRESULT HandleMessage(MSG* pMsg);
    // Makes a running loop return after the message it handles now (it notices the request
    // only when a message or an idle pass comes); nothing when the loop is not running.
    virtual void Quit();

    BOOL AddMessageFilter(IMessageFilter* filter);
    BOOL RemoveMessageFilter(IMessageFilter* filter);
    BOOL AddIdleHandler(IIdleHandler* handler);
    BOOL RemoveIdleHandler(IIdleHandler* handler);

    // Messages that do not restart idle processing.
    static BOOL IsIdleMessage(const MSG* pMsg);

protected:
    SDynArray<IMessageFilter*> msgFilters_;
    SDynArray<IIdleHandler*> idleHandlers_;
    MSG msg_;
    BOOL running_;
    BOOL quit_;
};

}  // namespace LOOM
