// The lines the application logs while one of these lives; the sink from before comes back
// when it goes.
#pragma once

#include <initializer_list>
#include <string>

#include "SApplication.h"
#include "SLog.h"
#include "SRefPtr.h"
#include "app/app_fixture.h"

namespace menu_test {

class LoggedLines {
public:
    LoggedLines() : before_(LOOM::SApplication::GetSingletonPtr()->GetLogManager()) {
        LOOM::SApplication::GetSingletonPtr()->SetLogManager(sink_);
    }
    ~LoggedLines() { LOOM::SApplication::GetSingletonPtr()->SetLogManager(before_); }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    // The lines at `level` that hold every one of `parts`.
    int Count(int level, std::initializer_list<std::string> parts) const {
        int count = 0;
        for (const app_test::LogLine& line : sink_->lines) {
            bool all = line.level == level;
            for (const std::string& part : parts) all = all && line.text.find(part) != std::string::npos;
            count += all;
        }
        return count;
    }

private:
    LOOM::SRefPtr<LOOM::ILogSink> before_;
    LOOM::SRefPtr<app_test::RecordingSink> sink_ = LOOM::MakeRef<app_test::RecordingSink>();
};

}  // namespace menu_test
