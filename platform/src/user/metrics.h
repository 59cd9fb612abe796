// The fixed metrics of the headless screen (pixels at 96 dpi), shared by GetSystemMetrics,
// AdjustWindowRectEx and the default non-client handling.
#ifndef HARLUNE_PLATFORM_USER_METRICS_H
#define HARLUNE_PLATFORM_USER_METRICS_H

#include <windows.h>

namespace platform {
namespace user {

constexpr int kBorder = 1;
constexpr int kDialogFrame = 3;
constexpr int kSizeFrame = 4;
constexpr int kEdge = 2;
constexpr int kCaption = 23;
constexpr int kSmallCaption = 17;
constexpr int kMenuBar = 20;
constexpr int kMinTrackX = 136;
constexpr int kMinTrackY = 39;
constexpr int kMinimizedX = 160;
constexpr int kMinimizedY = 28;
constexpr int kMinimizedPos = -32000;
constexpr int kDoubleClickArea = 4;
constexpr int kDragArea = 4;
constexpr UINT kDoubleClickTime = 500;

// The non-client thickness on each side for a style (positive numbers).
RECT frameInsets(DWORD style, DWORD exStyle, bool menu);

}  // namespace user
}  // namespace platform

#endif
