/*
 * Checks the string class, whose copies share one counted block until one of them writes. Empty
 * strings of both character types share a static block that is not counted. Most tests look at the
 * block pointer, its reference count and its capacity as well as the text, since a wrong share or
 * an early release may still show the right characters. The rest cover slices, trimming, searching
 * and replacing.
 */
#include <gtest/gtest.h>

#include "TStringT.h"

using LOOM::TStringData;
using SW = LOOM::TStringT<wchar_t>;
using SA = LOOM::TStringT<char>;

TEST(TStringT, EmptyStringsShareTheStaticBlockAndNeverCountIt) {
    SW a;
    SW b(a);
    SW c(L"x");
    c = a;
    SW d(L"");
    // A null source with length -1 gives the empty string instead of being measured.
    SW e(nullptr, -1);
    SW f(L"abc", 0);
    for (const SW* s : {&a, &b, &d, &e, &f}) EXPECT_EQ(s->GetData(), TStringData::EmptyData());
    // Five and more strings point here, yet the count still reads -1: copying and destroying leave
    // it alone.
    EXPECT_EQ(TStringData::EmptyData()->refs_, -1);
    EXPECT_EQ(TStringData::EmptyData()->length_, 0);
    EXPECT_EQ(TStringData::EmptyData()->capacity_, 0);
}

TEST(TStringT, CopiesShareOneBlockUntilOneOfThemWrites) {
    SW a(L"abc");
    SW b;
    b = a;
    ASSERT_EQ(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetData()->refs_, 2);

    // The block has two owners, so the write moves b to a block of its own and drops the old count
    // from 2 to 1.
    b.AppendChars(1, L"d");
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_EQ(a.GetData()->refs_, 1);
    EXPECT_EQ(b.GetData()->refs_, 1);
    EXPECT_STREQ(a, L"abc");
    EXPECT_STREQ(b, L"abcd");
}

TEST(TStringT, AppendWritesInPlaceOnlyWhenNotShared) {
    SW a;
    wchar_t* buffer = a.GetBufferOfLength(10);
    ASSERT_NE(buffer, nullptr);
    wcscpy(buffer, L"abc");
    // -1 means the length is found from the terminator: 3 characters, while the capacity stays 10.
    a.CommitBuffer(-1);
    ASSERT_EQ(a.GetLength(), 3);
    ASSERT_EQ(a.GetData()->capacity_, 10);

    TStringData* block = a.GetData();
    // 3 + 2 = 5 characters fit the capacity of 10, so no new block is needed.
    a.AppendChars(2, L"de");
    EXPECT_EQ(a.GetData(), block) << "spare room of a private block is used in place";

    // A second owner makes the next append copy, although 6 characters would fit in 10.
    SW shared(a);
    a.AppendChars(1, L"f");
    EXPECT_NE(a.GetData(), block) << "a shared block is never written";
    EXPECT_STREQ(shared, L"abcde");
    EXPECT_STREQ(a, L"abcdef");
}

TEST(TStringT, GrowthIsExact) {
    SW a(L"ab");
    a += L"cde";
    EXPECT_EQ(a.GetLength(), 5);
    EXPECT_EQ(a.GetData()->capacity_, 5);
}

TEST(TStringT, AppendingAStringToItselfIsSafe) {
    SW a(L"ab");
    // The source lies in the block being replaced, so it has to be copied before that block is let
    // go.
    a += a;
    EXPECT_STREQ(a, L"abab");
    // Two characters from index 1 of "abab" are "ba", which gives "ababba".
    a.AppendChars(2, static_cast<const wchar_t*>(a) + 1);
    EXPECT_STREQ(a, L"ababba");
}

TEST(TStringT, AssignmentFromOwnCharactersIsSafe) {
    SW a(L"hello world");
    // The source is the tail of the string's own block; releasing the block before copying would
    // read freed memory.
    a = static_cast<const wchar_t*>(a) + 6;
    EXPECT_STREQ(a, L"world");
}

