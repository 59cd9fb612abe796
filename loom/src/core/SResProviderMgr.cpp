/*
 * Keeps the list of resource providers and sends each request to the newest one that has the
 * resource. The type "file" bypasses the providers and reads a path directly, unless a resource
 * budget is active on the thread and refuses it. The provider list and the cursor cache share one
 * recursive lock, held while a provider is being called, so a provider cannot be removed in the
 * middle of a load. Each list entry holds a reference on its provider.
 */
#include "SResProviderMgr.h"

#include <cwchar>

#include "ResourceLoaders.h"
#include "SResourceBudget.h"
#include "SUiDef.h"
#include "SplitString.h"

namespace LOOM {

namespace {

SResProviderMgr* gResProviderMgr = nullptr;

struct SysCursor {
    const wchar_t* name;
    LPCWSTR id;
};
const SysCursor kSysCursors[] = {
    {L"arrow", IDC_ARROW},     {L"ibeam", IDC_IBEAM},       {L"wait", IDC_WAIT},         {L"cross", IDC_CROSS},
    {L"uparrow", IDC_UPARROW}, {L"size", MAKEINTRESOURCEW(32640)}, {L"sizenwse", IDC_SIZENWSE},
    {L"sizenesw", IDC_SIZENESW}, {L"sizewe", IDC_SIZEWE},   {L"sizens", IDC_SIZENS},     {L"sizeall", IDC_SIZEALL},
    {L"no", IDC_NO},           {L"hand", IDC_HAND},         {L"help", IDC_HELP},
};

// A library being built names no file outside itself: its budget refuses the reference and
// says why the library is refused.
bool FileRefused(const wchar_t* path) {
    SResourceBudget* budget = SResourceBudget::Current();
    if (!budget) return false;
    budget->RefuseFileReference(path);
    return true;
}

}  // namespace

// The newest manager becomes the singleton; the destructor clears the pointer just when it still
// refers to this one.
SResProviderMgr::SResProviderMgr() : providers_(10) { gResProviderMgr = this; }

SResProviderMgr::~SResProviderMgr() {
    RemoveAll();
    if (gResProviderMgr == this) gResProviderMgr = nullptr;
}

SResProviderMgr* SResProviderMgr::GetSingletonPtr() { return gResProviderMgr; }

// The reference is taken after the list accepts the provider, so a failed insert leaves the count
// alone. With a uidef name the definition is built from this provider and made current, and the
// local reference is released last because MakeCurrent needs the definition alive. The lock stays
// held throughout; being recursive, it lets the build load resources through this manager on the
// same thread.
void SResProviderMgr::AddResProvider(IResProvider* provider, const wchar_t* uidef) {
    if (!provider) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!providers_.AddTail(provider)) return;
    provider->AddRef();
    if (!uidef) return;
    SUiDef* definitions = SUiDef::GetSingletonPtr();
    if (!definitions) return;
    SUiDefInfo* definition = definitions->BuildAndPushPools(provider, uidef);
    if (!definition) return;
    definitions->MakeCurrent(definition);
    definition->Release();
}

void SResProviderMgr::RemoveResProvider(IResProvider* provider) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Searches from the newest entry and removes one, so a provider added twice needs two
    // removals. The loop must end here, as the node is gone.
    for (auto* node = providers_.GetTailNode(); node; node = SLinkedList<IResProvider*>::Prev(node)) {
        if (node->data_ != provider) continue;
        providers_.RemoveAt(node);
        provider->Release();
        return;
    }
}

void SResProviderMgr::RemoveAll() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    while (!providers_.IsEmpty()) providers_.RemoveTail()->Release();
    // The cache owns its cursors. Shared system cursors are not put in it, so they are not
    // destroyed here.
    for (auto* node = cursors_.FirstNode(); node; node = cursors_.NextNode(node)) DestroyCursor(node->value_);
    cursors_.RemoveAll();
}

int SResProviderMgr::GetProviderCount() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return providers_.GetCount();
}

// Expects lock_ to be held. Starting at the tail lets a later provider override an earlier one for
// the same type and name. The result is borrowed, with no reference added.
IResProvider* SResProviderMgr::MatchLocked(const wchar_t* type, const wchar_t* name) {
    if (!type) return nullptr;
    for (auto* node = providers_.GetTailNode(); node; node = SLinkedList<IResProvider*>::Prev(node)) {
        if (node->data_->HasResource(type, name)) return node->data_;
    }
    return nullptr;
}

