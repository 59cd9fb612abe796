/*
 * Gives windows timers keyed by window handle and id, built on thread timers that have no HWND.
 * The map leads from the native timer id to the window and its id; the callback looks the native
 * id up there and sends UM_STIMER2 to the window. Start, Stop and StopAll keep the map in step
 * with the live native timers.
 */
#include "STimer2.h"

#include <vector>

namespace LOOM {

STimer2::~STimer2() {
    for (auto* node = GetMap()->FirstNode(); node; node = GetMap()->NextNode(node)) {
        ::KillTimer(nullptr, node->key_);
    }
}

BOOL STimer2::Start(SWND window, UINT id, UINT periodMs) {
    // Starting an id again replaces its timer instead of adding a second one.
    Stop(window, id);
    UINT_PTR nativeId = ::SetTimer(nullptr, id, periodMs, &STimer2::OnThreadTimer);
    if (nativeId == 0) return FALSE;
    if (!AddKeyObject(nativeId, STimer2Record{window, id})) {
        ::KillTimer(nullptr, nativeId);
        return FALSE;
    }
    return TRUE;
}

void STimer2::Stop(SWND window, UINT id) {
    for (auto* node = GetMap()->FirstNode(); node; node = GetMap()->NextNode(node)) {
        if (node->value_.window == window && node->value_.id == id) {
            UINT_PTR nativeId = node->key_;
            ::KillTimer(nullptr, nativeId);
            RemoveKeyObject(nativeId);
            return;
        }
    }
}

void STimer2::StopAll(SWND window) {
    // Ids are collected first, because removing an entry during the walk would pull the node out
    // from under the loop.
    std::vector<UINT_PTR> ids;
    for (auto* node = GetMap()->FirstNode(); node; node = GetMap()->NextNode(node)) {
        if (node->value_.window == window) ids.push_back(node->key_);
    }
    for (UINT_PTR nativeId : ids) {
        ::KillTimer(nullptr, nativeId);
        RemoveKeyObject(nativeId);
    }
}

void CALLBACK STimer2::OnThreadTimer(HWND, UINT, UINT_PTR nativeId, DWORD) {
    STimer2* self = GetSingletonPtr();
    SWindowMgr* windows = SWindowMgr::GetSingletonPtr();
    if (!self || !windows) return;
    auto* node = self->GetMap()->Lookup(nativeId);
    if (!node) return;
    // Copied so that nothing below depends on the node, which the handler may remove by stopping
    // the timer.
    STimer2Record record = node->value_;
    // A timer whose window is gone stays until the window's handle is released.
    if (SWindow* window = windows->LookupWindow(record.window)) {
        SWindowMgr::SendSwndMessage(window, UM_STIMER2, record.id, 0);
    }
}

}  // namespace LOOM
