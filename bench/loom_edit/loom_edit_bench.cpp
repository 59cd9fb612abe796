// Typing one character at the end of a multi-line field of 10,000 and of 100,000 characters
// (lines of 60), with the field's repaint: what one keystroke costs as the text grows. The
// closing lines print both costs and their ratio; a ratio near 1 means the cost stays flat.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "SApplication.h"
#include "control/SRichEdit.h"
#include "test_container.h"
#include "LoomApp.h"
#include "RatioReporter.h"

namespace {

using namespace LOOM;


// Builds lines of 59 letters and spaces plus a newline. The phrase has 60 characters, so stopping
// at 59 leaves out its trailing space. Both loops check the limit, so the length is exact: 10,000
// characters make 166 full lines and a last one of 40, and 100,000 make 1,666 full lines and again
// 40. Typing therefore happens at the same column for both sizes.
std::wstring TextOf(int characters) {
    std::wstring text;
    text.reserve(static_cast<size_t>(characters));
    const std::wstring words = L"the quick brown fox jumps over the lazy dog and keeps going ";
    while (static_cast<int>(text.size()) < characters) {
        for (size_t i = 0; i < 59 && static_cast<int>(text.size()) < characters; ++i) text.push_back(words[i]);
        if (static_cast<int>(text.size()) < characters) text.push_back(L'\n');
    }
    return text;
}

void BM_TypeAtTheEnd(benchmark::State& state) {
    bench::LoomApp();
    const int characters = static_cast<int>(state.range(0));
    window_test::TestContainer host(400, 300);
    pugi::xml_document doc;
    doc.load_string(R"(<root><edit name="field" pos="0,0,-0,-0" multiLines="1" wantReturn="1" vscrollBar="1"
                       autoVscroll="1" autoSel="0" font="face:Noto Sans,size:14"/></root>)");
    host.Root()->CreateChildrenFromXml(doc.first_child());
    host.Layout();
    auto* field = host.Root()->FindChildByName2<SRichEdit>(L"field");
    if (!field) {
        state.SkipWithError("no field");
        return;
    }
    // Raises the limit to 1,048,576 characters before the text is set, which leaves room for the
    // larger text and the typed character.
    field->SendTextMessage(EM_EXLIMITTEXT, 0, 1 << 20);
    field->SetWindowText(TextOf(characters).c_str());
    host.SetSwndFocus(field->GetHandle());
    // Equal start and end make an empty selection behind the last character, so the typed
    // character is added there and replaces nothing.
    const LRESULT end = field->GetWindowTextLength();
    field->SendTextMessage(EM_SETSEL, static_cast<WPARAM>(end), end);
    // Paints the whole field once before timing, so the first keystroke isn't charged for showing
    // the initial text.
    host.PaintAll();
    for (auto _ : state) {
        field->SendTextMessage(WM_CHAR, L'x', 0);
        host.PaintDirty();
        // Character 8 is a backspace: it removes the x again, so each iteration starts from the
        // same length. Its repaint also belongs in the pause, or the area it dirtied would be
        // added to the next timed paint.
        state.PauseTiming();
        field->SendTextMessage(WM_CHAR, 8, 0);
        host.PaintDirty();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(field->GetWindowTextLength());
    state.counters["chars"] = characters;
}


}  // namespace

BENCHMARK(BM_TypeAtTheEnd)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The sizes must match the Arg values of the registration, since the benchmark's name is the
    // function name followed by "/" and the argument. A size that did not run is left out.
    for (int chars : {10000, 100000}) {
        double seconds = 0;
        const std::string name = "BM_TypeAtTheEnd/" + std::to_string(chars);
        if (reporter.Seconds(name, &seconds)) std::printf("one keystroke at the end of %d characters: %.3f ms\n", chars, seconds * 1e3);
    }
    double ratio = 0;
    if (reporter.Ratio("BM_TypeAtTheEnd/100000", "BM_TypeAtTheEnd/10000", &ratio)) {
        std::printf("100,000 / 10,000 characters: %.1f times the cost for 10 times the text\n", ratio);
    }
    return 0;
}
