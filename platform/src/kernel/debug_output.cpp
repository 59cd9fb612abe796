// Debug output goes to stderr, one line per call, in a single write so that lines from
// different threads do not interleave.
#include <string.h>
#include <unistd.h>

#include <string>

#include <windows.h>

namespace {

// Ends the text with exactly one newline: "x" and "x\n" print alike, and an empty string prints a
// blank line. The caller's string is changed in place.
void writeLine(std::string& line) {
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    // A partial write resumes at the first unsent byte; a zero or negative result gives up, so the
    // loop cannot spin.
    ssize_t n = write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void appendUtf8(std::string& out, wchar_t wc) {
  uint32_t c = static_cast<uint32_t>(wc);
  // Surrogates and values beyond Unicode's range have no UTF-8 form, so each becomes U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC: its top four bits, then two groups of six.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

void OutputDebugStringA(LPCSTR lpOutputString) {
  if (!lpOutputString) return;
  std::string line(lpOutputString);
  writeLine(line);
}

void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (!lpOutputString) return;
  std::string line;
  for (const wchar_t* p = lpOutputString; *p; ++p) appendUtf8(line, *p);
  writeLine(line);
}
