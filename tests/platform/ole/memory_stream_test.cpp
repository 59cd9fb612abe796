// SHCreateMemStream: a COM stream over memory of its own.
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Seek takes its distance as a LARGE_INTEGER, so plain numbers are wrapped here.
LARGE_INTEGER offset(LONGLONG v) {
  LARGE_INTEGER o{};
  o.QuadPart = v;
  return o;
}

// Reads from the current position and moves it, at most 64 bytes. To see a whole stream, seek to
// the start first.
std::string readAll(IStream* s) {
  char buffer[64] = {};
  ULONG n = 0;
  s->Read(buffer, sizeof buffer, &n);
  return std::string(buffer, n);
}

TEST(MemoryStream, ReadsACopyOfItsInitialBytes) {
  char bytes[] = "brimsel";
  IStream* s = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes), 7);
  ASSERT_NE(s, nullptr);
  // Changing the source after creation must not show in the stream, as the "bri" below proves.
  bytes[0] = 'X';
  char out[4] = {};
  ULONG n = 0;
  EXPECT_EQ(s->Read(out, 3, &n), S_OK);
  EXPECT_EQ(std::string(out, n), "bri");
  // Three of the seven bytes are gone, so this takes exactly the last four and is still a full
  // read; the next one finds nothing.
  EXPECT_EQ(s->Read(out, 4, &n), S_OK);
  EXPECT_EQ(s->Read(out, 4, &n), S_FALSE) << "a short read";
  EXPECT_EQ(n, 0u);
  STATSTG stat{};
  ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, 7u);
  EXPECT_EQ(s->Release(), 0u);

  // Null data with a length gives an empty stream, not a failure.
  IStream* empty = SHCreateMemStream(nullptr, 5);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(readAll(empty), "");
  empty->Release();
}

TEST(MemoryStream, SeeksFromEachOriginAndWritesGrowIt) {
  IStream* s = SHCreateMemStream(reinterpret_cast<const BYTE*>("abcdef"), 6);
  ASSERT_NE(s, nullptr);
  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT result;
    ULONGLONG position;
  };
  // The rows share one stream, so each starts where the last ended: 2, 3, then 6 - 1 = 5. Moving
  // -6 from 5 would land before the start and is refused, leaving 5; 6 + 4 = 10 lies past the end
  // and is allowed.
  const Case cases[] = {
      {2, STREAM_SEEK_SET, S_OK, 2},  {1, STREAM_SEEK_CUR, S_OK, 3},    {-1, STREAM_SEEK_END, S_OK, 5},
      {-6, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 5}, {4, STREAM_SEEK_END, S_OK, 10},
      {0, 7, STG_E_INVALIDFUNCTION, 10},
  };
  for (const Case& c : cases) {
    ULARGE_INTEGER position{};
    EXPECT_EQ(s->Seek(offset(c.move), c.origin, &position), c.result) << c.move << " from " << c.origin;
    ULARGE_INTEGER now{};
    // A move of zero reads the position back, which also shows that a refused seek left it alone.
    s->Seek(offset(0), STREAM_SEEK_CUR, &now);
    EXPECT_EQ(now.QuadPart, c.position);
  }
  // Writing at 10 fills the gap after "abcdef" with zeros.
  ULONG written = 0;
  ASSERT_EQ(s->Write("XY", 2, &written), S_OK);
  EXPECT_EQ(written, 2u);
  s->Seek(offset(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(readAll(s), std::string("abcdef\0\0\0\0XY", 12));

  ULARGE_INTEGER three{};
  three.QuadPart = 3;
  // Shrinking drops the bytes after the third.
  ASSERT_EQ(s->SetSize(three), S_OK);
  s->Seek(offset(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(readAll(s), "abc");
  EXPECT_EQ(s->Read(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
  s->Release();
}

TEST(MemoryStream, ClonesAndCopiesAreIndependent) {
  IStream* s = SHCreateMemStream(reinterpret_cast<const BYTE*>("0123456789"), 10);
  ASSERT_NE(s, nullptr);
  s->Seek(offset(4), STREAM_SEEK_SET, nullptr);
  IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  // The stream now holds "0123ab6789" and stands at 6, while the clone keeps the old bytes and
  // position 4.
  s->Write("ab", 2, nullptr);
  EXPECT_EQ(readAll(clone), "456789") << "same position, own bytes";

  IStream* target = SHCreateMemStream(nullptr, 0);
  ASSERT_NE(target, nullptr);
  s->Seek(offset(0), STREAM_SEEK_SET, nullptr);
  ULARGE_INTEGER count{}, read{}, written{};
  count.QuadPart = 5;
  ASSERT_EQ(s->CopyTo(target, count, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 5u);
  EXPECT_EQ(written.QuadPart, 5u);
  // CopyTo left the target standing after the five bytes it received.
  target->Seek(offset(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(readAll(target), "0123a");
  EXPECT_EQ(readAll(s), "b6789") << "the source moved on by what it copied";
  target->Release();
  clone->Release();
  s->Release();
}

TEST(MemoryStream, AnswersForItsInterfacesOnly) {
  IStream* s = SHCreateMemStream(nullptr, 0);
  ASSERT_NE(s, nullptr);
  void* out = nullptr;
  for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream}) {
    // Each successful query adds a reference, which the Release in the loop gives back.
    ASSERT_EQ(s->QueryInterface(*iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(s));
    s->Release();
  }
  const IID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(s->QueryInterface(other, &out), E_NOINTERFACE);
  // The pointer still held the stream from the loop, so the failed query must have cleared it.
  EXPECT_EQ(out, nullptr);
  // A count of 2 shows that only the creating reference was left and the failed query added none.
  EXPECT_EQ(s->AddRef(), 2u);
  EXPECT_EQ(s->Release(), 1u);
  EXPECT_EQ(s->Release(), 0u);
}

}  // namespace
