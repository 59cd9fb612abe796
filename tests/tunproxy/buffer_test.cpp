/*
 * Exercises the memory and text helpers: arena blocks, bounded buffers, formatting into fixed
 * space and character classes. A buffer's content is len bytes starting at offset inside capacity
 * bytes, and the append, skip and copy tests check that a refused operation is reported by a false
 * result. The arena tests fix the block layout itself, since code outside the arena functions
 * walks it. The log formatter is held against vsnprintf as the reference, while the other helpers
 * are compared with literal results.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "log_fixture.h"
#include "tunproxy/buffer.h"
#include "tunproxy/char_class.h"
#include "tunproxy/mem_arena.h"
#include "tunproxy/text_format.h"

namespace {

using ::testing::HasSubstr;

// The walk another component does on an arena it was handed: each block
// starts with the previous head, the caller's bytes follow.
int walk_and_release(mem_arena* arena) {
  int blocks = 0;
  void* block = arena->head;
  while (block != nullptr) {
    // The link lies inside the block, so it has to be read before free makes the block's memory
    // invalid.
    void* previous = *static_cast<void**>(block);
    free(block);
    block = previous;
    ++blocks;
  }
  // Without this the arena would still point at freed blocks, and a later walk or arena_free would
  // touch them again.
  arena->head = nullptr;
  return blocks;
}

TEST(MemArena, BlocksFormAListAnyOwnerCanWalk) {
  mem_arena arena{};
  auto* first = static_cast<char*>(arena_alloc(&arena, 16));
  auto* second = static_cast<char*>(arena_alloc(&arena, 300));
  // Taken before string_copy below, which allocates another block and so moves the head.
  void* second_block = arena.head;
  // The caller's pointer lies one pointer size behind the start of the block, and those first
  // bytes hold the link to the previous block.
  EXPECT_EQ(static_cast<void*>(second - sizeof(void*)), second_block);
  EXPECT_EQ(*static_cast<void**>(second_block), static_cast<void*>(first - sizeof(void*)));
  EXPECT_EQ(second[299], 0) << "arena blocks are zeroed";
  EXPECT_STREQ(string_copy("text", &arena), "text");
  EXPECT_EQ(string_copy(nullptr, &arena), nullptr);
  // Three blocks: 16 bytes, 300 bytes and the copy of "text". Copying a null string gives null and
  // allocates nothing.
  EXPECT_EQ(walk_and_release(&arena), 3);
}

TEST(MemArena, FreeEmptiesTheArena) {
  mem_arena arena{};
  arena_alloc(&arena, 8);
  arena_alloc(&arena, 8);
  arena_free(&arena);
  EXPECT_EQ(arena.head, nullptr);
  // Freeing an arena that is already empty must do no harm.
  arena_free(&arena);
  // With no arena the block comes straight from the heap without a link in front, so the caller
  // owns it and passes this very pointer to free.
  char* heap = static_cast<char*>(arena_alloc(nullptr, 4));
  EXPECT_EQ(heap[3], 0);
  free(heap);
}

TEST(Buffer, LengthAndDataOfInvalidBuffers) {
  uint8_t bytes[8] = {};
  // The initializers are capacity, offset, len and data. A null data pointer or a negative len
  // makes a buffer invalid, and then BLEN gives 0 and buf_data gives null, whatever the other
  // fields say.
  buffer none{8, 0, 4, nullptr};
  buffer negative{8, 0, -1, bytes};
  buffer good{8, 2, 4, bytes};
  EXPECT_EQ(BLEN(&none), 0);
  EXPECT_EQ(buf_data(&none), nullptr);
  EXPECT_EQ(BLEN(&negative), 0);
  EXPECT_EQ(buf_data(&negative), nullptr);
  EXPECT_EQ(BLEN(&good), 4);
  EXPECT_EQ(buf_data(&good), bytes + 2);
  EXPECT_TRUE(buf_safe(&good));
  // Content from offset 6 with length 4 would end at 10, beyond the capacity of 8.
  buffer past{8, 6, 4, bytes};
  EXPECT_FALSE(buf_safe(&past));
  EXPECT_FALSE(buf_safe(&negative));
}

TEST(Buffer, AppendNeedsRoomBehindTheContent) {
  uint8_t bytes[16] = {};
  const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    int n;
    bool ok;
  };
  // Offset 4 and length 4 leave 16 - 8 = 8 bytes free, so 8 just fits and 10 is refused. Appending
  // nothing succeeds, and a negative count is an error.
  const Case cases[] = {{10, false}, {8, true}, {0, true}, {-1, false}};
  for (const Case& c : cases) {
    buffer buf{16, 4, 4, bytes};
    EXPECT_EQ(buf_append(&buf, data, c.n), c.ok) << c.n;
    // A refused append must leave the length as it was; there is no partial append.
    EXPECT_EQ(buf.len, c.ok ? 4 + c.n : 4) << c.n;
  }
  buffer full{16, 4, 4, bytes};
  ASSERT_TRUE(buf_append(&full, data, 8));
  // New bytes go to offset + len, here 4 + 4 = 8, and not to the start of the storage.
  EXPECT_EQ(memcmp(bytes + 8, data, 8), 0);
  EXPECT_FALSE(buf_append_u8(&full, 1));
  buffer invalid{16, 0, -1, bytes};
  EXPECT_FALSE(buf_append(&invalid, data, 1));
}

TEST(Buffer, BigEndianSkipAndCopy) {
  buffer buf = buf_alloc(8);
  ASSERT_TRUE(buf_append_u32be(&buf, 0x01020304));
  ASSERT_TRUE(buf_append_u8(&buf, 5));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf_data(&buf)), 5), std::string("\x01\x02\x03\x04\x05", 5));
  // The content is 5 bytes long, so skipping 6 would pass its end. A negative skip, which would
  // move back in front of the content, is refused too.
  EXPECT_FALSE(buf_skip(&buf, 6));
  EXPECT_FALSE(buf_skip(&buf, -1));
  // Skipping moves the offset forward and shortens the length by the same amount: offset 0 becomes
  // 2 and length 5 becomes 3. The bytes themselves stay where they are.
  ASSERT_TRUE(buf_skip(&buf, 2));
  EXPECT_EQ(buf.offset, 2);
  EXPECT_EQ(BLEN(&buf), 3);
  // Room for just the 3 bytes that are left, so the first copy fills it and the second one must
  // fail.
  buffer copy = buf_alloc(3);
  EXPECT_TRUE(buf_copy(&copy, &buf));
  EXPECT_EQ(buf_data(&copy)[0], 3);
  EXPECT_FALSE(buf_copy(&copy, &buf)) << "no room left";
  buf_release(&buf);
  buf_release(&copy);
  // Release also clears the fields, so the buffer reads as invalid afterwards instead of pointing
  // at freed memory.
  EXPECT_EQ(buf.data, nullptr);
  EXPECT_EQ(buf.capacity, 0);
}

TEST(Buffer, FormattedAppendStopsAtTheCapacity) {
  uint8_t bytes[12];
  buffer buf{};
  buf_wrap(&buf, bytes, sizeof(bytes));
  // The array is not initialized, so this zero comes from buf_wrap, which makes the wrapped
  // storage an empty string.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_TRUE(buf_append_fmt(&buf, "%s-%d", "ab", 7));
  EXPECT_EQ(buf.len, 4);
  // After "ab-7" 8 of the 12 bytes are free, and one of them is needed for the terminator. Seven
  // digits fit, which makes the length 4 + 7 = 11. Unlike buf_append, a formatted append that does
  // not fit keeps the part that did and still returns false.
  EXPECT_FALSE(buf_append_fmt(&buf, "%s", "0123456789"));
  EXPECT_EQ(buf.len, 11);
  EXPECT_STREQ(reinterpret_cast<char*>(bytes), "ab-70123456");
  EXPECT_FALSE(buf_append_fmt(&buf, "x")) << "no free room";
}

class BufferLogTest : public LogFixture {};

TEST_F(BufferLogTest, OversizedBuffersAreRefusedWithAFatalMessage) {
  // The refusal is reported through the log and an empty buffer, and the call returns here, so
  // callers have to cope with a null data pointer.
  buffer big = buf_alloc(1000000);
  EXPECT_EQ(big.data, nullptr);
  EXPECT_EQ(big.capacity, 0);
  mem_arena arena{};
  buffer in_arena = buf_alloc_arena(1000000, &arena);
  EXPECT_EQ(in_arena.data, nullptr);
  // The size is checked before anything is taken from the arena.
  EXPECT_EQ(arena.head, nullptr);
  // The limit is inclusive: a buffer of exactly BUF_SIZE_MAX bytes is allowed.
  buffer largest = buf_alloc(BUF_SIZE_MAX);
  EXPECT_NE(largest.data, nullptr);
  buf_release(&largest);
  EXPECT_THAT(log_text(), HasSubstr(" fatal buffer size error, size=1000000 tid:"));
  EXPECT_THAT(log_text(), HasSubstr("Exiting due to fatal error"));
}

TEST(TextFormat, FormatTextReportsCutting) {
  char small[5];
  // Five bytes hold four characters and the terminator. "abcdef" is cut to "abcd" and reported as
  // false, while "1234" fits exactly and gives true.
  EXPECT_FALSE(format_text(small, sizeof(small), "%s", "abcdef"));
  EXPECT_STREQ(small, "abcd");
  EXPECT_TRUE(format_text(small, sizeof(small), "%d", 1234));
  // With size 0 there is no room even for a terminator, so the result is false.
  EXPECT_FALSE(format_text(small, 0, "x"));
}

// The log's own formatter against the C library's, text, cut and result alike.
// Formats through format_log_text, through a shape of the format (as a log call site does)
// and through vsnprintf, and compares the three; a text with a line feed must be said to have
// one (a cut one may be said to have one that fell beyond the cut).
::testing::AssertionResult formats_as_the_c_library(size_t size, const char* format, ...) {
  // One byte more than the formatter is told about, filled with '#'. The strings are compared over
  // their full length, so a write beyond the given size shows up as a difference.
  std::string ours(size + 1, '#');
  std::string shaped(size + 1, '#');
  std::string library(size + 1, '#');
  va_list args;
  va_start(args, format);
  va_list for_shape;
  // Formatting uses up a va_list, so each of the three runs needs its own copy, made before the
  // first run starts.
  va_copy(for_shape, args);
  va_list again;
  va_copy(again, args);
  // For size 0 the formatters get a null pointer, which vsnprintf permits because it then writes
  // nothing and just counts.
  const int our_result = format_log_text(size > 0 ? &ours[0] : nullptr, size, format, args);
  const log_format_shape shape(format);
  bool line_feed = false;
  const int shaped_result =
      format_log_text_shaped(size > 0 ? &shaped[0] : nullptr, size, shape, for_shape, &line_feed);
  const int library_result = vsnprintf(size > 0 ? &library[0] : nullptr, size, format, again);
  va_end(again);
  va_end(for_shape);
  va_end(args);
  const bool library_line_feed = size > 0 && strchr(library.c_str(), '\n') != nullptr;
  // The results are compared too, since on a cut text the C library returns the length the full
  // text would have had. The line feed test is one-sided: missing one that is in the text fails,
  // reporting one that was cut off does not.
  if (our_result == library_result && ours == library && shaped_result == library_result && shaped == library &&
      (line_feed || !library_line_feed))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << format << "\" into " << size << ": \"" << ours.c_str() << "\" ("
                                       << our_result << "), shaped \"" << shaped.c_str() << "\" (" << shaped_result
                                       << ", line feed " << line_feed << ") against \"" << library.c_str() << "\" ("
                                       << library_result << ")";
}

TEST(TextFormat, LogTextIsTheCLibrarysText) {
  // 1280 holds every text in the loop, 12 and 5 cut the longer ones, 1 has room for the terminator
  // alone and 0 for nothing at all.
  const size_t sizes[] = {1280, 12, 5, 1, 0};
  for (size_t size : sizes) {
    EXPECT_TRUE(formats_as_the_c_library(size, "plain text, no conversion"));
    EXPECT_TRUE(formats_as_the_c_library(size, "enter %s", "int tun_read_queue(tuntap_t*)"));
    EXPECT_TRUE(formats_as_the_c_library(size, "WIN32 I/O: TAP Read immediate return [%d,%d]", 65535, 52));
    EXPECT_TRUE(formats_as_the_c_library(size, "%s %s returned %d", "", "write to TUN/TAP", -1));
    EXPECT_TRUE(formats_as_the_c_library(size, "%d %d %i", INT_MIN, INT_MAX, 0));
    EXPECT_TRUE(formats_as_the_c_library(size, "%u %x %u", 0u, 0xdeadbeefu, UINT_MAX));
    EXPECT_TRUE(formats_as_the_c_library(size, "%ld %lu %lx", LONG_MIN, ULONG_MAX, 255ul));
    EXPECT_TRUE(formats_as_the_c_library(size, "%lld|%llu|%llx", LLONG_MIN, ULLONG_MAX, 0x123456789abcull));
    EXPECT_TRUE(formats_as_the_c_library(size, "size=%zu, %zd", size_t(1) << 40, ptrdiff_t(-7)));
    EXPECT_TRUE(formats_as_the_c_library(size, "100%% [%c%c]", 'o', 'k'));
    EXPECT_TRUE(formats_as_the_c_library(size, "line\nfeed %s\n", "a\nb"));
    // Conversions it leaves to the library, also after ones it made itself.
    EXPECT_TRUE(formats_as_the_c_library(size, "%s then %5d|%-4s|%.2s|%08x", "made", 42, "ab", "xyz", 255u));
    EXPECT_TRUE(formats_as_the_c_library(size, "%d then %p %f %hd", 7, static_cast<void*>(nullptr), 2.5, short(-3)));
    EXPECT_TRUE(formats_as_the_c_library(size, "null %s", static_cast<const char*>(nullptr)));
    EXPECT_TRUE(formats_as_the_c_library(size, "%ls and %lc", L"wide", wint_t(L'w')));
    EXPECT_TRUE(formats_as_the_c_library(size, "ends with %"));
    EXPECT_TRUE(formats_as_the_c_library(size, "a line feed in a %c value", '\n'));
    // More conversions than a shape holds: the format is read every time.
    EXPECT_TRUE(formats_as_the_c_library(size, "%d %d %d %d %d %d %d %d %d|%s", 1, 2, 3, 4, 5, 6, 7, 8, 9, "nine"));
  }
  const std::string long_text(3000, 'x');
  // The text is cut inside the long string, but what follows must still be counted: 3000 + 1 + 1 =
  // 3002. In the next line a number is written before the cut, and the full length is 1 + 1 + 3000
  // + 1 + 1 = 3004.
  EXPECT_TRUE(formats_as_the_c_library(1280, "%s|%d", long_text.c_str(), 5));
  EXPECT_TRUE(formats_as_the_c_library(1280, "%d|%s|%d", 5, long_text.c_str(), 6));
}

TEST(TextFormat, DecimalDigitsOfEveryMagnitude) {
  // The values sit on both sides of the changes in digit count, such as 9 and 10 or 99 and 100.
  // INT_MIN is the special one, as its positive counterpart does not fit in an int.
  const int values[] = {0, 7, 9, 10, 42, 99, 100, 101, 999, 1000, 475000, 65535, 1000000, 99999999,
                        INT_MAX, -1, -10, -99, -100, -12345, INT_MIN};
  for (int value : values) {
    char text[16];
    const size_t n = append_decimal(text, value);
    // The returned count gives the end of the text, so the check does not depend on a terminator.
    // The longest value, INT_MIN, takes 11 characters.
    EXPECT_EQ(std::string(text, n), std::to_string(value));
  }
}

TEST(TextFormat, HexGroupsOfFourBytes) {
  const uint8_t bytes[9] = {0x06, 0x04, 0x08, 0x08, 0x08, 0x08, 0xab, 0xcd, 0xef};
  mem_arena arena{};
  // Each byte gives two digits and a blank separates groups of four bytes. The last group may be
  // short, as with the single byte ef.
  EXPECT_STREQ(format_hex(bytes, 9, &arena), "06040808 0808abcd ef");
  EXPECT_STREQ(format_hex(bytes, 6, &arena), "06040808 0808");
  EXPECT_STREQ(format_hex(bytes, 0, &arena), "");
  arena_free(&arena);
}

TEST(CharClass, SingleClassesAndSets) {
  struct Case {
    unsigned char c;
    uint32_t set;
    bool in;
  };
  // A set is a mask of classes, and a character is in it when one of them matches, so '-' is in
  // CC_DASH | CC_DOT. The empty mask 0 matches nothing. Note that 200 counts as printable although
  // it is not ASCII, and that a line feed is a space but not a blank.
  const Case cases[] = {
      {'a', CC_ALPHA, true},      {'5', CC_ALPHA, false},     {'5', CC_ALNUM, true},       {'\t', CC_BLANK, true},
      {'\n', CC_SPACE, true},     {'\n', CC_BLANK, false},    {127, CC_PRINT, false},      {200, CC_PRINT, true},
      {200, CC_ASCII, false},     {'_', CC_UNDERBAR, true},   {'-', CC_DASH | CC_DOT, true}, {'f', CC_XDIGIT, true},
      {'g', CC_XDIGIT, false},    {'\0', CC_NULL, true},      {'?', CC_QUESTION_MARK, true}, {'*', CC_ASTERISK, true},
      {'x', 0, false},            {'x', CC_ANY, true},        {1, CC_CNTRL, true},         {'!', CC_PUNCT, true},
  };
  for (const Case& c : cases) {
    // The cast prints the character's number, which stays readable for control characters.
    EXPECT_EQ(char_class(c.c, c.set), c.in) << int(c.c) << " in " << c.set;
  }
}

TEST(CharClass, StringModRemovesOrReplaces) {
  // The string is changed in place, hence arrays instead of pointers to literals. The arguments
  // after it are the allowed set, the excluded set and the replacement, where 0 means that the
  // character is removed. The result is true if nothing had to change.
  char removed[] = "a\tb";
  EXPECT_FALSE(string_mod(removed, CC_PRINT, 0, 0));
  EXPECT_STREQ(removed, "ab");
  char replaced[] = "if-config";
  EXPECT_FALSE(string_mod(replaced, CC_ALNUM | CC_UNDERBAR, 0, '_'));
  EXPECT_STREQ(replaced, "if_config");
  char rejected[] = "a=b";
  // Exclusion wins over permission: '=' is printable but also in the excluded set, so it goes.
  EXPECT_FALSE(string_mod(rejected, CC_PRINT, CC_EQUAL, 0));
  EXPECT_STREQ(rejected, "ab");
  char clean[] = "clean";
  EXPECT_TRUE(string_mod(clean, CC_ALPHA, 0, 0));
  EXPECT_TRUE(string_class("no-blanks"));
  EXPECT_FALSE(string_class("a b"));
}

}  // namespace
