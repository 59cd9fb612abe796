// The stack of skin pools: the built-in pool of system skins at the bottom, then the pools of
// UI definitions and host windows as they are pushed. Lookups walk from the top down, so a
// host window's skin overrides a UI definition's, which overrides a system skin.
#pragma once

#include <windows.h>

#include "ISkinObj.h"
#include "SLinkedList.h"
#include "SRefPtr.h"
#include "SSingleton2.h"

namespace LOOM {

class SSkinPool;

// Names of the 34 built-in skins, by the index controls ask for them with.
constexpr int kSystemSkinCount = 34;
extern const wchar_t* const kSystemSkinNames[kSystemSkinCount];

class SSkinPoolMgr : public SSingleton2<SSkinPoolMgr, 6> {
public:
    SSkinPoolMgr();
    ~SSkinPoolMgr() override;

    // Puts the pool on top of the stack with a reference of its own.
    void PushSkinPool(SSkinPool* pool);
    // Null: takes the top pool off. A pool: takes it off unless it is the built-in pool or is
    // not on the stack (then null). Returns the pool taken off (its stack reference released).
    SSkinPool* RemovePool(SSkinPool* pool);
    // The first skin of that name at that scale from the top pool down; null when none has it.
    ISkinObj* GetSkin(const wchar_t* name, int scale);
    // A built-in skin by index; null for an index outside the table.
    ISkinObj* GetSystemSkin(int index, int scale);
    // The pool the system skins are loaded into.
    SSkinPool* GetBuiltinPool() const { return builtin_; }

private:
    SLinkedList<SSkinPool*> pools_;
    SRefPtr<SSkinPool> builtin_;
};

}  // namespace LOOM
