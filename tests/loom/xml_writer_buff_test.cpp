/*
 * Checks that the writer collects UTF-16 within a fixed capacity, taking sizes in bytes but
 * counting 16-bit units.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SXml.h"
#include "xml_writer_buff.h"

using LOOM::xml_writer_buff;

TEST(xml_writer_buff, ChunksBeyondTheLimitAreDroppedWhole) {
    auto writer = std::make_unique<xml_writer_buff>();
    // 20479 units fill the writer exactly, leaving index 20479 for the terminator, so even one
    // more unit is dropped.
    std::u16string chunk(20479, u'a');
    writer->write(chunk.data(), chunk.size() * 2);
    EXPECT_EQ(writer->size(), 20479u);
    writer->write(u"b", 2);
    EXPECT_EQ(writer->size(), 20479u);
    EXPECT_EQ(writer->buffer()[20479], L'\0');
}

TEST(xml_writer_buff, CountsUtf16UnitsAndJoinsSplitPairs) {
    auto writer = std::make_unique<xml_writer_buff>();
    const char16_t pair[] = u"\U0001F600";
    // Each call passes one surrogate, D83D then DE00, so the halves must meet in the buffer.
    writer->write(pair, 2);
    writer->write(pair + 1, 2);
    writer->write(u"z", 2);
    EXPECT_STREQ(writer->buffer(), L"\U0001F600z");
    EXPECT_EQ(writer->units(), 3u);

    // 20477 + 2 reaches 20479, so the pair still fits and z doesn't.
    std::u16string nearFull(20477, u'a');
    auto limited = std::make_unique<xml_writer_buff>();
    limited->write(nearFull.data(), nearFull.size() * 2);
    limited->write(pair, 4);
    EXPECT_EQ(limited->units(), 20479u) << "a pair is two units";
    limited->write(u"z", 2);
    EXPECT_EQ(limited->units(), 20479u);
}

TEST(xml_writer_buff, TakesTheParsersUtf16Output) {
    LOOM::SXmlDoc doc;
    const char xml[] = "<font face=\"\xE5\xAE\x8B\xE4\xBD\x93\" size=\"12\"/>";
    ASSERT_TRUE(doc.LoadBuffer(xml, sizeof(xml) - 1));
    auto writer = std::make_unique<xml_writer_buff>();
    // format_raw adds no indentation or line breaks, which the exact comparison needs.
    doc.first_child().print(*writer, "", pugi::format_raw, pugi::encoding_utf16);
    EXPECT_STREQ(writer->buffer(), L"<font face=\"\x5B8B\x4F53\" size=\"12\"/>");
}
