// The user-interface framework as the program sets it up: the image decoders and the render
// factory, the application object with the program's extra controls, the system resources when
// their library is present, the program's own resources with its UI definition, and the
// translator.
#pragma once

#include <windows.h>

namespace LOOM {
class SApplication;
struct IImgDecoderFactory;
struct IRenderFactory;
struct IResProvider;
struct ITranslatorMgr;
}  // namespace LOOM

class UiFramework {
 public:
  UiFramework() = default;
  ~UiFramework() { stop(); }
  UiFramework(const UiFramework&) = delete;
  UiFramework& operator=(const UiFramework&) = delete;

  // False when nothing can be drawn (no render factory); everything else is optional.
  bool start(HINSTANCE instance);
  // Deletes the application object and releases the rest; nothing when not started.
  void stop();

  LOOM::SApplication* app() const { return app_; }

 private:
  LOOM::IImgDecoderFactory* decoders_ = nullptr;
  LOOM::IRenderFactory* renderFactory_ = nullptr;
  LOOM::SApplication* app_ = nullptr;
  LOOM::IResProvider* resources_ = nullptr;
  LOOM::ITranslatorMgr* translator_ = nullptr;
};
