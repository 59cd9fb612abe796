// The layout reader on any bytes: a document that parses becomes a window tree (or nothing),
// which is laid out, measured and painted; the tree never grows deeper than the reader allows
// and loading the same bytes twice gives the same tree.
#include <cstddef>
#include <cstdint>

#include "SApplication.h"
#include "SWindow.h"
#include "SXml.h"
#include "fuzz_check.h"

namespace {

using namespace LOOM;

SApplication* App() {
    static SApplication* app = [] {
        IRenderFactory* factory = nullptr;
        CreateRenderFactoryGdi(&factory);
        auto* made = new SApplication(factory, nullptr);
        factory->Release();
        return made;
    }();
    return app;
}

int CountWindows(SWindow* window, int depth, int* deepest) {
    if (depth > *deepest) *deepest = depth;
    int count = 1;
    for (SWindow* child = window->GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        count += CountWindows(child, depth + 1, deepest);
    }
    return count;
}

// The window count and depth of the tree the bytes make.
void LoadOnce(const uint8_t* data, size_t size, IRenderTarget* target, int* count, int* depth) {
    SXmlDoc doc;
    *count = 0;
    *depth = 0;
    if (!doc.LoadBuffer(data, size)) return;
    pugi::xml_node root = XmlChild(XmlChild(doc, L"LOOM"), L"root");
    if (!root) root = doc.document_element();
    SRefPtr<SWindow> window;
    window.Attach(new SWindow());
    RECT rect{0, 0, 370, 600};
    window->Move(&rect);
    window->LoadXml(root);
    window->UpdateLayout();
    window->MeasureDesiredSize(-1, -1);
    window->PaintTree(target, nullptr);
    *count = CountWindows(window, 0, depth);
    window->SendSwndMessage(WM_DESTROY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    static IRenderTarget* target = [] {
        IRenderTarget* made = nullptr;
        App()->GetRenderFactory()->CreateRenderTarget(&made, 370, 600);
        return made;
    }();
    int count = 0, depth = 0, again = 0, againDepth = 0;
    LoadOnce(data, size, target, &count, &depth);
    FUZZ_CHECK(depth <= 64);
    LoadOnce(data, size, target, &again, &againDepth);
    FUZZ_CHECK(again == count && againDepth == depth);
    return 0;
}
