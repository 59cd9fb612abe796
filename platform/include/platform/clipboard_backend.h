// Internal to the platform layer: the seam through which a display shares the clipboard with
// other programs. Without a backend the clipboard lives in this process only.
#ifndef HARLUNE_PLATFORM_CLIPBOARD_BACKEND_H
#define HARLUNE_PLATFORM_CLIPBOARD_BACKEND_H

#include <string>

namespace platform {
namespace user {

class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  // The program's clipboard now holds this text (UTF-8); empty means no text. Other
  // programs get it from the display from now on.
  virtual void publish(const std::string& utf8) = 0;
  // The text another program holds on the display's clipboard. False when this program
  // holds the clipboard, when nobody does or when the owner does not answer in time.
  virtual bool fetch(std::string* utf8) = 0;
};

// Installs the backend (null: in-process only). The caller keeps it alive while installed.
void setClipboardBackend(ClipboardBackend* backend);

}  // namespace user
}  // namespace platform

#endif
