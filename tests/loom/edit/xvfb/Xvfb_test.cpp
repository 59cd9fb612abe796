// Fields on an X server of the test's own, used as a person would: xdotool types into a field
// (non-ASCII too), a copy in the field is read by xclip from the CLIPBOARD selection, and text
// that xclip puts there pastes into the field. Skipped where Xvfb or xclip is missing.
#include <gtest/gtest.h>

#include <platform/display.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "../../../platform/display/x_server.h"
#include "control/SRichEdit.h"
#include "host_fixture.h"

extern char** environ;

using namespace LOOM;

namespace edit_test {
namespace {

std::string Utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        const unsigned long cp = static_cast<unsigned long>(c);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

class FieldsOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host_test::App(), nullptr);
        if (!xtest::onPath("xclip")) GTEST_SKIP() << "xclip is not installed";
        std::string why;
        if (!server_.start(&why)) GTEST_SKIP() << why;
        ASSERT_TRUE(platform::display::OpenDisplay(server_.name().c_str())) << server_.name();
        host_ = std::make_unique<host_test::RecordingHost>(L"LAYOUT:edit_fields");
        hwnd_ = host_->Create(nullptr, 0, 0, 0, 0);
        ASSERT_NE(hwnd_, nullptr);
        SetWindowPos(hwnd_, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(hwnd_, SW_SHOW);
        Settle();
        xwin_ = std::to_string(platform::display::XWindowOf(hwnd_));
        ASSERT_NE(xwin_, "0");
    }

    void TearDown() override {
        if (xclipIn_ > 0) {
            kill(xclipIn_, SIGTERM);
            waitpid(xclipIn_, nullptr, 0);
        }
        if (host_) host_->DestroyWindow();
        if (platform::display::DisplayIsOpen()) Settle();
        host_.reset();
        if (platform::display::DisplayIsOpen()) platform::display::CloseDisplay();
    }

    // Each round trip brings in what the server sent before it (xdotool's input included, which
    // the server has handled by the time xdotool ends); the pump after it handles that. The
    // bound only ends the wait for a display that is gone.
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            Pump();
            ASSERT_TRUE(platform::display::FlushDisplay(30000));
        }
        Pump();
    }

    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // The bound only ends the wait for what never comes.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Pump();
            platform::display::FlushDisplay(100);
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }

    SRichEdit* Field(const wchar_t* name) { return host_->FindChildByName2<SRichEdit>(name); }

    // The clipboard's text as UTF-8, as this process reads it.
    static std::string ClipboardText() {
        std::wstring text;
        if (!OpenClipboard(nullptr)) return std::string();
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const wchar_t* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = chars;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return Utf8(text);
    }

    static std::wstring Text(SRichEdit* field) { return std::wstring(static_cast<const wchar_t*>(field->GetWindowText())); }

    void ClickInto(SRichEdit* field) {
        const RECT r = field->GetClientArea();
        ASSERT_TRUE(server_.xdotool({"mousemove", "--window", xwin_, std::to_string(r.left + 4),
                                     std::to_string((r.top + r.bottom) / 2), "click", "1"}));
        ASSERT_TRUE(PumpUntil([&] { return field->IsFocused(); })) << "the click did not focus the field";
        Settle();
    }

    // xclip's output while this process keeps answering the selection request.
    std::string ReadClipboardWithXclip() {
        const std::string command = "DISPLAY=" + server_.name() + " timeout 10 xclip -o -selection clipboard";
        auto reader = std::async(std::launch::async, [command] {
            std::string out;
            if (FILE* pipe = popen(command.c_str(), "r")) {
                char buffer[256];
                size_t n;
                while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
                pclose(pipe);
            }
            return out;
        });
        PumpUntil([&] { return reader.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 12000);
        return reader.get();
    }

    // Starts xclip holding the text as the CLIPBOARD selection (in the foreground, ended with
    // the test). The text reaches it through a pipe, so nothing of the test stays on the disk.
    void PutOnClipboardWithXclip(const std::string& text) {
        int pipeEnds[2];
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
        const std::string display = "DISPLAY=" + server_.name();
        const char* argv[] = {"xclip", "-quiet", "-selection", "clipboard", "-i", nullptr};
        std::vector<char*> env;
        env.push_back(const_cast<char*>(display.c_str()));
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
        }
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        const int spawned = posix_spawnp(&xclipIn_, "xclip", &actions, nullptr, const_cast<char* const*>(argv), env.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[0]);
        const bool written = spawned == 0 && write(pipeEnds[1], text.data(), text.size()) == ssize_t(text.size());
        close(pipeEnds[1]);
        ASSERT_EQ(spawned, 0);
        ASSERT_TRUE(written);
        // xclip owns the selection once it has read the whole text.
        ASSERT_TRUE(PumpUntil([&] { return IsClipboardFormatAvailable(CF_UNICODETEXT); }, 5000));
    }

    xtest::XServer server_;
    std::unique_ptr<host_test::RecordingHost> host_;
    HWND hwnd_ = nullptr;
    std::string xwin_;
    pid_t xclipIn_ = -1;
};

