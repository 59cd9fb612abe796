/*
 * Checks the packed binary format in both directions, comparing written bytes with hand-built byte
 * strings and reading them back. Writers append to or overwrite a caller's string at a position;
 * readers walk a byte range and report bad data by throwing a `PACKRETCODE`, which `packErrorOf`
 * turns into a number the tests can compare. Much of the reader side feeds short, damaged or
 * random input, and checks that the position stays inside the data and that a map passed in by the
 * caller is not half changed.
 */
#include "kivnet/pack.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>

#include "allocation_probe.h"

using kiv::PackReader;
using kiv::PackTypeDesc;
using kiv::PackWriter;
using kiv::StringMap;

namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  // The cast narrows each int to one byte, so values above 127 such as 0xAB can be listed without
  // a cast at every call.
  for (int v : values) s += char(v);
  return s;
}

// Gives 0 when `read` finishes without throwing, so 0 stands for success in the comparisons. Only
// `PACKRETCODE` is caught: any other exception, such as a failed allocation, escapes and fails the
// test.
int packErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (kiv::PACKRETCODE code) {
    return code;
  }
  return 0;
}

}  // namespace

TEST(PackWriter, WritesBigEndianIntegersAndStrings) {
  std::string out;
  PackWriter w(out);
  w.writeByte(0xAB);
  w.writeUint32(0x01020304);
  w.writeUint64(0x1122334455667788ULL);
  // The explicit length keeps the zero byte in the middle; built from the bare literal, the string
  // would end after 'x'.
  w.writeString(std::string("x\0y", 3));
  EXPECT_EQ(out, bytes({0xAB, 1, 2, 3, 4, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0, 3, 'x', 0, 'y'}));
  EXPECT_EQ(w.position(), out.size());
}

TEST(PackWriter, OverwritesAtItsPositionAndExtendsPastTheEnd) {
  std::string target = "ABCDEFGH";
  PackWriter w(target, 2);
  w.writeUint32(0x31323334);
  EXPECT_EQ(target, "AB1234GH");
  // Starting at 6 of 8 bytes, the four-byte write replaces "GH" and then grows the string to 10.
  PackWriter tail(target, 6);
  tail.writeUint32(0x35363738);
  EXPECT_EQ(target, "AB12345678");
}

TEST(PackWriter, WritesAStringMapInAscendingKeyOrder) {
  std::string out;
  PackWriter(out).writeStringMap(StringMap{{"b", "2"}, {"a", "1"}});
  // The tag bytes are 10 for the map and 64 for its string keys and values, then a two-byte count
  // and four-byte length prefixes. The input lists "b" first, yet "a" is written first.
  EXPECT_EQ(out, bytes({10, 64, 64, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 1, '1', 0, 0, 0, 1, 'b', 0, 0, 0, 1, '2'}));
}

