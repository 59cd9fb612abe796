/*
 * Fills a frame animation from a resource, a memory block or a file. Each way takes the same path:
 * the image is decoded, MakeFrames turns its frames into render bitmaps, and SetFrames swaps them
 * in only when all of that worked. A failed load leaves the earlier frames in place.
 */
#include "control/ext/SSkinGif.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "../../imgdecoder-gdip/GdipDecode.h"
#include "../../imgdecoder-gdip/SImgDecoder_GDIP.h"
#include "SApplication.h"
#include "SLog.h"
#include "SplitString.h"

namespace LOOM {

namespace {

// The decoded frames as render bitmaps (premultiplied); empty when one cannot be made.
std::vector<SSkinAni::Frame> MakeFrames(GdipDecodedImage& image);

}  // namespace

HRESULT SSkinGif::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (!AttributeNameIs(name, L"src")) return SSkinAni::ApplyAttribute(name, value, loading);
    SDynArray<TStringT<wchar_t>> parts;
    int count = SplitResourceRef(value, parts);
    // Two parts are a type and a name; a single part is a name of type "gif".
    TStringT<wchar_t> type = count == 2 ? parts[0] : TStringT<wchar_t>(L"gif");
    TStringT<wchar_t> resource = count >= 1 ? parts[count == 2 ? 1 : 0] : TStringT<wchar_t>();
    SApplication* app = SApplication::GetSingletonPtr();
    size_t size = app && count >= 1 ? app->GetRawBufferSize(type, resource) : 0;
    std::vector<BYTE> bytes(size);
    // The size is also 0 without an application or a usable reference, so testing it first keeps a
    // null app from being called.
    if (size == 0 || !app->GetRawBuffer(type, resource, bytes.data(), size)) {
        LOOM_LOG(kLogWarning, "LOOM::SSkinGif::ApplyAttribute", "animation \"%S\" not found: the skin stays empty",
                 static_cast<const wchar_t*>(value));
    } else if (LoadFromMemory(bytes.data(), size) == 0) {
        LOOM_LOG(kLogWarning, "LOOM::SSkinGif::ApplyAttribute", "animation \"%S\" does not decode: the skin stays empty",
                 static_cast<const wchar_t*>(value));
    }
    // A failed load is only logged; the result is the same as after a good one.
    return S_FALSE;
}

int SSkinGif::LoadFromMemory(const void* data, size_t size) {
    GdiplusSession session;
    GdipDecodedImage image;
    if (!DecodeGdipMemory(data, size, image)) return 0;
    std::vector<Frame> frames = MakeFrames(image);
    if (frames.empty()) return 0;
    SetFrames(std::move(frames));
    return frameCount_;
}

int SSkinGif::LoadFromFile(const wchar_t* path) {
    GdiplusSession session;
    GdipDecodedImage image;
    if (!DecodeGdipFile(path, image)) return 0;
    std::vector<Frame> frames = MakeFrames(image);
    if (frames.empty()) return 0;
    SetFrames(std::move(frames));
    return frameCount_;
}

namespace {

std::vector<SSkinAni::Frame> MakeFrames(GdipDecodedImage& image) {
    SApplication* app = SApplication::GetSingletonPtr();
    IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
    std::vector<SSkinAni::Frame> frames(image.frames.size());
    for (size_t i = 0; i < frames.size() && factory; ++i) {
        GdipDecodedFrame& decoded = image.frames[i];
        // Works in place on the decoded pixels, four bytes each, so an image must go through here
        // only once.
        PremultiplyBgra(decoded.pixels.data(), decoded.pixels.size() / 4);
        IBitmap* bitmap = nullptr;
        if (!factory->CreateBitmap(&bitmap) || !bitmap) return {};
        // Attached before Create, so that the bitmap is released if Create fails.
        frames[i].bitmap.Attach(bitmap);
        if (FAILED(bitmap->Create(static_cast<int>(image.width), static_cast<int>(image.height),
                                  decoded.pixels.data()))) {
            // One failure drops the whole list, so an animation never has gaps.
            return {};
        }
        // Bounded so that the player's milliseconds cannot overflow.
        frames[i].delay = static_cast<int>(std::min<UINT>(decoded.delayCs, 1000000));
    }
    // Without a factory the loop did not run and the frames have no bitmaps; the empty list tells
    // the callers so.
    return factory ? frames : std::vector<SSkinAni::Frame>();
}

}  // namespace

}  // namespace LOOM
