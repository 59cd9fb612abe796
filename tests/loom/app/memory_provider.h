// Resources held in memory by type and name (matched without regard to case), as a library's
// are once it is read; its images decode through the shared loaders, as a module's do. Shared
// by the framework's tests and the resource library fuzzer.
#pragma once

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>

#include "IResProvider.h"
#include "ResourceLoaders.h"

namespace loom_test {

class MemoryProvider : public LOOM::TObjRefImpl<LOOM::IResProvider> {
public:
    // A second resource whose type and name differ only in case replaces the first one, because
    // both give the same key.
    void Add(const std::wstring& type, const std::wstring& name, std::string bytes) {
        resources_[Key(type.c_str(), name.c_str())] = std::move(bytes);
    }
    BOOL Init(WPARAM, LPARAM) override { return TRUE; }
    BOOL HasResource(const wchar_t* type, const wchar_t* name) override { return Find(type, name) != nullptr; }
    HICON LoadIcon(const wchar_t*, int, int) override { return nullptr; }
    HBITMAP LoadBitmap(const wchar_t*) override { return nullptr; }
    HCURSOR LoadCursor(const wchar_t*) override { return nullptr; }
    LOOM::IBitmap* LoadImage(const wchar_t* type, const wchar_t* name) override {
        const std::string* bytes = Find(type, name);
        // An entry with no bytes still counts as found and goes to the loader with size 0; only a
        // missing entry gives null here.
        return bytes ? LOOM::LoadImageFromMemory(bytes->data(), bytes->size()) : nullptr;
    }
    LOOM::IImgX* LoadImgX(const wchar_t* type, const wchar_t* name) override {
        const std::string* bytes = Find(type, name);
        return bytes ? LOOM::LoadImgXFromMemory(bytes->data(), bytes->size()) : nullptr;
    }
    // Zero means either missing or empty; HasResource tells the two apart.
    size_t GetRawBufferSize(const wchar_t* type, const wchar_t* name) override {
        const std::string* bytes = Find(type, name);
        return bytes ? bytes->size() : 0;
    }
    BOOL GetRawBuffer(const wchar_t* type, const wchar_t* name, void* buffer, size_t size) override {
        const std::string* bytes = Find(type, name);
        // The buffer may be larger than the resource, and the bytes past its end are left as they
        // were. When it is too small nothing is copied, not even a part.
        if (!bytes || bytes->size() > size) return FALSE;
        std::copy(bytes->begin(), bytes->end(), static_cast<char*>(buffer));
        return TRUE;
    }

private:
    // Type and name are joined by a colon and upper-cased, so img and Logo give IMG:LOGO. A null
    // pointer counts as an empty string.
    static std::wstring Key(const wchar_t* type, const wchar_t* name) {
        std::wstring key = std::wstring(type ? type : L"") + L":" + (name ? name : L"");
        for (wchar_t& c : key) c = static_cast<wchar_t>(std::towupper(c));
        return key;
    }
    // The pointer leads into the map, so it stays good while other entries are added, but not once
    // its own entry is replaced.
    const std::string* Find(const wchar_t* type, const wchar_t* name) const {
        auto found = resources_.find(Key(type, name));
        return found == resources_.end() ? nullptr : &found->second;
    }
    std::map<std::wstring, std::string> resources_;
};

}  // namespace loom_test
