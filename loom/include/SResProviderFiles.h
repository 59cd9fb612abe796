// A folder of loose resource files, indexed by its "uires.idx".
#pragma once

#include "IResProvider.h"
#include "SHashMap.h"
#include "TStringT.h"

namespace LOOM {

class SResProviderFiles : public TObjRefImpl<IResProvider> {
public:
    // Type and name, lower-cased, in one zero-filled record.
    struct ResKey {
        static constexpr int kTypeChars = 31;
        static constexpr int kNameChars = 101;
        wchar_t text[kTypeChars + kNameChars];

        // FALSE when the type or the name does not fit (29 and 99 characters).
        BOOL Set(const wchar_t* type, const wchar_t* name);
        bool operator==(const ResKey& other) const;
    };
    struct ResKeyTraits {
        static UINT Hash(const ResKey& key);
        static bool Equal(const ResKey& a, const ResKey& b) { return a == b; }
    };

    SResProviderFiles() = default;

    // wParam: the folder path (const wchar_t*). FALSE when the index cannot be read or has
    // no "resource" element.
    BOOL Init(WPARAM wParam, LPARAM lParam) override;
    BOOL HasResource(const wchar_t* type, const wchar_t* name) override;
    HICON LoadIcon(const wchar_t* name, int width, int height) override;
    HBITMAP LoadBitmap(const wchar_t* name) override;
    HCURSOR LoadCursor(const wchar_t* name) override;
    IBitmap* LoadImage(const wchar_t* type, const wchar_t* name) override;
    IImgX* LoadImgX(const wchar_t* type, const wchar_t* name) override;
    size_t GetRawBufferSize(const wchar_t* type, const wchar_t* name) override;
    BOOL GetRawBuffer(const wchar_t* type, const wchar_t* name, void* buffer, size_t size) override;

    const TStringT<wchar_t>& GetFolder() const { return folder_; }

private:
    // The full path of an indexed resource; empty when it is not indexed.
    TStringT<wchar_t> GetFilePath(const wchar_t* type, const wchar_t* name) const;

    TStringT<wchar_t> folder_;
    SHashMap<ResKey, TStringT<wchar_t>, ResKeyTraits> index_;
};

}  // namespace LOOM
