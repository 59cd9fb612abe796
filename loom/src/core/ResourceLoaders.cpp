#include "ResourceLoaders.h"

#include <cstdint>
#include <new>
#include <vector>

#include "IImgDecoder.h"
#include "ImageHeader.h"
#include "IRender.h"
#include "SApplication.h"
#include "SLog.h"
#include "SRefPtr.h"
#include "SResProviderFiles.h"
#include "SResProviderPE.h"
#include "SResourceBudget.h"
#include "handles/scoped_handle.h"

namespace LOOM {

namespace {

IRenderFactory* RenderFactory() {
    SApplication* app = SApplication::GetSingletonPtr();
    return app ? app->GetRenderFactory() : nullptr;
}

IBitmap* NewBitmap() {
    IRenderFactory* factory = RenderFactory();
    IBitmap* bitmap = nullptr;
    if (!factory || !factory->CreateBitmap(&bitmap)) return nullptr;
    return bitmap;
}

// An empty bitmap is no image: a decoder that found no frame must not pass for one.
IBitmap* KeepDecoded(IBitmap* bitmap, HRESULT result) {
    if (FAILED(result) || bitmap->Width() == 0 || bitmap->Height() == 0) {
        bitmap->Release();
        return nullptr;
    }
    return bitmap;
}

IImgX* NewImgX() {
    IRenderFactory* factory = RenderFactory();
    IImgDecoderFactory* decoders = factory ? factory->GetImgDecoderFactory() : nullptr;
    IImgX* image = nullptr;
    if (!decoders || !decoders->CreateImgX(&image)) return nullptr;
    return image;
}

// Whether the image's bytes may be decoded under the budget being charged, if any: its size is
// read from its header first, so that nothing is allocated for an image that cannot fit. The
// decoder charges each frame as it makes it.
bool FitsBudget(const void* data, size_t size) {
    SResourceBudget* budget = SResourceBudget::Current();
    if (!budget) return true;
    ImageHeader header;
    if (!ReadImageHeader(data, size, &header)) {
        LOOM_LOG(kLogWarning, "LOOM::LoadImageFromMemory", "image of %zu bytes left out: its size cannot be read from its header",
                 size);
        return false;
    }
    return budget->CheckImage(header.width, header.height, header.frames);
}

// A file's bytes, read whole so that a budget sees its header before the decoder sees the file;
// empty when it cannot be read or is larger than any image the budget allows.
std::vector<BYTE> ReadImageFile(const wchar_t* path) {
    std::vector<BYTE> bytes;
    const size_t size = GetFileResourceSize(path);
    if (size == 0 || size > SResourceBudget::kMostImageBytes) {
        LOOM_LOG(kLogWarning, "LOOM::LoadImageFromFile", "image file left out: it is empty, missing or of %zu bytes", size);
        return bytes;
    }
    bytes.resize(size);
    if (!ReadFileResource(path, bytes.data(), size)) {
        LOOM_LOG(kLogWarning, "LOOM::LoadImageFromFile", "image file left out: it could not be read (error %lu)",
                 static_cast<unsigned long>(GetLastError()));
        bytes.clear();
    }
    return bytes;
}

IImgX* KeepFrames(IImgX* image, int frames) {
    if (frames == 0) {
        image->Release();
        return nullptr;
    }
    return image;
}

}  // namespace

BOOL CreateResProviderOfType(int type, IResProvider** out) {
    if (!out) return FALSE;
    *out = nullptr;
    switch (type) {
        case kResProviderModule: return CreateRefInto<SResProviderPE>(out);
        case kResProviderFiles: return CreateRefInto<SResProviderFiles>(out);
        default: return FALSE;
    }
}

BOOL ReadFileResource(const wchar_t* path, void* buffer, size_t size) {
    // Nothing is copied into a buffer the file does not fit.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path && GetFileAttributesExW(path, GetFileExInfoStandard, &data) &&
        ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return FALSE;
    BOOL complete = TRUE;
    size_t done = 0;
    while (done < size) {
        DWORD chunk = size - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size - done);
        DWORD got = 0;
        if (!ReadFile(file.get(), static_cast<BYTE*>(buffer) + done, chunk, &got, nullptr)) {
            complete = FALSE;
            break;
        }
        if (got == 0) break;
        done += got;
    }
    // A byte beyond the buffer means the file grew since it was measured.
    BYTE extra = 0;
    DWORD got = 0;
    if (complete && ReadFile(file.get(), &extra, 1, &got, nullptr) && got == 1) {
        file.reset();
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return complete && done == size;
}

size_t GetFileResourceSize(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    return data.nFileSizeLow;
}

HBITMAP LoadBitmapFile(const wchar_t* path) {
    return static_cast<HBITMAP>(LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
}

HCURSOR LoadCursorFile(const wchar_t* path) {
    return static_cast<HCURSOR>(LoadImageW(nullptr, path, IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
}

HICON LoadIconFile(const wchar_t* path, int width, int height) {
    return static_cast<HICON>(LoadImageW(nullptr, path, IMAGE_ICON, width, height, LR_LOADFROMFILE));
}

IBitmap* LoadImageFromFile(const wchar_t* path) {
    if (SResourceBudget::Current()) {
        const std::vector<BYTE> bytes = ReadImageFile(path);
        return bytes.empty() ? nullptr : LoadImageFromMemory(bytes.data(), bytes.size());
    }
    IBitmap* bitmap = NewBitmap();
    return bitmap ? KeepDecoded(bitmap, bitmap->LoadFromFile(path)) : nullptr;
}

IBitmap* LoadImageFromMemory(const void* data, size_t size) {
    if (!FitsBudget(data, size)) return nullptr;
    IBitmap* bitmap = NewBitmap();
    return bitmap ? KeepDecoded(bitmap, bitmap->LoadFromMemory(static_cast<const BYTE*>(data), size)) : nullptr;
}

IImgX* LoadImgXFromFile(const wchar_t* path) {
    if (SResourceBudget::Current()) {
        const std::vector<BYTE> bytes = ReadImageFile(path);
        return bytes.empty() ? nullptr : LoadImgXFromMemory(bytes.data(), bytes.size());
    }
    IImgX* image = NewImgX();
    return image ? KeepFrames(image, image->LoadFromFileW(path)) : nullptr;
}

IImgX* LoadImgXFromMemory(const void* data, size_t size) {
    if (!FitsBudget(data, size)) return nullptr;
    IImgX* image = NewImgX();
    return image ? KeepFrames(image, image->LoadFromMemory(const_cast<void*>(data), size)) : nullptr;
}

}  // namespace LOOM