IResProvider* SResProviderMgr::GetMatchResProvider(const wchar_t* type, const wchar_t* name) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return MatchLocked(type, name);
}

BOOL SResProviderMgr::IsFileType(const wchar_t* type) { return type && _wcsicmp(type, L"file") == 0; }

size_t SResProviderMgr::GetRawBufferSize(const wchar_t* type, const wchar_t* name) {
    // File access needs no provider, so it is settled before the lock is taken.
    if (IsFileType(type)) return FileRefused(name) ? 0 : GetFileResourceSize(name);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    IResProvider* provider = MatchLocked(type, name);
    return provider ? provider->GetRawBufferSize(type, name) : 0;
}

BOOL SResProviderMgr::GetRawBuffer(const wchar_t* type, const wchar_t* name, void* buffer, size_t size) {
    if (IsFileType(type)) return !FileRefused(name) && ReadFileResource(name, buffer, size);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    IResProvider* provider = MatchLocked(type, name);
    return provider ? provider->GetRawBuffer(type, name, buffer, size) : FALSE;
}

IBitmap* SResProviderMgr::LoadImage(const wchar_t* type, const wchar_t* name) {
    if (!type) return nullptr;
    if (IsFileType(type)) return FileRefused(name) ? nullptr : LoadImageFromFile(name);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    IResProvider* provider = MatchLocked(type, name);
    return provider ? provider->LoadImage(type, name) : nullptr;
}

// The reference must split into exactly two parts, type and name; anything else gives null.
IBitmap* SResProviderMgr::LoadImageRef(const wchar_t* ref) {
    SDynArray<TStringT<wchar_t>> parts;
    if (!ref || SplitResourceRef(ref, parts) != 2) return nullptr;
    return LoadImage(parts[0], parts[1]);
}

HICON SResProviderMgr::LoadIcon(const wchar_t* name, int width, int height, BOOL fromFile) {
    if (fromFile) return LoadIconFile(name, width, height);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    IResProvider* provider = MatchLocked(L"ICON", name);
    return provider ? provider->LoadIcon(name, width, height) : nullptr;
}

HICON SResProviderMgr::LoadIconRef(const wchar_t* ref) {
    SDynArray<TStringT<wchar_t>> parts;
    int count = ref ? SplitResourceRef(ref, parts) : 0;
    if (count == 0) return nullptr;
    // The optional second part is a decimal size used for both sides, so "32" asks for 32 x 32.
    // Without it, or when it is not a number, the size is 0 and the loader receives 0 x 0. More
    // than two parts also give 0.
    int size = count == 2 ? static_cast<int>(std::wcstol(parts[1], nullptr, 10)) : 0;
    return LoadIcon(parts[0], size, size, FALSE);
}

LPCWSTR SResProviderMgr::FindSysCursor(const wchar_t* name) {
    if (!name) return nullptr;
    for (const SysCursor& cursor : kSysCursors) {
        if (_wcsicmp(name, cursor.name) == 0) return cursor.id;
    }
    return nullptr;
}

// Integer ids go straight to the system, and system names such as "hand" come before any provider,
// so a resource of that name cannot replace them. Other names are cached after the first load, and
// callers share the handle, which they must not destroy. A failed load is not cached, so the next
// call tries again.
HCURSOR SResProviderMgr::LoadCursor(const wchar_t* name, BOOL fromFile) {
    if (IS_INTRESOURCE(name)) return ::LoadCursorW(nullptr, name);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (LPCWSTR id = FindSysCursor(name)) return ::LoadCursorW(nullptr, id);
    TStringT<wchar_t> key(name);
    if (auto* cached = cursors_.Lookup(key)) return cached->value_;
    HCURSOR cursor = nullptr;
    if (fromFile) {
        cursor = LoadCursorFile(name);
    } else if (IResProvider* provider = MatchLocked(L"CURSOR", name)) {
        cursor = provider->LoadCursor(name);
    }
    if (cursor) cursors_.ValueAt(key) = cursor;
    return cursor;
}

}  // namespace LOOM
