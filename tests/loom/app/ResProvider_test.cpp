/*
 * Checks where resources come from and how they are turned into images, icons and cursors. One
 * provider reads the module, the other a folder with an index; the application asks its providers
 * from the newest to the oldest. Raw bytes take two calls, one for the size and one for the copy.
 * Providers, images and frame sets are given back with Release, and icons with DestroyIcon.
 */
#include <cstring>
#include <string>

#include "IRender.h"
#include "ResourceLoaders.h"
#include "SResProviderFiles.h"
#include "SResProviderPE.h"
#include "app_fixture.h"

namespace app_test {
namespace {

using LOOM::IResProvider;

// The caller receives a reference and has to release it, also after adding the provider to the
// application.
IResProvider* ModuleProvider() {
    IResProvider* provider = nullptr;
    EXPECT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &provider));
    provider->Init(0, 0);
    return provider;
}

IResProvider* FolderProvider() {
    IResProvider* provider = nullptr;
    EXPECT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderFiles, &provider));
    // Init takes the folder as a pointer cast to WPARAM. The empty wide literal in front makes the
    // joined literal wide.
    EXPECT_TRUE(provider->Init(reinterpret_cast<WPARAM>(L"" HARLUNE_APP_TEST_FOLDER), 0));
    return provider;
}

// Asks for the size, then copies into a string of just that size. An absent resource and a failed
// copy both give the empty string, so callers cannot tell them apart.
std::string RawText(LOOM::SResProviderMgr* mgr, const wchar_t* type, const wchar_t* name) {
    size_t size = mgr->GetRawBufferSize(type, name);
    std::string text(size, '\0');
    if (size == 0 || !mgr->GetRawBuffer(type, name, &text[0], size)) return std::string();
    return text;
}

// The size is that of the colour bitmap. GetIconInfo makes two new bitmaps that the caller has to
// delete, or each call would leak them. A failed query gives 0 x 0.
SIZE IconSize(HICON icon) {
    ICONINFO info = {};
    SIZE size = {0, 0};
    if (!GetIconInfo(icon, &info)) return size;
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    size = {bitmap.bmWidth, bitmap.bmHeight};
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

TEST(CreateResProviderOfType, MakesTheTwoKindsAndNothingElse) {
    // Starts non-null, so the null below shows that a refused type clears the output.
    IResProvider* provider = reinterpret_cast<IResProvider*>(1);
    EXPECT_FALSE(LOOM::CreateResProviderOfType(2, &provider));
    EXPECT_EQ(provider, nullptr);
    ASSERT_TRUE(LOOM::CreateResProviderOfType(0, &provider));
    // Type 0 makes the module provider and type 1 the folder one.
    EXPECT_NE(dynamic_cast<LOOM::SResProviderPE*>(provider), nullptr);
    provider->Release();
    ASSERT_TRUE(LOOM::CreateResProviderOfType(1, &provider));
    EXPECT_NE(dynamic_cast<LOOM::SResProviderFiles*>(provider), nullptr);
    // A missing folder makes Init fail, but the provider still has to be released.
    EXPECT_FALSE(provider->Init(reinterpret_cast<WPARAM>(L"/no/such/folder"), 0));
    provider->Release();
}

TEST_F(AppTest, TheNewestProviderAnswersAndFileNamesAPath) {
    IResProvider* module = ModuleProvider();
    IResProvider* folder = FolderProvider();
    app_->AddResProvider(module);
    EXPECT_NE(RawText(app_, L"LAYOUT", L"XML_MAINWND").find("from the module"), std::string::npos);
    // Both providers have this layout, so the text changes to the folder's as soon as that is
    // added and goes back once it is removed.
    app_->AddResProvider(folder);
    EXPECT_NE(RawText(app_, L"LAYOUT", L"XML_MAINWND").find("mainwnd from the folder"), std::string::npos);
    // Only the module has it: found below the folder.
    EXPECT_EQ(app_->GetMatchResProvider(L"uidef", L"xml_init"), module);
    app_->RemoveResProvider(folder);
    EXPECT_NE(RawText(app_, L"LAYOUT", L"XML_MAINWND").find("from the module"), std::string::npos);
    app_->RemoveResProvider(folder);  // not registered any more: nothing
    EXPECT_EQ(app_->GetProviderCount(), 1);

    const std::wstring index = L"" HARLUNE_APP_TEST_FOLDER L"/uires.idx";
    // The type FILE takes the name as a path on disk; the module, the one provider left, is not
    // needed for it.
    EXPECT_GT(app_->GetRawBufferSize(L"FILE", index.c_str()), 0u);
    EXPECT_EQ(app_->GetRawBufferSize(L"FILE", (index + L"*").c_str()), 0u);  // no wildcards
    EXPECT_EQ(app_->GetRawBufferSize(L"LAYOUT", L"nosuch"), 0u);
    // A null type matches no provider.
    EXPECT_EQ(app_->GetMatchResProvider(nullptr, L"x"), nullptr);
    module->Release();
    folder->Release();
}

TEST_F(AppTest, ABufferTooSmallCopiesNothing) {
    IResProvider* module = ModuleProvider();
    IResProvider* folder = FolderProvider();
    struct Case {
        IResProvider* provider;
        const wchar_t* type;
        const wchar_t* name;
    } cases[] = {{module, L"layout", L"xml_mainwnd"}, {folder, L"LAYOUT", L"Main"}};
    for (const Case& c : cases) {
        size_t size = c.provider->GetRawBufferSize(c.type, c.name);
        ASSERT_GT(size, 1u);
        // The filler shows whether a refused call wrote anything.
        std::string buffer(size, 'z');
        // Cleared first, so that an error left by an earlier call cannot pass for the expected
        // one.
        SetLastError(0);
        // One byte short is enough to refuse: nothing is copied in part.
        EXPECT_FALSE(c.provider->GetRawBuffer(c.type, c.name, &buffer[0], size - 1));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(buffer, std::string(size, 'z'));
        EXPECT_TRUE(c.provider->GetRawBuffer(c.type, c.name, &buffer[0], size));
        EXPECT_EQ(buffer.substr(0, 6), "<LOOM>");
    }
    // The resource is absent, so a null buffer of size 0 fails instead of counting as an empty
    // success.
    EXPECT_FALSE(module->GetRawBuffer(L"translator", L"nosuch", nullptr, 0));
    module->Release();
    folder->Release();
}

TEST(SResProviderFiles, TheIndexIsReadWithoutRegardToCaseAndLaterEntriesWin) {
    IResProvider* folder = FolderProvider();
    // Type and name are both matched without regard to case.
    EXPECT_TRUE(folder->HasResource(L"Layout", L"Main"));
    EXPECT_TRUE(folder->HasResource(L"LAYOUT", L"XML_MAINWND"));
    EXPECT_FALSE(folder->HasResource(L"layout", L"first"));
    // The size comes from the same lookup as the copy below, so both have to settle on the later
    // entry.
    std::string text(folder->GetRawBufferSize(L"layout", L"main"), '\0');
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(folder->GetRawBuffer(L"layout", L"main", &text[0], text.size()));
    EXPECT_NE(text.find("from the folder"), std::string::npos);  // the second "main" entry
    // Indexed but absent on disk: nothing, and no crash.
    EXPECT_TRUE(folder->HasResource(L"imgx", L"missing"));
    // HasResource answers from the index, so it can be true while the size is 0. Callers have to
    // handle both.
    EXPECT_EQ(folder->GetRawBufferSize(L"imgx", L"missing"), 0u);
    // Keys too long for the index record are never found.
    EXPECT_FALSE(folder->HasResource(std::wstring(40, L't').c_str(), L"main"));
    EXPECT_FALSE(folder->HasResource(L"layout", std::wstring(150, L'n').c_str()));
    folder->Release();
}

TEST_F(AppTest, ImagesAreDecodedFromReferences) {
    IResProvider* module = ModuleProvider();
    app_->AddResProvider(module);
    EXPECT_EQ(app_->LoadImageRef(L"logo_32"), nullptr);  // no type: no image
    // The prefix is the type and the rest the name. The caller owns the image returned.
    LOOM::IBitmap* image = app_->LoadImageRef(L"IMGX:logo_32");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 4u);
    EXPECT_EQ(image->Height(), 3u);
    image->Release();
    EXPECT_EQ(app_->LoadImageRef(L"imgx:broken"), nullptr);  // bytes that decode to nothing
    EXPECT_EQ(app_->LoadImageRef(L"imgx:nosuch"), nullptr);
    // The same picture through the multi-frame interface: a still image has one frame.
    LOOM::IImgX* frames = module->LoadImgX(L"IMGX", L"LOGO_32");
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->GetFrameCount(), 1u);
    frames->Release();
    EXPECT_EQ(module->LoadImgX(L"IMGX", L"broken"), nullptr);
    module->Release();
}

