/*
 * Checks the two splitters against tables of text and expected pieces. SplitResourceRef cuts at
 * the first colon and keeps empty pieces, while SplitStringByChar cuts at every separator and
 * drops them. Both append to the caller's array and return a count, and the test reads the pieces
 * back as std::wstring to compare them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SplitString.h"

using SW = LOOM::TStringT<wchar_t>;

namespace {

std::vector<std::wstring> Pieces(const LOOM::SDynArray<SW>& parts) {
    std::vector<std::wstring> out;
    for (int i = 0; i < parts.GetCount(); ++i) out.emplace_back(parts[i]);
    return out;
}

}  // namespace

TEST(SplitString, ResourceReferences) {
    struct Case {
        const wchar_t* ref;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"LAYOUT:XML_MAINWND", {L"LAYOUT", L"XML_MAINWND"}},
        {L"plainname", {L"plainname"}},
        {L":x", {L"", L"x"}},
        {L"a:b:c", {L"a", L"b:c"}},
        {L"", {L""}},
    };
    for (const Case& c : cases) {
        // A fresh array for each row, because the splitters append and would otherwise carry
        // pieces over.
        LOOM::SDynArray<SW> parts;
        EXPECT_EQ(LOOM::SplitResourceRef(c.ref, parts), static_cast<int>(c.pieces.size()));
        EXPECT_EQ(Pieces(parts), c.pieces) << c.ref;
    }
}

TEST(SplitString, ByCharDropsEmptyPieces) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L",a,,b,", {L"a", L"b"}},
        {L"size:12,bold:1", {L"size:12", L"bold:1"}},
        {L",,,", {}},
        {L"", {}},
        {L"one", {L"one"}},
    };
    for (const Case& c : cases) {
        LOOM::SDynArray<SW> parts;
        EXPECT_EQ(LOOM::SplitStringByChar(c.text, L',', parts), static_cast<int>(c.pieces.size()));
        EXPECT_EQ(Pieces(parts), c.pieces) << c.text;
    }
}

TEST(SplitString, AppendsToWhatIsThere) {
    LOOM::SDynArray<SW> parts;
    parts.Add(L"first");
    // The 3 is the array's whole count, one piece already there plus "t" and "n".
    EXPECT_EQ(LOOM::SplitResourceRef(L"t:n", parts), 3);
}
