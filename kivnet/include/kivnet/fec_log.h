// Where the error-correcting channel's parts send their log lines: the
// owner's callback, one formatted line (cut at 1024 bytes) at a time.
//
// Thread: runs on the caller's thread; no lock.
#pragma once

#include <functional>
#include <string>

namespace btp {

using FecLogCallback = std::function<void(const std::string&)>;

// Nothing when the callback is empty.
void fecLog(const FecLogCallback& callback, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace btp
