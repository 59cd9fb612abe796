/*
 * Runs a thread's message loop. Run peeks for messages while idle work is due, calls the idle
 * handlers when the queue is empty, then blocks in GetMessage and passes what it gets to
 * HandleMessage, where filters come before translation and dispatch. Filters and idle handlers are
 * kept as plain pointers that the loop does not delete.
 */
#include "SMessageLoop.h"

#include "SLog.h"

namespace LOOM {

namespace {

constexpr UINT kSystemTimerMessage = 0x0118;
constexpr const char* kRunFunction = "LOOM::SMessageLoop::Run";

template <class T>
BOOL RemoveFirst(SDynArray<T*>& array, T* item) {
    // Only the first match goes, so an item added twice must be removed twice.
    for (int i = 0; i < array.GetCount(); ++i) {
        if (array[i] == item) return array.RemoveAt(i) ? TRUE : FALSE;
    }
    return FALSE;
}

}  // namespace

SMessageLoop::SMessageLoop() : msg_{}, running_(FALSE), quit_(FALSE) {}

SMessageLoop::~SMessageLoop() = default;

BOOL SMessageLoop::AddMessageFilter(IMessageFilter* filter) {
    if (msgFilters_.Add(filter) < 0) {
        LOOM_LOG(kLogError, "LOOM::SMessageLoop::AddMessageFilter", "no memory for a message filter");
        return FALSE;
    }
    return TRUE;
}

BOOL SMessageLoop::RemoveMessageFilter(IMessageFilter* filter) { return RemoveFirst(msgFilters_, filter); }

BOOL SMessageLoop::AddIdleHandler(IIdleHandler* handler) {
    if (idleHandlers_.Add(handler) < 0) {
        LOOM_LOG(kLogError, "LOOM::SMessageLoop::AddIdleHandler", "no memory for an idle handler");
        return FALSE;
    }
    return TRUE;
}

BOOL SMessageLoop::RemoveIdleHandler(IIdleHandler* handler) { return RemoveFirst(idleHandlers_, handler); }

BOOL SMessageLoop::FilterMessage(MSG* pMsg) {
    // The filter added last is asked first, and the first to return TRUE ends the search. Counting
    // down also means that a filter removing itself makes the loop skip no other.
    for (int i = msgFilters_.GetCount() - 1; i >= 0; --i) {
        IMessageFilter* filter = msgFilters_[i];
        if (filter && filter->FilterMessage(pMsg)) return TRUE;
    }
    return FALSE;
}

BOOL SMessageLoop::RunIdleHandlers(int) {
    for (int i = 0; i < idleHandlers_.GetCount(); ++i) {
        if (IIdleHandler* handler = idleHandlers_[i]) handler->OnIdle();
    }
    // FALSE tells Run that no more idle work is due, so the handlers run once for each idle
    // period, not continuously.
    return FALSE;
}

BOOL SMessageLoop::IsRunning() const { return running_; }

LRESULT SMessageLoop::HandleMessage(MSG* pMsg) {
    if (FilterMessage(pMsg)) return TRUE;
    ::TranslateMessage(pMsg);
    return ::DispatchMessageW(pMsg);
}

void SMessageLoop::Quit() {
    // Only sets a flag, which Run checks after each idle pass and each handled message. Outside
    // Run it does nothing.
    if (running_) quit_ = TRUE;
}

// Painting, mouse moves and this timer message come often, so they do not start another idle pass.
BOOL SMessageLoop::IsIdleMessage(const MSG* pMsg) {
    switch (pMsg->message) {
        case WM_PAINT:
        case WM_NCMOUSEMOVE:
        case kSystemTimerMessage:
        case WM_MOUSEMOVE:
            return FALSE;
        default:
            return TRUE;
    }
}

int SMessageLoop::Run() {
    quit_ = FALSE;
    running_ = TRUE;
    BOOL idle = TRUE;
    int idleCount = 0;
    for (;;) {
        // PM_NOREMOVE leaves the message queued for GetMessage below.
        while (idle && !::PeekMessageW(&msg_, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!RunIdleHandlers(idleCount++)) idle = FALSE;
            if (quit_) {
                running_ = FALSE;
                return static_cast<int>(msg_.wParam);
            }
        }
        BOOL got = ::GetMessageW(&msg_, nullptr, 0, 0);
        // An error is -1, which would count as true below and be handled as a message.
        if (got == -1) {
            LOOM_LOG(kLogError, kRunFunction, "::GetMessage returned -1 (error)");
            continue;
        }
        // Zero means WM_QUIT, whose wParam is the exit code.
        if (!got) {
            LOOM_LOG(kLogInfo, kRunFunction, "SMessageLoop::Run - exiting,code = %d", static_cast<int>(msg_.wParam));
            running_ = FALSE;
            return static_cast<int>(msg_.wParam);
        }
        HandleMessage(&msg_);
        if (IsIdleMessage(&msg_)) {
            idle = TRUE;
            idleCount = 0;
        }
        if (quit_) {
            running_ = FALSE;
            return static_cast<int>(msg_.wParam);
        }
    }
}

}  // namespace LOOM
