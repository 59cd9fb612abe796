/*
 * Gives out window handles, maps them back to window objects and passes messages on to a sender
 * function shared by the whole process. The handle map is used under lock_, while the sender is an
 * atomic that can be replaced without that lock. Sending yields 0 until a sender has been set.
 */
#include "SWindowMgr.h"

#include <atomic>

#include "SLog.h"
#include "STimer2.h"

namespace LOOM {

namespace {

std::atomic<SwndMessageSender> gSender{nullptr};

}  // namespace

SWND SWindowMgr::AllocateHandle(SWindow* window) {
    std::lock_guard<std::mutex> g(lock_);
    if (lastHandle_ == 0xFFFFFFFFu) {
        // Wrapping would hand out handles that stale references still hold.
        LOOM_LOG(kLogError, "LOOM::SWindowMgr::AllocateHandle", "window handles exhausted");
        return 0;
    }
    SWND handle = ++lastHandle_;
    if (!map_.GetMap()->Lookup(handle) && !map_.AddKeyObject(handle, window)) {
        LOOM_LOG(kLogError, "LOOM::SWindowMgr::AllocateHandle", "no memory to map window handle %u", handle);
    }
    return handle;
}

BOOL SWindowMgr::ReleaseHandle(SWND handle) {
    BOOL mapped;
    {
        std::lock_guard<std::mutex> g(lock_);
        mapped = map_.RemoveKeyObject(handle);
    }
    // The timers are stopped after the block above has released lock_, so the timer code is not
    // entered with the handle map locked.
    if (STimer2* timers = STimer2::GetSingletonPtr()) timers->StopAll(handle);
    return mapped;
}

SWindow* SWindowMgr::LookupWindow(SWND handle) const {
    if (handle == 0) return nullptr;
    std::lock_guard<std::mutex> g(lock_);
    auto* node = map_.GetMap()->Lookup(handle);
    return node ? node->value_ : nullptr;
}

void SWindowMgr::SetMessageSender(SwndMessageSender sender) { gSender.store(sender); }

LRESULT SWindowMgr::SendSwndMessage(SWindow* window, UINT message, WPARAM wParam, LPARAM lParam) {
    SwndMessageSender sender = gSender.load();
    return sender && window ? sender(window, message, wParam, lParam) : 0;
}

}  // namespace LOOM