TEST_F(AppTest, IconsCursorsAndTheirCache) {
    IResProvider* module = ModuleProvider();
    app_->AddResProvider(module);
    // The number after the colon asks for a size: 45 gives an icon 45 wide, although that is no
    // usual icon size. Without a number the icon comes at 16.
    HICON sized = app_->LoadIconRef(L"ICON_LOGO:45");
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(IconSize(sized).cx, 45);
    HICON natural = app_->LoadIconRef(L"icon_logo");
    ASSERT_NE(natural, nullptr);
    EXPECT_EQ(IconSize(natural).cx, 16);
    HICON exact = app_->LoadIcon(L"icon_logo", 32, 32);
    EXPECT_EQ(IconSize(exact).cy, 32);
    // Loaded icons belong to the caller. The cursors below are not destroyed here, because the
    // application hands out the same handle again.
    DestroyIcon(sized);
    DestroyIcon(natural);
    DestroyIcon(exact);
    EXPECT_EQ(app_->LoadIconRef(L"nosuch:16"), nullptr);

    // A system cursor's name gives the handle that Windows itself shares.
    EXPECT_EQ(app_->LoadCursor(L"HAND"), LoadCursorW(nullptr, IDC_HAND));
    // IDC_SIZEWE is a number packed into a pointer, so it has to be recognised before the argument
    // is read as text.
    EXPECT_EQ(app_->LoadCursor(IDC_SIZEWE), LoadCursorW(nullptr, IDC_SIZEWE));
    HCURSOR busy = app_->LoadCursor(L"busy");
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(app_->LoadCursor(L"busy"), busy);  // cached
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(busy, &info));
    // The hotspot has to survive loading, or clicks would land beside the point the cursor shows.
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 5u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // Stored only as an animated cursor: still a cursor.
    EXPECT_TRUE(module->HasResource(L"CURSOR", L"spinner"));
    EXPECT_GT(module->GetRawBufferSize(L"cursor", L"SPINNER"), 0u);
    EXPECT_NE(app_->LoadCursor(L"spinner"), nullptr);
    EXPECT_EQ(app_->LoadCursor(L"nosuch"), nullptr);
    module->Release();
}

}  // namespace
}  // namespace app_test