TEST(TStringT, LeftRightMid) {
    SW abc(L"abc");
    // Out-of-range arguments are clamped, not refused. Mid(-1, 2) moves the start to 0 and keeps
    // the count of 2, giving "ab"; a negative count gives the empty string.
    struct Case {
        SW result;
        const wchar_t* expected;
    } cases[] = {
        {abc.Left(-1), L""},  {abc.Left(2), L"ab"},     {abc.Left(10), L"abc"},
        {abc.Right(-1), L""}, {abc.Right(10), L"abc"},  {abc.Right(1), L"c"},
        {abc.Mid(-1, 2), L"ab"}, {abc.Mid(5, 2), L""},  {abc.Mid(1, 100), L"bc"},
        {abc.Mid(1, -3), L""},  {abc.Mid(3, 1), L""},   {abc.Mid(1, 1), L"b"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.result, c.expected);
}

TEST(TStringT, TrimBlankRemovesOnlyTheFourBlanks) {
    // The blanks are space, tab, carriage return and line feed. Form feed, vertical tab and the
    // no-break space stay, as do blanks between other characters.
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L" \t\r\n \n", L""},
        {L" a b\r\n", L"a b"},
        {L"ab", L"ab"},
        {L"", L""},
        {L"\fa\v", L"\fa\v"},
        {L"\x00A0x\x00A0", L"\x00A0x\x00A0"},
    };
    for (const Case& c : cases) {
        SW s(c.text);
        s.TrimBlank();
        EXPECT_STREQ(s, c.expected) << "input length " << wcslen(c.text);
    }
    SW blank(L"  ");
    blank.TrimBlank();
    // Trimming everything away goes back to the static block instead of keeping an empty private
    // one.
    EXPECT_EQ(blank.GetData(), TStringData::EmptyData());
}

TEST(TStringT, EqualityIsExact) {
    SW a(L"Abc");
    EXPECT_TRUE(a == L"Abc");
    EXPECT_TRUE(L"Abc" == a);
    EXPECT_FALSE(a == L"abc");
    EXPECT_TRUE(a != SW(L"abc"));
    EXPECT_TRUE(SW(L"\U0001F600") == L"\U0001F600");
}

TEST(TStringT, ConcatCopyOfNothingLeavesTheString) {
    SW a(L"keep");
    // Joining two empty pieces succeeds without replacing the text already held.
    EXPECT_TRUE(a.ConcatCopy(0, L"", 0, L""));
    EXPECT_STREQ(a, L"keep");
    EXPECT_STREQ(a + L"er", L"keeper");
}

TEST(TStringT, MakeLowerCopiesBeforeWriting) {
    SW a(L"MiXeD");
    SW b(a);
    b.MakeLower();
    EXPECT_STREQ(a, L"MiXeD");
    EXPECT_STREQ(b, L"mixed");
}

TEST(TStringT, EmptyReleasesTheBlock) {
    SW a(L"abc");
    a.Empty();
    EXPECT_EQ(a.GetData(), TStringData::EmptyData());
}

TEST(TStringT, CommitBufferIsBoundedByTheBlock) {
    SW a;
    wchar_t* p = a.GetBufferOfLength(4);
    ASSERT_NE(p, nullptr);
    // Five characters fill the capacity of 4 and the terminator's slot, so measuring has to stop
    // at the capacity: the length is 4, and asking for 100 gives 4 as well.
    for (int i = 0; i < 5; ++i) p[i] = L'x';  // the terminator slot overwritten as well
    a.CommitBuffer(-1);
    EXPECT_EQ(a.GetLength(), 4);
    a.CommitBuffer(100);
    EXPECT_EQ(a.GetLength(), 4);
}

TEST(TStringT, FindAndReverseFind) {
    SW s(L"a:b:c");
    EXPECT_EQ(s.Find(L':'), 1);
    // The second argument is where the search starts, but the result counts from the beginning of
    // the string.
    EXPECT_EQ(s.Find(L':', 2), 3);
    EXPECT_EQ(s.Find(L':', 4), -1);
    EXPECT_EQ(s.Find(L'z'), -1);
    EXPECT_EQ(s.ReverseFind(L':'), 3);
    EXPECT_EQ(SW().ReverseFind(L':'), -1);
}

TEST(TStringT, Replace) {
    // Matches are taken from left to right without overlap: "aa" in "aaa" matches once at index 0
    // and leaves "ba". An empty search text matches nothing, which also keeps the scan from
    // standing still.
    struct Case {
        const wchar_t* text;
        const wchar_t* from;
        const wchar_t* to;
        int count;
        const wchar_t* expected;
    } cases[] = {
        {L"one\\ntwo\\nthree", L"\\n", L"\n", 2, L"one\ntwo\nthree"},
        {L"aaa", L"a", L"", 3, L""},
        {L"aaa", L"aa", L"b", 1, L"ba"},
        {L"abc", L"x", L"y", 0, L"abc"},
        {L"abc", L"", L"y", 0, L"abc"},
        {L"a\U0001F600b", L"\U0001F600", L"<>", 1, L"a<>b"},
    };
    for (const Case& c : cases) {
        SW s(c.text);
        SW before(s);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_STREQ(s, c.expected);
        EXPECT_STREQ(before, c.text) << "a copy taken before is untouched";
    }
}

TEST(TStringT, NarrowStringsFollowTheSameRules) {
    SA a("abc");
    SA b(a);
    EXPECT_EQ(a.GetData(), b.GetData());
    b += SA("d");
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "abcd");
    SA e;
    e = "";
    // The narrow string ends on the same static block as the wide ones.
    EXPECT_EQ(e.GetData(), TStringData::EmptyData());
}