TEST(PackWriter, RefusesAMapTheCountCannotDescribe) {
  StringMap big;
  // 65536 entries is one more than the two-byte count can hold, whose largest value is 65535.
  for (int i = 0; i < 65536; ++i) big[std::to_string(i)] = "";
  std::string out = "keep";
  PackWriter w(out, 4);
  EXPECT_THROW(w.writeStringMap(big), std::length_error);
  // The refusal has to come before the first byte is written, or the target would keep a header
  // with no usable map behind it.
  EXPECT_EQ(out, "keep");
  big.erase(big.begin());
  // The same writer still stands at position 4 after the refusal, so the full 65535-entry map
  // lands right behind "keep".
  w.writeStringMap(big);
  PackReader r(out.data() + 4, out.size() - 4);
  StringMap back;
  r.readStringMap(back);
  EXPECT_EQ(back.size(), 65535u);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(PackReader, ReadsWhatTheWriterWrote) {
  std::string out;
  PackWriter w(out);
  w.writeUint32(0xFFFFFFFF);
  w.writeUint64(0x8000000000000001ULL);
  w.writeString("");
  // 70000 does not fit in 16 bits, so this fails if a string length is cut to two bytes.
  w.writeString(std::string(70000, 'z'));
  w.writeStringMap(StringMap{{"", ""}, {"k", std::string("\0v", 2)}});
  PackReader r(out);
  EXPECT_EQ(r.readUint32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.readUint64(), 0x8000000000000001ULL);
  std::string s;
  r.readString(s);
  EXPECT_EQ(s, "");
  r.readString(s);
  EXPECT_EQ(s, std::string(70000, 'z'));
  StringMap m;
  r.readStringMap(m);
  EXPECT_EQ(m, (StringMap{{"", ""}, {"k", std::string("\0v", 2)}}));
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(PackReader, ShortDataThrowsLengthErrorWithoutMoving) {
  struct Case {
    const char* name;
    std::string data;
    std::function<void(PackReader&)> read;
  };
  std::string s;
  StringMap m;
  PackTypeDesc d;
  // The huge lengths catch bounds checks that overflow: in 32 bits, 4 + 0xFFFFFFFF wraps to 3,
  // which would seem to fit in the four bytes present.
  const Case cases[] = {
      {"byte of nothing", "", [](PackReader& r) { r.readByte(); }},
      {"u16 of 1 byte", bytes({1}), [](PackReader& r) { r.readUint16(); }},
      {"u32 of 3 bytes", bytes({1, 2, 3}), [](PackReader& r) { r.readUint32(); }},
      {"u64 of 7 bytes", bytes({1, 2, 3, 4, 5, 6, 7}), [](PackReader& r) { r.readUint64(); }},
      {"string length without bytes", bytes({0, 0, 0, 5, 'a', 'b', 'c', 'd'}), [&](PackReader& r) { r.readString(s); }},
      {"string length 0xFFFFFFF0", bytes({0xFF, 0xFF, 0xFF, 0xF0}) + std::string(96, 'x'),
       [&](PackReader& r) { r.readString(s); }},
      {"string length 0xFFFFFFFF", bytes({0xFF, 0xFF, 0xFF, 0xFF}), [&](PackReader& r) { r.readString(s); }},
      {"map descriptor cut", bytes({10, 64}), [&](PackReader& r) { r.readTyped(d); }},
      {"map without count", bytes({10, 64, 64, 0}), [&](PackReader& r) { r.readStringMap(m); }},
      {"map count beyond entries", bytes({10, 64, 64, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 0}),
       [&](PackReader& r) { r.readStringMap(m); }},
      {"map value cut", bytes({10, 64, 64, 0, 1, 0, 0, 0, 1, 'a', 0, 0, 0, 9, 'v'}),
       [&](PackReader& r) { r.readStringMap(m); }},
      {"skip past end", bytes({1, 2}), [](PackReader& r) { r.skip(3); }},
  };
  for (const Case& c : cases) {
    PackReader r(c.data);
    EXPECT_EQ(packErrorOf([&] { c.read(r); }), kiv::PACK_LENGTH_ERROR) << c.name;
    // Map cases, picked out by the start of their name, read several items and may have passed
    // some before the failure. The others read a single item, which must leave the position at 0.
    if (std::string(c.name).rfind("map", 0) != 0) {
      EXPECT_EQ(r.position(), 0u) << c.name;
    }
  }
}

TEST(PackReader, DecodesTypeDescriptors) {
  PackTypeDesc d;
  // One byte carries both parts of the descriptor: 0x4A is type 64 plus subtype 10, as 0x45 below
  // is 64 plus 5.
  const std::string tag4A = bytes({0x4A});
  PackReader bytesTag(tag4A);
  bytesTag.readTyped(d);
  EXPECT_EQ(d.type, 64);
  EXPECT_EQ(d.subtype, 10);
  EXPECT_TRUE(d.params.empty());

  const std::string mapTags = bytes({10, 64, 0x45, 7});
  PackReader map(mapTags);
  map.readTyped(d);
  EXPECT_EQ(d.type, 10);
  EXPECT_EQ(d.subtype, 0);
  ASSERT_EQ(d.params.size(), 2u);
  EXPECT_EQ(d.params[0].type, 64);
  EXPECT_EQ(d.params[1].subtype, 5);
  // The descriptor ends after the map's two parameters, so the trailing 7 stays unread.
  EXPECT_EQ(map.remaining(), 1u);

  // A map of string to array of strings nests three levels deep.
  const std::string nestedTags = bytes({10, 64, 80, 64});
  PackReader nested(nestedTags);
  nested.readTyped(d);
  ASSERT_EQ(d.params.size(), 2u);
  EXPECT_EQ(d.params[1].type, 80);
  ASSERT_EQ(d.params[1].params.size(), 1u);
  EXPECT_EQ(d.params[1].params[0].type, 64);
}

TEST(PackReader, RefusesDescriptorsNestedBeyondTheLimit) {
  // Damaged data could nest maps until the stack runs out.
  std::string deep(100000, char(10));
  PackTypeDesc d;
  PackReader r(deep);
  EXPECT_EQ(packErrorOf([&] { r.readTyped(d); }), kiv::PACK_TYPE_ERROR);

  // Each 80 is an array that needs one parameter, and the final 64 needs none. The limit minus one
  // arrays plus the string make exactly the allowed number of levels; one more array is refused.
  std::string atLimit(kiv::kPackMaxTypeDepth - 1, char(80));
  atLimit += char(64);
  PackReader ok(atLimit);
  EXPECT_EQ(packErrorOf([&] { ok.readTyped(d); }), 0);
  std::string overLimit(kiv::kPackMaxTypeDepth, char(80));
  overLimit += char(64);
  PackReader over(overLimit);
  EXPECT_EQ(packErrorOf([&] { over.readTyped(d); }), kiv::PACK_TYPE_ERROR);
}

TEST(PackReader, StringMapMergesIntoTheCallersMap) {
  std::string out;
  PackWriter(out).writeStringMap(StringMap{{"a", "new"}, {"c", "3"}});
  // Covers the three outcomes of a merge: "a" is replaced, "b" is kept though the data lacks it,
  // and "c" is added.
  StringMap m{{"a", "old"}, {"b", "2"}};
  PackReader r(out);
  r.readStringMap(m);
  EXPECT_EQ(m, (StringMap{{"a", "new"}, {"b", "2"}, {"c", "3"}}));

  StringMap untouched{{"x", "1"}};
  const std::string emptyMap = bytes({10, 64, 64, 0, 0});
  PackReader empty(emptyMap);
  empty.readStringMap(untouched);
  EXPECT_EQ(untouched, (StringMap{{"x", "1"}}));
}

TEST(PackReader, MapCountBeyondTheDataIsRefusedBeforeMakingRoom) {
  // Six bytes once claimed 65535 entries and got megabytes of room for them.
  const std::string claim = bytes({10, 64, 64, 0xFF, 0xFF}) + std::string(16, '\0');
  StringMap m{{"a", "old"}};
  PackReader r(claim);
  int error = 0;
  size_t allocated = kivtest::bytesAllocatedBy([&] { error = packErrorOf([&] { r.readStringMap(m); }); });
  EXPECT_EQ(error, kiv::PACK_LENGTH_ERROR);
  EXPECT_LT(allocated, 4096u);
  EXPECT_EQ(m, (StringMap{{"a", "old"}}));

  // A count the bytes can hold is still read entry by entry.
  const std::string two = bytes({10, 64, 64, 0, 2}) + std::string(16, '\0');
  StringMap read;
  PackReader r2(two);
  r2.readStringMap(read);
  // Both entries have the empty key, so a count of 2 leaves one entry in the map while all bytes
  // are consumed.
  EXPECT_EQ(read, (StringMap{{"", ""}}));
  EXPECT_EQ(r2.remaining(), 0u);
}

TEST(PackReader, DamagedStringMapLeavesTheCallersMap) {
  std::string out;
  PackWriter(out).writeStringMap(StringMap{{"a", "new"}, {"b", "2"}});
  StringMap m{{"a", "old"}};
  // The first entry ends at byte 17 of 27. From that cut on "a" = "new" is complete, yet the
  // caller must still see "old", so nothing may be merged until the whole map has been read.
  for (size_t cut = 0; cut < out.size(); ++cut) {
    PackReader r(out.data(), cut);
    EXPECT_NE(packErrorOf([&] { r.readStringMap(m); }), 0) << cut;
    EXPECT_EQ(m, (StringMap{{"a", "old"}})) << cut;
  }
}

TEST(PackReader, RandomBytesNeverReadOutside) {
  std::mt19937 rng(5);
  for (int i = 0; i < 5000; ++i) {
    std::string data(rng() % 64, '\0');
    // About a quarter of the bytes are forced to 10, the map tag, so that more inputs get past the
    // first check. The fixed seed makes a failure repeatable.
    for (char& c : data) c = char(rng() % 4 == 0 ? 10 : rng());
    StringMap m;
    PackReader r(data);
    int code = packErrorOf([&] { r.readStringMap(m); });
    EXPECT_TRUE(code == 0 || code == kiv::PACK_LENGTH_ERROR || code == kiv::PACK_TYPE_ERROR);
    EXPECT_LE(r.position(), data.size());
  }
}

TEST(PackReader, StringMapOfAnotherTypeThrowsTypeError) {
  StringMap m;
  // A string, an array of strings, and a string whose subtype is 10: the map tag's number in the
  // subtype does not make it a map.
  for (const std::string& data : {bytes({64, 0, 0}), bytes({80, 64, 0, 0}), bytes({0x4A})}) {
    PackReader r(data);
    EXPECT_EQ(packErrorOf([&] { r.readStringMap(m); }), kiv::PACK_TYPE_ERROR);
  }
}
