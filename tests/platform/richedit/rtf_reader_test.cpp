// The plain text of rich-text documents, and reading them in with EM_STREAMIN.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "rtf_reader.h"
#include "text_field.h"

namespace richedit_test {
namespace {

using platform_richedit::RtfToPlainText;

// Each case pairs a document with its text. A paragraph or line break becomes a single \r, and a
// \par that ends the document adds none, so "Hello\par World\par" gives "Hello\rWorld".
TEST(RtfReaderTest, TakesThePlainTextOut) {
    struct Case {
        const char* rtf;
        std::u16string text;
    };
    const Case cases[] = {
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}\f0\fs20 Hello\par World\par})",
         u"Hello\rWorld"},
        {R"({\rtf1 a\tab b\line c})", u"a\tb\rc"},
        {R"({\rtf1 \{braces\} and \\ backslash})", u"{braces} and \\ backslash"},
        {R"({\rtf1 caf\'e9 \'80})", u"caf\u00e9 \u20ac"},
        {R"({\rtf1\ansi\ansicpg936 \'d6\'d0\'ce\'c4})", u"\u4e2d\u6587"},
        {R"({\rtf1\uc1 \u1605?\u1585?!})", u"\u0645\u0631!"},
        {R"({\rtf1\uc2 \u-3913\'3f\'3f x})", u"\uf0b7 x"},
        {R"({\rtf1{\*\generator Writer;}{\info{\title T}}visible{\*\unknowndest hidden}})", u"visible"},
        {R"({\rtf1 nb\~sp\-x\_y\emdash\bullet})", u"nb\u00a0spx\u2011y\u2014\u2022"},
        {R"({\rtf1 {\pict\pngblip 89504e47}after})", u"after"},
        {"{\\rtf1 line\r\nbreaks\n in source}", u"linebreaks in source"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, RtfToPlainText(c.rtf)) << c.rtf;
}

// Broken input is no error: unclosed or surplus braces are passed over, and an escape cut short
// gives nothing.
TEST(RtfReaderTest, MalformedInputEndsWithWhatCouldBeRead) {
    EXPECT_EQ(u"open", RtfToPlainText("{\\rtf1 open"));
    EXPECT_EQ(u"x", RtfToPlainText("}}}x{{"));
    EXPECT_EQ(u"", RtfToPlainText("\\"));
    EXPECT_EQ(u"", RtfToPlainText("{\\rtf1 \\'4"));
    // The count is far beyond both the input and 32 bits. It must swallow the rest, not wrap round
    // to a small number that would let "abc" through.
    EXPECT_EQ(u"", RtfToPlainText("{\\rtf1 \\bin99999999999 abc}"));
    // At this depth a reader that recursed once for each group could run out of stack.
    EXPECT_EQ(u"deep", RtfToPlainText(std::string(200000, '{') + "deep"));
    const std::string longWord = "{\\rtf1 \\" + std::string(100000, 'a') + " tail}";
    RtfToPlainText(longWord);  // must simply end
    // Zeros in any form are not text: they would cut what follows off.
    EXPECT_EQ(u"abcd", RtfToPlainText(std::string("{\\rtf1 a\0b\\u0?c\\'00d}", 21)));
}

// The offset only moves forward, so one Source serves a single stream.
struct Source {
    std::string bytes;
    size_t offset = 0;
};

// Hands out at most seven bytes a call, so control words and escapes get split between calls and
// the reader has to join them. Sixteen bytes would come as 7, 7, 2 and then 0, which ends the
// stream.
DWORD CALLBACK ReadSmallChunks(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) {
    auto* source = reinterpret_cast<Source*>(cookie);
    // The offset never passes the size, so the subtraction cannot wrap.
    const size_t n = std::min<size_t>({static_cast<size_t>(cb), 7, source->bytes.size() - source->offset});
    std::memcpy(buffer, source->bytes.data() + source->offset, n);
    source->offset += n;
    *pcb = static_cast<LONG>(n);
    return 0;
}

// A nonzero return stops the stream, and the caller finds that number in dwError.
DWORD CALLBACK FailingRead(DWORD_PTR, LPBYTE, LONG, LONG* pcb) {
    *pcb = 0;
    return 5;
}

TEST(RtfReaderTest, StreamsInThroughTheCallback) {
    HostConfig config;
    config.bits = TXTBIT_MULTILINE;
    TextField field(config);
    Source source{R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 First line\par Second \u1605?line})"};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, ReadSmallChunks};
    // The count takes the paragraph break as one character: 10 + 1 + 7 + 1 + 4 = 23. Text() gives
    // it back as \r\n, one character more.
    EXPECT_EQ(23, field.Send(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream)));
    EXPECT_EQ(L"First line\r\nSecond \u0645line", field.Text());
    EXPECT_EQ(0u, stream.dwError);

    EDITSTREAM failing{0, 0, FailingRead};
    // Without SFF_SELECTION a stream replaces the whole content, so one that fails before its
    // first byte leaves the field empty rather than with the earlier text.
    field.Send(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&failing));
    EXPECT_EQ(5u, failing.dwError);
    EXPECT_EQ(L"", field.Text());
}

}  // namespace
}  // namespace richedit_test
