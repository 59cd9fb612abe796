// Where framework log lines go when an application installs a sink; without one they go to
// the debug output.
#pragma once

#include "IObjRef.h"

namespace LOOM {

struct ILogSink : public IObjRef {
    virtual bool IsEnabled(int loggerId, int level) = 0;
    virtual void Write(int loggerId, int level, const char* category, const char* text, const char* file, int line,
                       const char* function, const void* caller) = 0;
    virtual ~ILogSink() = default;
};

}  // namespace LOOM
