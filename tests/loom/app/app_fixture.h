// A fresh application object for each test: the GDI render factory with the GDI+-style image
// decoder, and a log sink that keeps every line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IImgDecoder.h"
#include "IRender.h"
#include "SApplication.h"

namespace app_test {

struct LogLine {
    int level;
    std::string category;
    std::string text;
    std::string function;
};

class RecordingSink : public LOOM::TObjRefImpl<LOOM::ILogSink> {
public:
    bool IsEnabled(int, int) override { return true; }
    void Write(int, int level, const char* category, const char* text, const char*, int, const char* function,
               const void*) override {
        lines.push_back({level, category, text, function});
    }
    std::vector<LogLine> lines;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        LOOM::IRenderFactory* factory = nullptr;
        ASSERT_TRUE(LOOM::CreateRenderFactoryGdi(&factory));
        LOOM::IImgDecoderFactory* decoders = nullptr;
        ASSERT_TRUE(LOOM::CreateImgDecoderFactoryGdip(&decoders));
        factory->SetImgDecoderFactory(decoders);
        decoders->Release();
        app_ = new LOOM::SApplication(factory, GetModuleHandleW(nullptr));
        factory->Release();
        sink_ = new RecordingSink();
        app_->SetLogManager(sink_);
    }
    void TearDown() override {
        delete app_;
        sink_->Release();
    }

    // The lines logged at a level containing a text.
    int CountLines(int level, const std::string& part) const {
        int count = 0;
        for (const LogLine& line : sink_->lines) count += line.level == level && line.text.find(part) != std::string::npos;
        return count;
    }

    LOOM::SApplication* app_ = nullptr;
    RecordingSink* sink_ = nullptr;
};

}  // namespace app_test
