/*
 * Serves resources from a folder whose uires.idx file maps a type and name to a relative path.
 * Init reads that XML index into a hash map and records the folder. The loading methods then turn
 * type and name into a path through GetFilePath and hand it to a file loader, taking an empty path
 * as not found. Init has to succeed before lookups can find anything.
 */
#include "SResProviderFiles.h"

#include <cwctype>
#include <cwchar>

#include "ResourceLoaders.h"
#include "SXml.h"

namespace LOOM {

namespace {

// The path of a file under the folder: separators of either kind are ours.
TStringT<wchar_t> JoinPath(const TStringT<wchar_t>& folder, const TStringT<wchar_t>& relative) {
    TStringT<wchar_t> path = folder + L"/" + relative;
    path.Replace(L"\\", L"/");
    return path;
}

}  // namespace

// Type and name sit in two fixed fields of one array, lower-cased so lookups ignore case. The
// whole array is zeroed first because equality compares every character, including those past the
// terminators. Null or overlong input returns FALSE and leaves the key blank.
BOOL SResProviderFiles::ResKey::Set(const wchar_t* type, const wchar_t* name) {
    std::wmemset(text, 0, kTypeChars + kNameChars);
    if (!type || !name) return FALSE;
    size_t typeLength = std::wcslen(type);
    size_t nameLength = std::wcslen(name);
    if (typeLength > kTypeChars - 2 || nameLength > kNameChars - 2) return FALSE;
    for (size_t i = 0; i < typeLength; ++i) text[i] = static_cast<wchar_t>(std::towlower(type[i]));
    for (size_t i = 0; i < nameLength; ++i) text[kTypeChars + i] = static_cast<wchar_t>(std::towlower(name[i]));
    return TRUE;
}

bool SResProviderFiles::ResKey::operator==(const ResKey& other) const {
    return std::wmemcmp(text, other.text, kTypeChars + kNameChars) == 0;
}

// Hashes both fields up to their terminators as one run, so type "ab" gives 97 * 33 + 98 = 3299
// before the name is added. "ab" with "c" and "a" with "bc" collide, and operator== tells them
// apart. It must use the same lower-cased text as equality does.
UINT SResProviderFiles::ResKeyTraits::Hash(const ResKey& key) {
    UINT h = 0;
    for (const wchar_t* c = key.text; *c; ++c) h = h * 33 + static_cast<UINT>(*c);
    for (const wchar_t* c = key.text + ResKey::kTypeChars; *c; ++c) h = h * 33 + static_cast<UINT>(*c);
    return h;
}

// wParam carries the folder path as a wide string pointer. The old index is dropped first, so any
// failure leaves the provider with no resources.
BOOL SResProviderFiles::Init(WPARAM wParam, LPARAM) {
    const auto* folder = reinterpret_cast<const wchar_t*>(wParam);
    index_.RemoveAll();
    if (!folder) return FALSE;
    TStringT<wchar_t> indexPath = JoinPath(folder, L"uires.idx");
    size_t size = GetFileResourceSize(indexPath);
    if (size == 0) return FALSE;
    TStringT<char> bytes;
    char* buffer = bytes.GetBufferOfLength(static_cast<int>(size));
    if (!buffer || !ReadFileResource(indexPath, buffer, size)) return FALSE;
    SXmlDoc doc;
    if (!doc.LoadBuffer(buffer, size)) return FALSE;
    pugi::xml_node resource = XmlChild(doc, L"resource");
    if (!resource) return FALSE;
    for (pugi::xml_node type = resource.first_child(); type; type = type.next_sibling()) {
        // Each element under the root names a type by its tag; comments and other nodes are passed
        // over.
        if (type.type() != pugi::node_element) continue;
        TStringT<wchar_t> typeName = XmlName(type);
        for (pugi::xml_node file = XmlChild(type, L"file"); file; file = XmlNextSibling(file, L"file")) {
            ResKey key;
            // Types and names too long for the key are left out rather than cut to another name.
            if (!key.Set(typeName, XmlValue(XmlAttribute(file, L"name")))) continue;
            // A repeated type and name replaces the earlier path.
            index_.ValueAt(key) = XmlValue(XmlAttribute(file, L"path"));
        }
    }
    wchar_t full[1024];
    DWORD length = GetFullPathNameW(folder, 1024, full, nullptr);
    folder_ = (length > 0 && length < 1024) ? TStringT<wchar_t>(full) : TStringT<wchar_t>(folder);
    folder_.Replace(L"\\", L"/");
    while (folder_.GetLength() > 1 && folder_.Right(1) == L"/") folder_ = folder_.Left(folder_.GetLength() - 1);
    return TRUE;
}

// Empty when the key is invalid or not in the index.
TStringT<wchar_t> SResProviderFiles::GetFilePath(const wchar_t* type, const wchar_t* name) const {
    ResKey key;
    if (!key.Set(type, name)) return TStringT<wchar_t>();
    auto* node = index_.Lookup(key);
    return node ? JoinPath(folder_, node->value_) : TStringT<wchar_t>();
}

// Answers from the index alone, without checking that the file exists on disk.
BOOL SResProviderFiles::HasResource(const wchar_t* type, const wchar_t* name) {
    ResKey key;
    return key.Set(type, name) && index_.Lookup(key) != nullptr;
}

size_t SResProviderFiles::GetRawBufferSize(const wchar_t* type, const wchar_t* name) {
    TStringT<wchar_t> path = GetFilePath(type, name);
    return path.IsEmpty() ? 0 : GetFileResourceSize(path);
}

BOOL SResProviderFiles::GetRawBuffer(const wchar_t* type, const wchar_t* name, void* buffer, size_t size) {
    TStringT<wchar_t> path = GetFilePath(type, name);
    return path.IsEmpty() ? FALSE : ReadFileResource(path, buffer, size);
}

HBITMAP SResProviderFiles::LoadBitmap(const wchar_t* name) {
    TStringT<wchar_t> path = GetFilePath(L"BITMAP", name);
    return path.IsEmpty() ? nullptr : LoadBitmapFile(path);
}

HCURSOR SResProviderFiles::LoadCursor(const wchar_t* name) {
    TStringT<wchar_t> path = GetFilePath(L"CURSOR", name);
    return path.IsEmpty() ? nullptr : LoadCursorFile(path);
}

HICON SResProviderFiles::LoadIcon(const wchar_t* name, int width, int height) {
    TStringT<wchar_t> path = GetFilePath(L"ICON", name);
    return path.IsEmpty() ? nullptr : LoadIconFile(path, width, height);
}

IBitmap* SResProviderFiles::LoadImage(const wchar_t* type, const wchar_t* name) {
    TStringT<wchar_t> path = GetFilePath(type, name);
    return path.IsEmpty() ? nullptr : LoadImageFromFile(path);
}

IImgX* SResProviderFiles::LoadImgX(const wchar_t* type, const wchar_t* name) {
    TStringT<wchar_t> path = GetFilePath(type, name);
    return path.IsEmpty() ? nullptr : LoadImgXFromFile(path);
}

}  // namespace LOOM
