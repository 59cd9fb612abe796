// One log line of the library's own objects: formatted into a 2048-byte
// buffer, beginning with the object's name in square brackets, and handed to
// the owner's callback, or to the debugger output when none is installed.
#pragma once

#include <functional>
#include <string>

namespace kiv {

using LogLineCallback = std::function<void(const std::string&)>;

void emitLogLine(const LogLineCallback& callback, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The callback an owner installs to discard an object's lines. An object given it (or none)
// knows that nobody reads its lines and does not make their text.
void discardLogLine(const std::string& line);
bool logLinesDiscarded(const LogLineCallback& callback);

}  // namespace kiv
