// Where the channel objects (reliable and error-correcting connections, the
// stream manager) send their log lines: the owner's callback, one formatted
// line (cut at 1024 bytes) at a time, nothing when the owner set none.
//
// Thread: runs on the caller's thread; no lock.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace kiv {

using CallbackLog = std::function<void(const std::string&)>;

void logToCallback(const CallbackLog& callback, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vlogToCallback(const CallbackLog& callback, const char* format, va_list args);

}  // namespace kiv
