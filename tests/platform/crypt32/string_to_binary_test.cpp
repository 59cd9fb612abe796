/*
 * Checks Base64 decoding by CryptStringToBinaryA, both its results and its error codes. The decode
 * helper makes the two calls, one for the size and one for the bytes, and hands back the error of
 * whichever fails. Tests of whole texts go through it, while those of short buffers, counted text
 * and refused arguments call the function directly, because the helper fixes these arguments.
 */
#include <wincrypt.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes the way the program does: first the size, then the bytes.
bool decode(const std::string& text, std::string& out, DWORD& error) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) {
    error = GetLastError();
    return false;
  }
  // For empty text the size is 0 and data() may be null, which makes the second call a size query
  // again; out still ends up empty.
  std::vector<BYTE> bytes(size);
  if (!CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr, nullptr)) {
    error = GetLastError();
    return false;
  }
  out.assign(reinterpret_cast<const char*>(bytes.data()), size);
  return true;
}

TEST(CryptStringToBinary, DecodesStandardVectors) {
  // RFC 4648 section 10.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},          {"Zg==", "f"},         {"Zm8=", "fo"},         {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
      {"Zm9v\r\nYmFy\r\n", "foobar"}, {" Zm9vYg ", "foob"}, {"Zm9vYg", "foob"},
  };
  for (const auto& v : vectors) {
    std::string out;
    DWORD error = 0;
    ASSERT_TRUE(decode(v.first, out, error)) << v.first;
    EXPECT_EQ(out, v.second) << v.first;
  }
}

TEST(CryptStringToBinary, ThirtyTwoByteKeyFromFortyFourCharacters) {
  // Eleven groups of four characters give 33 bytes, less one for the single '='. The first byte
  // comes from K (10) and B (1): 10 * 4 + 0 = 0x28.
  const std::string key = "KBLGU54ZGobaDE7vtnqaPFxKcqkM2v2FyesLrwzpBRg=";
  std::string out;
  DWORD error = 0;
  ASSERT_TRUE(decode(key, out, error));
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x28);
  EXPECT_EQ(static_cast<unsigned char>(out[31]), 0x18);
}

TEST(CryptStringToBinary, RejectsTextThatIsNotBase64) {
  // "Z" and "Zm9vY" leave a lone character, whose six bits cannot fill a byte. "Zh==" is refused
  // although "Zg==" decodes, because h leaves a bit set below the one byte it completes.
  for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "Zg=a", "Zg===", "Zh==", "=Zm9v"}) {
    std::string out;
    DWORD error = 0;
    EXPECT_FALSE(decode(bad, out, error)) << bad;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_DATA)) << bad;
  }
}

TEST(CryptStringToBinary, SmallBufferReportsTheSizeNeeded) {
  BYTE buffer[2];
  DWORD size = sizeof buffer;
  EXPECT_FALSE(CryptStringToBinaryA("Zm9v", 0, CRYPT_STRING_BASE64, buffer, &size, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 3u);
}

TEST(CryptStringToBinary, CountedTextStopsAtItsCount) {
  BYTE buffer[8];
  // skip and flags start at 9, a value neither may end with, so the checks below prove that the
  // call wrote them.
  DWORD size = sizeof buffer, skip = 9, flags = 9;
  ASSERT_TRUE(CryptStringToBinaryA("Zm9vYmFy", 4, CRYPT_STRING_BASE64, buffer, &size, &skip, &flags));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "foo");
  EXPECT_EQ(skip, 0u);
  EXPECT_EQ(flags, static_cast<DWORD>(CRYPT_STRING_BASE64));
}

TEST(CryptStringToBinary, OtherEncodingsAndMissingArgumentsAreRefused) {
  DWORD size = 0;
  // The text is valid hex, so only the requested encoding can be the reason for refusal.
  EXPECT_FALSE(CryptStringToBinaryA("00ff", 0, CRYPT_STRING_HEX, nullptr, &size, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(CryptStringToBinaryA(nullptr, 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr));
  EXPECT_FALSE(CryptStringToBinaryA("Zm9v", 0, CRYPT_STRING_BASE64, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
