// The registered resource providers, searched from the newest; the type "file" names a path
// and asks no provider. Cursors loaded from providers are cached by name.
#pragma once

#include <windows.h>

#include <mutex>

#include "IResProvider.h"
#include "SHashMap.h"
#include "SLinkedList.h"
#include "TStringT.h"

namespace LOOM {

class SResProviderMgr {
public:
    SResProviderMgr();
    virtual ~SResProviderMgr();

    SResProviderMgr(const SResProviderMgr&) = delete;
    SResProviderMgr& operator=(const SResProviderMgr&) = delete;

    // The application's manager; null while no application exists.
    static SResProviderMgr* GetSingletonPtr();

    // Adds the provider with a reference; with a UI-definition reference ("uidef:xml_init")
    // builds that definition from the provider, pushes its pools and makes it current.
    void AddResProvider(IResProvider* provider, const wchar_t* uidef = nullptr);
    void RemoveResProvider(IResProvider* provider);
    void RemoveAll();
    // The newest provider that has the resource (no reference added); null when none.
    IResProvider* GetMatchResProvider(const wchar_t* type, const wchar_t* name);

    static BOOL IsFileType(const wchar_t* type);
    size_t GetRawBufferSize(const wchar_t* type, const wchar_t* name);
    BOOL GetRawBuffer(const wchar_t* type, const wchar_t* name, void* buffer, size_t size);
    IBitmap* LoadImage(const wchar_t* type, const wchar_t* name);
    // "type:name"; null without a colon.
    IBitmap* LoadImageRef(const wchar_t* ref);
    HICON LoadIcon(const wchar_t* name, int width, int height, BOOL fromFile = FALSE);
    // "name:size" (size 0, the icon's own, without a colon).
    HICON LoadIconRef(const wchar_t* ref);
    // A name, or a system cursor id below 0x10000 in the name's place.
    HCURSOR LoadCursor(const wchar_t* name, BOOL fromFile = FALSE);
    // The system cursor id of a name ("arrow", "hand", ...); null when it is none.
    static LPCWSTR FindSysCursor(const wchar_t* name);

    int GetProviderCount();

private:
    IResProvider* MatchLocked(const wchar_t* type, const wchar_t* name);

    SLinkedList<IResProvider*> providers_;
    SHashMap<TStringT<wchar_t>, HCURSOR> cursors_;
    std::recursive_mutex lock_;
};

}  // namespace LOOM