TEST_F(FieldsOnScreenTest, TypedTextArrivesInTheField) {
    SRichEdit* field = Field(L"plain");
    ClickInto(field);
    const std::wstring text = L"Hello \u00e9t\u00e9 \u0436 \u4e2d";
    ASSERT_TRUE(server_.xdotool({"type", "--delay", "30", Utf8(text)}));
    EXPECT_TRUE(PumpUntil([&] { return Text(field) == text; })) << "got: " << Utf8(Text(field));
    ASSERT_TRUE(server_.xdotool({"key", "BackSpace", "BackSpace"}));
    EXPECT_TRUE(PumpUntil([&] { return Text(field) == text.substr(0, text.size() - 2); }));

    // The password field masks what is typed and keeps it.
    SRichEdit* password = Field(L"password");
    ClickInto(password);
    ASSERT_TRUE(server_.xdotool({"type", "--delay", "30", "s3cret"}));
    EXPECT_TRUE(PumpUntil([&] { return Text(password) == L"s3cret"; }));
    Settle();
    xtest::Shot shot;
    ASSERT_TRUE(server_.grabWindow(static_cast<Window>(platform::display::XWindowOf(hwnd_)), &shot));
    // Made here too: this program may run before the one that makes it.
    std::filesystem::create_directories(HARLUNE_EDIT_SHOTS_DIR);
    EXPECT_TRUE(xtest::savePng(shot, std::string(HARLUNE_EDIT_SHOTS_DIR) + "/xvfb-typed.png"));
}

TEST_F(FieldsOnScreenTest, CopyInTheFieldIsReadByXclip) {
    SRichEdit* field = Field(L"plain");
    field->SetWindowText(L"copied \u00fc\u4e2d\u6587");
    ClickInto(field);
    ASSERT_TRUE(server_.xdotool({"key", "ctrl+a", "ctrl+c"}));
    Settle();
    EXPECT_EQ(ReadClipboardWithXclip(), Utf8(L"copied \u00fc\u4e2d\u6587"));
}

TEST_F(FieldsOnScreenTest, TextPutThereByXclipPastesIntoTheField) {
    PutOnClipboardWithXclip(Utf8(L"from xclip \u00e4\u00f6 \u0645\u0631\u062d\u0628\u0627"));
    SRichEdit* field = Field(L"quiet");
    ClickInto(field);
    ASSERT_TRUE(server_.xdotool({"key", "ctrl+v"}));
    EXPECT_TRUE(PumpUntil([&] { return !Text(field).empty(); }));
    EXPECT_EQ(Text(field), L"from xclip \u00e4\u00f6 \u0645\u0631\u062d\u0628\u0627");
}

}  // namespace
}  // namespace edit_test
