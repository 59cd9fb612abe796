/*
 * Checks how image skins cut a bitmap into pictures and put them on a canvas: lists of states,
 * centred pictures, nine-part frames and the scroll bar's grid of cells. The bitmaps are painted
 * so that a pixel's colour tells which picture, border or cell it came from, and a single probe
 * can show a wrong source rectangle. Some tests then compare the full canvas with a stored
 * picture. The attribute test checks result codes as well as the values left behind, since a
 * refused value must change nothing.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "SSkinImgCenter.h"
#include "SSkinImgFrame.h"
#include "SSkinImgList.h"
#include "SSkinScrollbar.h"
#include "skin_fixture.h"

using namespace LOOM;
using skin_test::R;
using skin_test::SkinTest;

namespace {

constexpr uint32_t kRed = 0xFFD03030, kGreen = 0xFF30A030, kBlue = 0xFF3040D0, kWhite = 0xFFFFFFFF;
const uint32_t kStateColours[3] = {kRed, kGreen, kBlue};

// Three 30 x 30 pictures side by side (or stacked), each with a white mark at its top-left.
uint32_t StripPixel(int along, int across, int x, int y) {
    // The first coordinate runs in the direction the pictures are laid out and must stay below 90,
    // as there are three colours: 65 is picture 2 at offset 5.
    int part = along / 30, inPart = along % 30;
    if (inPart >= 4 && inPart < 12 && across >= 4 && across < 12) return kWhite;
    (void)x, (void)y;
    return kStateColours[part];
}

}  // namespace

TEST_F(SkinTest, ImageListPartsStatesAndExpandModes) {
    IBitmap* strip = MakeBitmap(90, 30, [](int x, int y) { return StripPixel(x, y, x, y); });
    IBitmap* column = MakeBitmap(30, 90, [](int x, int y) { return StripPixel(y, x, x, y); });
    auto list = Make<SSkinImgList>({{L"states", L"3"}});
    list->SetImage(strip);
    EXPECT_EQ(list->GetPartSize().cx, 30);
    EXPECT_EQ(list->GetPartSize().cy, 30);
    EXPECT_EQ(list->GetPartCount(), 3);
    EXPECT_FALSE(list->IsStateless());
    EXPECT_EQ(list->GetExpandMode(), static_cast<UINT>(EM_STRETCH));

    IRenderTarget* t = Canvas(320, 120);
    RECT r = R(10, 10, 70, 40);
    list->DrawPart(t, &r, 0);
    // The picture is stretched to 60 x 30; its last pixel must still be red, with no green from
    // the next picture.
    EXPECT_EQ(Pixel(69, 39), kRed);

    auto tiled = Make<SSkinImgList>({{L"states", L"3"}, {L"tile", L"1"}, {L"filterLevel", L"high"}});
    tiled->SetImage(strip);
    // The filter level sits in the upper 16 bits and the expand mode in the lower; "high" is 3.
    EXPECT_EQ(tiled->GetExpandMode(), (3u << 16) | EM_TILE);
    r = R(80, 10, 150, 70);
    tiled->DrawPart(t, &r, 2);
    EXPECT_EQ(Pixel(80 + 30 + 5, 10 + 30 + 5), kWhite);  // the second tile's mark

    // Unscaled: the picture from its corner, and no more of the strip than the picture.
    auto unscaled = Make<SSkinImgList>({{L"states", L"3"}, {L"autoFit", L"0"}});
    unscaled->SetImage(strip);
    r = R(160, 10, 240, 60);
    unscaled->DrawPart(t, &r, 1);
    // The picture ends at offset 29 although the target is 80 x 50; one pixel further the strip
    // itself would give blue.
    EXPECT_EQ(Pixel(160 + 29, 10 + 29), kGreen);
    EXPECT_EQ(Pixel(160 + 30, 10), skin_test::kBackground);

    // The state map draws picture 0 for states 0 and 1.
    auto mapped = Make<SSkinImgList>({{L"states", L"3"}, {L"stateMap", L"0-0-1-2"}});
    mapped->SetImage(strip);
    // With a map, the number of parts is the length of the map, 4, not the three pictures; state 3
    // shows picture 2.
    EXPECT_EQ(mapped->GetPartCount(), 4);
    r = R(250, 10, 280, 40);
    mapped->DrawPart(t, &r, 1);
    EXPECT_EQ(Pixel(265, 30), kRed);
    r = R(285, 10, 315, 40);
    mapped->DrawPart(t, &r, 3);
    EXPECT_EQ(Pixel(300, 30), kBlue);
    // A state beyond the map and the strip draws nothing.
    r = R(250, 45, 280, 60);
    mapped->DrawPart(t, &r, 7);
    EXPECT_EQ(Pixel(265, 50), skin_test::kBackground);

    auto vertical = Make<SSkinImgList>({{L"states", L"3"}, {L"vertical", L"1"}});
    vertical->SetImage(column);
    EXPECT_EQ(vertical->GetPartSize().cy, 30);
    r = R(10, 70, 40, 100);
    vertical->DrawPart(t, &r, 1);
    EXPECT_EQ(Pixel(35, 95), kGreen);

    auto centred = Make<SSkinImgCenter>({{L"states", L"3"}});
    centred->SetImage(strip);
    // The 90 x 45 target leaves (90 - 30) / 2 = 30 at the left and (45 - 30) / 2 = 7.5, cut to 7,
    // at the top.
    r = R(60, 70, 150, 115);
    centred->DrawPart(t, &r, 2);
    EXPECT_EQ(Pixel(60 + 30 + 1, 70 + 7 + 1), kBlue);  // the picture starts at (90, 77)
    EXPECT_EQ(Pixel(60 + 29, 90), skin_test::kBackground);
    CompareWithReference("imglist.png");
}

TEST_F(SkinTest, NinePartFramesAndNinePatch) {
    // 12 x 12: a dark 3-pixel border around a light middle, red corner pixels.
    IBitmap* frameBitmap = MakeBitmap(12, 12, [](int x, int y) -> uint32_t {
        bool corner = (x == 0 || x == 11) && (y == 0 || y == 11);
        if (corner) return 0xFFE02020;
        return x < 3 || y < 3 || x > 8 || y > 8 ? 0xFF203060 : 0xFFF8E8A0;
    });
    auto frame = Make<SSkinImgFrame>({{L"margin", L"3,3,3,3"}});
    frame->SetImage(frameBitmap);
    IRenderTarget* t = Canvas(300, 130);
    RECT r = R(10, 10, 110, 60);
    frame->DrawPart(t, &r, 0);
    // Corners are copied unscaled, so the single red pixels stay at the outermost points of the
    // 100 x 50 target, while borders and middle stretch between them.
    EXPECT_EQ(Pixel(10, 10), 0xFFE02020u);
    EXPECT_EQ(Pixel(109, 59), 0xFFE02020u);
    EXPECT_EQ(Pixel(60, 11), 0xFF203060u);
    EXPECT_EQ(Pixel(60, 35), 0xFFF8E8A0u);
    auto tiledFrame = Make<SSkinImgFrame>({{L"margin-x", L"3"}, {L"margin-y", L"3"}, {L"tile", L"1"}});
    tiledFrame->SetImage(frameBitmap);
    r = R(120, 10, 220, 60);
    tiledFrame->DrawPart(t, &r, 0);
    r = R(230, 10, 236, 16);  // smaller than both margins
    frame->DrawPart(t, &r, 0);

    // The nine-patch case: top row set at columns 4-7, left column at rows 3-8.
    IBitmap* patch = MakeBitmap(12, 12, [](int x, int y) -> uint32_t {
        if (y == 0) return x >= 4 && x <= 7 ? 0xFF000000 : 0;
        if (x == 0) return y >= 3 && y <= 8 ? 0xFF000000 : 0;
        if (x == 11 || y == 11) return 0;
        return 0xFF000000u | static_cast<uint32_t>(x * 20) << 16 | static_cast<uint32_t>(y * 20) << 8 | 0x80;
    });
    auto ninePatch = Make<SSkinImgFrame2>();
    ASSERT_EQ(ninePatch->LoadNinePatch(patch), S_OK);
    // The outer ring of guide pixels is cut off, which leaves 10 x 10. Columns 4 to 7 stretch, so
    // three columns remain on the left (1 to 3) and three on the right (8 to 10); rows 3 to 8
    // leave two above and two below.
    RECT m = ninePatch->GetMargins();
    EXPECT_EQ(m.left, 3);
    EXPECT_EQ(m.top, 2);
    EXPECT_EQ(m.right, 3);
    EXPECT_EQ(m.bottom, 2);
    ASSERT_NE(ninePatch->GetImage(), nullptr);
    EXPECT_EQ(ninePatch->GetImage()->Width(), 10u);
    EXPECT_EQ(ninePatch->GetImage()->Height(), 10u);
    r = R(10, 70, 110, 120);
    ninePatch->DrawPart(t, &r, 0);
    CompareWithReference("frames.png");

    IBitmap* tiny = MakeBitmap(1, 5, [](int, int) { return 0xFF000000u; });
    // A width of one pixel has no room for the guide ring; the refusal keeps the picture loaded
    // before.
    EXPECT_EQ(ninePatch->LoadNinePatch(tiny), E_INVALIDARG);
    EXPECT_EQ(ninePatch->GetImage()->Width(), 10u);
}

TEST_F(SkinTest, FrameAndListAttributes) {
    auto frame = Make<SSkinImgFrame>({{L"margin", L"1,2,3,4"}});
    // Two values replace left and top alone; right and bottom keep 3 and 4. S_FALSE is a success
    // code here.
    EXPECT_EQ(frame->ApplyAttribute(L"margin", L"4,5", TRUE), S_FALSE);
    RECT m = frame->GetMargins();
    EXPECT_EQ(m.left, 4);
    EXPECT_EQ(m.top, 5);
    EXPECT_EQ(m.right, 3);
    EXPECT_EQ(m.bottom, 4);
    EXPECT_EQ(frame->ApplyAttribute(L"margin2", L"1,2,3", TRUE), E_INVALIDARG);
    EXPECT_EQ(frame->ApplyAttribute(L"margin", L"-1,0,0,0", TRUE), E_INVALIDARG);
    EXPECT_EQ(frame->GetMargins().left, 4);
    EXPECT_EQ(frame->ApplyAttribute(L"margin2", L"2dp,3,4px,5", TRUE), S_FALSE);
    EXPECT_EQ(frame->GetMargins().left, 2);
    EXPECT_EQ(frame->GetMargins().bottom, 5);

    struct Bad {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT expected;
    };
    // Filter names are case-sensitive: "High" fails where the tiled list above took "high". The
    // cases run in turn on one list, so the checks after the loop see what all of them left.
    const Bad kBad[] = {
        {L"states", L"0", E_INVALIDARG},         {L"states", L"-3", E_INVALIDARG},
        {L"states", L"many", E_INVALIDARG},      {L"filterLevel", L"High", E_FAIL},
        {L"stateMap", L"0-x-1", E_INVALIDARG},   {L"stateMap", L"0--1", S_FALSE},
        {L"scale", L"0", E_INVALIDARG},          {L"alpha", L"300", S_FALSE},
        {L"src", L"img:missing", E_FAIL},        {L"unknown", L"1", E_FAIL},
    };
    auto list = Make<SSkinImgList>({{L"states", L"4"}, {L"stateMap", L"3-2"}});
    for (const Bad& b : kBad) {
        EXPECT_EQ(list->ApplyAttribute(b.name, b.value, TRUE), b.expected) << "attribute " << b.name;
    }
    EXPECT_EQ(list->GetStates(), 4);
    EXPECT_EQ(list->GetStateMap().size(), 2u);  // "0--1": the empty piece is dropped
    // The low 8 bits stay: 300 - 256 = 44.
    EXPECT_EQ(list->GetAlpha(), 44);             // 300 kept as a byte
    EXPECT_EQ(list->GetScale(), 100);
}

TEST_F(SkinTest, MissingImageDrawsNothingAndSaysSoOnce) {
    auto list = Make<SSkinImgList>({{L"name", L"orphan"}, {L"states", L"2"}});
    IRenderTarget* t = Canvas(40, 40);
    RECT r = R(0, 0, 40, 40);
    // The skin reports to stderr, so both draws must fall between the capture and its read; the
    // name is found once if the second draw stays silent.
    testing::internal::CaptureStderr();
    list->DrawPart(t, &r, 0);
    list->DrawPart(t, &r, 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Pixel(20, 20), skin_test::kBackground);
    size_t first = log.find("orphan");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("orphan", first + 1), std::string::npos) << log;
    EXPECT_EQ(list->GetPartSize().cx, 0);
}

TEST_F(SkinTest, ScrollBarCellGrid) {
    // 90 x 50: nine columns of 10-pixel cells, one row per state, each cell its own colour.
    auto cellColour = [](int column, int row) -> uint32_t {
        // Columns 0 to 8 and rows 0 to 4 keep each channel within a byte: red 40 to 232, green 30
        // to 230, blue 220 down to 60.
        return 0xFF000000u | static_cast<uint32_t>(40 + column * 24) << 16 | static_cast<uint32_t>(30 + row * 50) << 8 |
               static_cast<uint32_t>(220 - column * 20);
    };
    IBitmap* cells = MakeBitmap(90, 50, [&](int x, int y) { return cellColour(x / 10, y / 10); });
    auto bar = Make<SSkinScrollbar>({{L"margin", L"2"}, {L"hasGripper", L"1"}});
    bar->SetImage(cells);
    EXPECT_EQ(bar->GetPartUnit(), 10);
    // The part picks the column and the state the row: the vertical thumb is column 2 and hover is
    // row 1, hence (20, 10).
    RECT thumb = bar->GetPartRect(kSbThumb, kSbHover, TRUE);
    EXPECT_TRUE(skin_test::SameRect(thumb, R(20, 10, 30, 20)));
    // The last column is not divided by state. Row 0 is the corner, even when pushed, row 1 the
    // vertical gripper and row 2 the horizontal one.
    RECT corner = bar->GetPartRect(kSbCorner, kSbPushed, FALSE);
    EXPECT_TRUE(skin_test::SameRect(corner, R(80, 0, 90, 10)));
    RECT gripper = bar->GetPartRect(kSbGripper, kSbNormal, FALSE);
    EXPECT_TRUE(skin_test::SameRect(gripper, R(80, 20, 90, 30)));
    RECT inactive = bar->GetPartRect(kSbLineUp, kSbInactive, FALSE);
    EXPECT_TRUE(skin_test::SameRect(inactive, R(40, 0, 50, 10)));  // no inactive row: normal
    RECT none = bar->GetPartRect(4, kSbNormal, FALSE);
    EXPECT_TRUE(IsRectEmpty(&none));
    // The bitmap has had a fifth row all along, but it counts only once hasInactive is set; the
    // inactive state then reads row 4.
    ASSERT_EQ(bar->ApplyAttribute(L"hasInactive", L"1", TRUE), S_FALSE);
    inactive = bar->GetPartRect(kSbLineUp, kSbInactive, FALSE);
    EXPECT_TRUE(skin_test::SameRect(inactive, R(40, 40, 50, 50)));

    IRenderTarget* t = Canvas(200, 100);
    RECT r = R(10, 10, 20, 90);
    bar->DrawPart(t, &r, MakeScrollBarPart(kSbThumb, kSbHover, true));
    EXPECT_EQ(Pixel(15, 12), cellColour(2, 1));
    EXPECT_EQ(Pixel(15, 50), cellColour(8, 1));  // the vertical gripper, centred
    r = R(30, 10, 190, 20);
    bar->DrawPart(t, &r, MakeScrollBarPart(kSbPageUp, kSbNormal, false));
    // Horizontal parts start at column 4, which puts page-up in column 7 and, below, line-down in
    // column 5.
    EXPECT_EQ(Pixel(100, 15), cellColour(7, 0));
    r = R(30, 30, 40, 40);
    bar->DrawPart(t, &r, MakeScrollBarPart(kSbLineDown, kSbDisabled, false));
    EXPECT_EQ(Pixel(35, 35), cellColour(5, 3));
    r = R(50, 30, 60, 40);
    bar->DrawPart(t, &r, MakeScrollBarPart(kSbCorner, kSbNormal, true));
    r = R(70, 30, 80, 40);
    bar->DrawPart(t, &r, MakeScrollBarPart(99, kSbNormal, true));  // no cell: nothing
    EXPECT_EQ(Pixel(75, 35), skin_test::kBackground);
    CompareWithReference("scrollbar.png");
}
