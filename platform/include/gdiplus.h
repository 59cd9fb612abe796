// GDI+ flat face for image decoding: bitmaps from files or memory (PNG, animated PNG, JPEG,
// BMP, GIF), their time frames and frame delays, pixel locking, a graphics context that
// clears and draws images, and saving through the PNG and BMP encoders.
//
// Decoded images keep their frames composited to full size. The flat functions live in
// Gdiplus::DllExports, as GDI+ keeps them.
#ifndef HARLUNE_GDIPLUS_H
#define HARLUNE_GDIPLUS_H

#include <windows.h>
#include <objidl.h>

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};
typedef Status GpStatus;

typedef DWORD ARGB;
typedef INT PixelFormat;
typedef ULONG PROPID;

#define PixelFormat32bppARGB 0x0026200A
#define PixelFormat32bppPARGB 0x000E200B

enum ImageLockMode {
    ImageLockModeRead = 0x0001,
    ImageLockModeWrite = 0x0002,
    ImageLockModeUserInputBuf = 0x0004,
};

#define PropertyTagFrameDelay 0x5100
#define PropertyTagLoopCount 0x5101
#define PropertyTagTypeShort 3
#define PropertyTagTypeLong 4

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
    void* NotificationHook;
    void* NotificationUnhook;
};

struct GpRect {
    INT X;
    INT Y;
    INT Width;
    INT Height;
};
typedef GpRect Rect;

struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    ::Gdiplus::PixelFormat PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

struct PropertyItem {
    PROPID id;
    ULONG length;
    WORD type;
    void* value;
};

struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

struct EncoderParameters;

class GpImage {
public:
    virtual ~GpImage() = default;

protected:
    GpImage() = default;
};
class GpBitmap : public GpImage {
protected:
    GpBitmap() = default;
};
class GpGraphics;

// {6AEDBD6D-3FB5-418A-83A6-7F45229DC872}
extern const GUID FrameDimensionTime;
extern const GUID ImageFormatBMP;
extern const GUID ImageFormatJPEG;
extern const GUID ImageFormatPNG;
extern const GUID ImageFormatGIF;

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

namespace DllExports {

Status GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap);
// Decodes the stream from its current position to its end; the stream is not kept.
Status GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
// A bitmap over the caller's pixels (scan0 non-null, kept by the caller) or over pixels of
// its own (scan0 null). Formats: 32bppARGB and 32bppPARGB.
Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                 GpBitmap** bitmap);
Status GdipDisposeImage(GpImage* image);

Status GdipGetImageWidth(GpImage* image, UINT* width);
Status GdipGetImageHeight(GpImage* image, UINT* height);
Status GdipGetImageRawFormat(GpImage* image, GUID* format);
Status GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count);
Status GdipImageGetFrameCount(GpImage* image, const GUID* dimensionID, UINT* count);
Status GdipImageSelectActiveFrame(GpImage* image, const GUID* dimensionID, UINT frameIndex);
// Animated images have PropertyTagFrameDelay (LONGs, hundredths of a second) and
// PropertyTagLoopCount (a SHORT, 0 for endless).
Status GdipGetPropertyItemSize(GpImage* image, PROPID propId, UINT* size);
Status GdipGetPropertyItem(GpImage* image, PROPID propId, UINT propSize, PropertyItem* buffer);

Status GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format,
                          BitmapData* lockedBitmapData);
Status GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* lockedBitmapData);

Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
Status GdipGraphicsClear(GpGraphics* graphics, ARGB color);
// Draws the image's active frame, source over, scaled to the rectangle.
Status GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height);
Status GdipDeleteGraphics(GpGraphics* graphics);

Status GdipGetImageEncodersSize(UINT* numEncoders, UINT* size);
Status GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);
Status GdipSaveImageToFile(GpImage* image, const WCHAR* filename, const CLSID* clsidEncoder,
                           const EncoderParameters* encoderParams);

}  // namespace DllExports
}  // namespace Gdiplus

#endif
