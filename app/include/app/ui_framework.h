// The user-interface framework as the program sets it up: the image decoders and the render
// factory, the application object with the program's extra controls, the system resources when
// their library is present in a folder of the program's own, the program's own resources with
// its UI definition, and the translator.
#pragma once

#include <windows.h>

#include <memory>

#include "SRefPtr.h"

namespace LOOM {
class SApplication;
struct IImgDecoderFactory;
struct IRenderFactory;
struct IResProvider;
struct ITranslatorMgr;
}  // namespace LOOM

class UiFramework {
 public:
  UiFramework();
  ~UiFramework();
  UiFramework(const UiFramework&) = delete;
  UiFramework& operator=(const UiFramework&) = delete;

  // False when nothing can be drawn (no render factory); everything else is optional. The
  // system resource library beside the program is read only when `programFolderIsOwn`: from a
  // folder others may change no file is taken, and the system's message boxes are used.
  bool start(HINSTANCE instance, bool programFolderIsOwn);
  // Deletes the application object and releases the rest; nothing when not started.
  void stop();

  LOOM::SApplication* app() const { return app_.get(); }

 private:
  void loadSystemResources(bool programFolderIsOwn);

  // Declared in the order they are made: the application object goes first, the decoders last.
  LOOM::SRefPtr<LOOM::IImgDecoderFactory> decoders_;
  LOOM::SRefPtr<LOOM::IRenderFactory> renderFactory_;
  LOOM::SRefPtr<LOOM::IResProvider> resources_;
  LOOM::SRefPtr<LOOM::ITranslatorMgr> translator_;
  std::unique_ptr<LOOM::SApplication> app_;
};
