// The UI-definition and translation readers on any bytes: every resource the definition names
// (its own and each section's "src") is the same bytes. Loading must end with a definition
// whose tables are sorted and answer the same way twice; a "language" element, when there is
// one, becomes a translator whose answers respect the size protocol.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "IResProvider.h"
#include "SApplication.h"
#include "SNamedValueResolve.h"
#include "STranslator.h"
#include "SUiDef.h"
#include "SUtf16.h"
#include "SXml.h"
#include "fuzz_check.h"

namespace {

using namespace LOOM;

// Answers every type and name with the input.
class BytesProvider : public TObjRefImpl<IResProvider> {
public:
    // The bytes are borrowed, not copied: the input must stay valid until the provider's last
    // reference is gone, which is why the entry function releases it before returning.
    BytesProvider(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    BOOL Init(WPARAM, LPARAM) override { return TRUE; }
    // Empty input counts as no resource at all, and GetRawBuffer fails for it too, so the two
    // answers agree.
    BOOL HasResource(const wchar_t*, const wchar_t*) override { return size_ != 0; }
    HICON LoadIcon(const wchar_t*, int, int) override { return nullptr; }
    HBITMAP LoadBitmap(const wchar_t*) override { return nullptr; }
    HCURSOR LoadCursor(const wchar_t*) override { return nullptr; }
    IBitmap* LoadImage(const wchar_t*, const wchar_t*) override { return nullptr; }
    IImgX* LoadImgX(const wchar_t*, const wchar_t*) override { return nullptr; }
    size_t GetRawBufferSize(const wchar_t*, const wchar_t*) override { return size_; }
    BOOL GetRawBuffer(const wchar_t*, const wchar_t*, void* buffer, size_t size) override {
        // A short buffer is refused whole, with nothing written; a larger one is accepted and only
        // its first size_ bytes are filled.
        if (size < size_ || size_ == 0) return FALSE;
        std::memcpy(buffer, data_, size_);
        return TRUE;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// Built on the first call and kept for the life of the process, so whatever one input leaves in
// the application is still there for the next.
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

template <class Table>
void CheckSorted(const Table& table) {
    // Starting at 1 lets empty and one-entry tables pass. Equal neighbours pass too, so duplicate
    // names are allowed.
    for (int i = 1; i < table.GetCount(); ++i) {
        FUZZ_CHECK(CompareUtf16(table.GetEntry(i - 1).name_, table.GetEntry(i).name_) <= 0);
    }
}

// Every name of each table resolves through the current definition to its own entry.
void CheckResolves(SUiDefInfo* definition) {
    const SNamedColor& colors = definition->GetNamedColor();
    for (int i = 0; i < colors.GetCount(); ++i) {
        std::wstring ref = std::wstring(L"@color/") + colors.GetEntry(i).name_;
        // Compared with what Find returns, not with entry i: when a name occurs twice, the
        // reference and Find must settle on the same value. An entry named "red" is asked for as
        // "@color/red".
        FUZZ_CHECK(ResolveColorValue(ref.c_str()) == *colors.Find(colors.GetEntry(i).name_));
    }
    const SNamedString& strings = definition->GetNamedString();
    for (int i = 0; i < strings.GetCount(); ++i) {
        std::wstring ref = std::wstring(L"@string/") + strings.GetEntry(i).name_;
        FUZZ_CHECK(ResolveStringValue(ref.c_str()) == *strings.Find(strings.GetEntry(i).name_));
    }
}

void CheckTranslator(pugi::xml_node language) {
    auto* translator = new STranslator();
    FUZZ_CHECK(translator->Load(&language, kTranslatorLoadXml));
    for (pugi::xml_node context = XmlChild(language, L"context"); context; context = XmlNextSibling(context, L"context")) {
        TStringT<wchar_t> name = XmlValue(XmlAttribute(context, L"name"));
        for (pugi::xml_node message = XmlChild(context, L"message"); message;
             message = XmlNextSibling(message, L"message")) {
            TStringT<wchar_t> source = XmlText(XmlChild(message, L"source"));
            // A null buffer of size 0 asks for the length, closing zero included. For a
            // three-character answer, needed is 4: a buffer of 4 returns 4 with the zero at index
            // 3, and a buffer of 3 returns -1.
            int needed = translator->Translate(source, name, nullptr, 0);
            FUZZ_CHECK(needed >= 1);  // its own message is always found
            // Filled with '#' so that a zero in the last place can only have been written by
            // Translate.
            std::wstring buffer(static_cast<size_t>(needed), L'#');
            FUZZ_CHECK(translator->Translate(source, name, &buffer[0], needed) == needed);
            FUZZ_CHECK(buffer[static_cast<size_t>(needed) - 1] == 0);
            // Skipped when needed is 1, because the size passed would then be 0, as in the length
            // query.
            if (needed > 1) FUZZ_CHECK(translator->Translate(source, name, &buffer[0], needed - 1) == -1);
        }
    }
    LOGFONTW font = {};
    translator->GetFontOverride(L"default", &font);
    // The structure starts zeroed, so this fails only if the override wrote a face name that
    // leaves no room for its closing zero.
    FUZZ_CHECK(font.lfFaceName[LF_FACESIZE - 1] == 0);
    translator->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The shift binds tighter than the comparison: 65536 bytes are still taken, 65537 are not.
    if (size > 1 << 16) return 0;
    SUiDef* definitions = static_cast<SUiDef*>(App()->GetInnerSingleton(0));
    auto* provider = new BytesProvider(data, size);
    SUiDefInfo* first = definitions->BuildDefinition(provider, L"uidef:xml_init");
    SUiDefInfo* second = definitions->BuildDefinition(provider, L"uidef:xml_init");
    // Repeatability is judged by the table counts and the default font, not entry by entry.
    FUZZ_CHECK(first->GetNamedColor().GetCount() == second->GetNamedColor().GetCount());
    FUZZ_CHECK(first->GetNamedString().GetCount() == second->GetNamedString().GetCount());
    FUZZ_CHECK(first->GetNamedDimension().GetCount() == second->GetNamedDimension().GetCount());
    FUZZ_CHECK(first->GetDefFontInfo() == second->GetDefFontInfo());
    FUZZ_CHECK(first->GetDefFontInfo().Size() <= FontInfo::kMaxSize);
    CheckSorted(first->GetNamedColor());
    CheckSorted(first->GetNamedString());
    CheckSorted(first->GetNamedDimension());
    // The resolve functions take no definition and read the current one, so the first must be
    // current while its names are checked. It is unset again before its release, since the
    // application outlives this input.
    definitions->MakeCurrent(first);
    CheckResolves(first);
    definitions->MakeCurrent(nullptr);
    first->Release();
    second->Release();

    SXmlDoc doc;
    if (doc.LoadBuffer(data, size)) {
        // The node is only a handle into doc, which therefore has to outlive the translator check.
        if (pugi::xml_node language = XmlChild(doc, L"language")) CheckTranslator(language);
    }
    provider->Release();
    return 0;
}
