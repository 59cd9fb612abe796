/*
 * Finds skins by name across a stack of pools, the newest first, with a built-in pool pushed at
 * the start. Each stack entry owns one reference to its pool. SSkinPool pushes itself while it
 * loads and pops itself afterwards, so pushes and pops must nest.
 */
#include "SSkinPoolMgr.h"

#include "SSkinPool.h"

namespace LOOM {

// The position is the index GetSystemSkin takes, so the order matters: 0 is the checkbox, 5 the
// scrollbar.
const wchar_t* const kSystemSkinNames[kSystemSkinCount] = {
    L"_skin.sys.checkbox",      L"_skin.sys.radio",          L"_skin.sys.focuscheckbox", L"_skin.sys.focusradio",
    L"_skin.sys.btn.normal",    L"_skin.sys.scrollbar",      L"_skin.sys.border",        L"_skin.sys.dropbtn",
    L"_skin.sys.tree.toggle",   L"_skin.sys.tree.checkbox",  L"_skin.sys.tab.page",      L"_skin.sys.header",
    L"_skin.sys.split.vert",    L"_skin.sys.split.horz",     L"_skin.sys.prog.bkgnd",    L"_skin.sys.prog.bar",
    L"_skin.sys.vert.prog.bkgnd", L"_skin.sys.vert.prog.bar", L"_skin.sys.slider.thumb", L"_skin.sys.btn.close",
    L"_skin.sys.btn.minimize",  L"_skin.sys.btn.maxmize",    L"_skin.sys.btn.restore",   L"_skin.sys.menu.check",
    L"_skin.sys.menu.sep",      L"_skin.sys.menu.arrow",     L"_skin.sys.menu.border",   L"_skin.sys.menu.skin",
    L"_skin.sys.icons",         L"_skin.sys.wnd.bkgnd",      L"_skin.sys.btn.prev",      L"_skin.sys.btn.next",
    L"_skin.sys.spin.down",     L"_skin.sys.spin.up",
};

// The built-in pool is held twice, by builtin_ and by its stack entry; the destructor gives up
// both.
SSkinPoolMgr::SSkinPoolMgr() : builtin_(MakeRef<SSkinPool>()) { PushSkinPool(builtin_); }

SSkinPoolMgr::~SSkinPoolMgr() {
    while (!pools_.IsEmpty()) pools_.RemoveTail()->Release();
    builtin_.Reset();
}

void SSkinPoolMgr::PushSkinPool(SSkinPool* pool) {
    if (!pool) return;
    pools_.AddTail(pool);
    // One reference per entry, so the same pool may be on the stack more than once.
    pool->AddRef();
}

// Null pops the newest entry, whatever it is; otherwise the given pool is searched for. The
// returned pointer carries no reference.
SSkinPool* SSkinPoolMgr::RemovePool(SSkinPool* pool) {
    if (!pool) {
        if (pools_.IsEmpty()) return nullptr;
        SSkinPool* top = pools_.RemoveTail();
        top->Release();
        return top;
    }
    if (pool == builtin_) return nullptr;
    // The newest entry of the pool goes.
    for (auto* node = pools_.GetTailNode(); node; node = SLinkedList<SSkinPool*>::Prev(node)) {
        if (node->data_ != pool) continue;
        pools_.RemoveAt(node);
        pool->Release();
        return pool;
    }
    return nullptr;
}

ISkinObj* SSkinPoolMgr::GetSkin(const wchar_t* name, int scale) {
    for (auto* node = pools_.GetTailNode(); node; node = SLinkedList<SSkinPool*>::Prev(node)) {
        // A pool also answers with a skin of another scale, so a newer pool that has the name at
        // 100 wins over an older one with the exact 150.
        if (ISkinObj* skin = node->data_->GetSkin(name, scale)) return skin;
    }
    return nullptr;
}

ISkinObj* SSkinPoolMgr::GetSystemSkin(int index, int scale) {
    if (index < 0 || index >= kSystemSkinCount) return nullptr;
    // Asks the built-in pool directly, so a skin of the same name in a newer pool does not replace
    // it here.
    return builtin_->GetSkin(kSystemSkinNames[index], scale);
}

}  // namespace LOOM
