/*
 * Turns RTF into plain UTF-16 text in one pass over the bytes. The main loop tells braces, control
 * words, control symbols and plain bytes apart, with a stack holding the settings of the open
 * groups. Characters known by name or number are emitted at once, while code page bytes are
 * gathered and decoded together. Those gathered bytes must be flushed before anything else is
 * written or the code page changes, or the text would come out of order or wrongly decoded.
 */
#include "rtf_reader.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform_richedit {

namespace {

// Destinations whose text is not part of the document.
const char* const kSkippedDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "footer", "headerl", "headerr",
    "headerf", "footerl", "footerr", "footerf", "footnote", "annotation", "themedata", "colorschememapping",
    "latentstyles", "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator",
    "filetbl", "revtbl", "pgdsctbl", "mmathPr", "fldinst", "datafield", "bkmkstart", "bkmkend", "nonshppict",
    "txfieldtext", "author", "operator", "title", "subject", "keywords", "comment", "doccomm", "company",
};

// The match is exact, letter case included, as control words are case sensitive.
bool IsSkippedDestination(const std::string& word) {
    for (const char* d : kSkippedDestinations) {
        if (word == d) return true;
    }
    return false;
}

// Settings that end with their group. A new group starts with a copy of the outer one's, so
// everything nested in a skipped group is skipped as well.
struct GroupState {
    bool skip = false;
    int unicodeSkip = 1;  // \ucN: bytes of fallback text after each \u
};

// Decodes the bytes of \'hh escapes in the document's code page, falling back to Latin-1.
class CodePageText {
public:
    ~CodePageText() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    // Bytes still pending would be decoded in the new page, so the caller flushes first. UTF-8 and
    // pages such as 932 ("CP932") go through iconv; 1252 and numbers not above zero use the table
    // below. If iconv does not know the page, the descriptor stays at -1 with the table off, and
    // bytes pass through as Latin-1.
    void setCodePage(int codePage) {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
        cd_ = reinterpret_cast<iconv_t>(-1);
        if (codePage == 65001) {
            cd_ = iconv_open("UTF-16LE", "UTF-8");
        } else if (codePage > 0 && codePage != 1252) {
            std::string name = "CP" + std::to_string(codePage);
            cd_ = iconv_open("UTF-16LE", name.c_str());
        } else {
            windows1252_ = true;
            return;
        }
        windows1252_ = false;
    }
    void add(unsigned char byte) { pending_.push_back(static_cast<char>(byte)); }
    void flush(std::u16string& out) {
        if (pending_.empty()) return;
        if (cd_ != reinterpret_cast<iconv_t>(-1)) {
            // Four bytes of output for each byte of input, enough for two UTF-16 units, and four
            // to spare.
            std::vector<char> units(pending_.size() * 4 + 4);
            char* in = &pending_[0];
            size_t inLeft = pending_.size();
            char* outPtr = units.data();
            size_t outLeft = units.size();
            while (inLeft > 0) {
                // On an error iconv leaves the pointers at the sequence it could not convert, with
                // everything before it already written.
                if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
                    // An invalid or cut sequence: one replacement, then go on after it.
                    if (outLeft < 2) break;
                    // U+FFFD in little-endian order.
                    outPtr[0] = static_cast<char>(0xFD);
                    outPtr[1] = static_cast<char>(0xFF);
                    outPtr += 2;
                    outLeft -= 2;
                    ++in;
                    --inLeft;
                    // Puts the converter back in its initial state, so that the bad byte does not
                    // affect what follows.
                    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                }
            }
            // Joins low and high byte whatever the byte order of the machine: AC 20 becomes
            // 0x20AC.
            for (char* p = units.data(); p + 1 < outPtr; p += 2) {
                out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                                    (static_cast<unsigned char>(p[1]) << 8)));
            }
        } else {
            for (char c : pending_) out.push_back(Windows1252(static_cast<unsigned char>(c)));
        }
        pending_.clear();
    }

private:
    char16_t Windows1252(unsigned char byte) const {
        static const char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                           0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
        // Windows-1252 differs from Latin-1 only in 0x80 to 0x9F: 0x95 takes entry 21, the bullet
        // U+2022. Codes without a character there give U+FFFD.
        if (windows1252_ && byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
        return byte;
    }

    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    bool windows1252_ = true;
    std::string pending_;
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::u16string RtfToPlainText(const std::string& rtf) {
    std::u16string out;
    CodePageText bytes;
    bytes.setCodePage(1252);
    // Groups are kept on a stack of our own, so that deep nesting cannot exhaust the thread's.
    std::vector<GroupState> groups(1);
    int fallbackLeft = 0;  // bytes of \u fallback text still to drop
    bool firstInGroup = false;

    // Flushes even when the group is skipped, so that earlier bytes keep their place before the
    // unit.
    auto emit = [&](char16_t unit) {
        bytes.flush(out);
        if (!groups.back().skip) out.push_back(unit);
    };

    const size_t n = rtf.size();
    size_t i = 0;
    while (i < n) {
        const char c = rtf[i];
        if (c == '{') {
            bytes.flush(out);
            GroupState inner = groups.back();
            groups.push_back(inner);
            firstInGroup = true;
            // Fallback text does not reach across a brace, so an unfinished count is dropped at
            // either one.
            fallbackLeft = 0;
            ++i;
            continue;
        }
        if (c == '}') {
            bytes.flush(out);
            // A surplus closing brace is ignored, which keeps groups.back() valid.
            if (groups.size() > 1) groups.pop_back();
            firstInGroup = false;
            fallbackLeft = 0;
            ++i;
            continue;
        }
        // True just for the token right after an opening brace, the place where a destination is
        // named.
        const bool wasFirst = firstInGroup;
        firstInGroup = false;
        if (c == '\\') {
            // A lone backslash at the end of the input means nothing; what was gathered is still
            // flushed after the loop.
            if (i + 1 >= n) break;
            const char next = rtf[i + 1];
            if (IsAlpha(next)) {
                size_t j = i + 1;
                while (j < n && IsAlpha(rtf[j]) && j - i < 64) ++j;
                std::string word = rtf.substr(i + 1, j - i - 1);
                bool hasParam = false;
                bool negative = false;
                long long param = 0;
                // A minus belongs to the word only when a digit follows; otherwise it is read as
                // text.
                if (j < n && rtf[j] == '-' && j + 1 < n && IsDigit(rtf[j + 1])) {
                    negative = true;
                    ++j;
                }
                while (j < n && IsDigit(rtf[j])) {
                    // Later digits are consumed but no longer counted, so the value stays at or
                    // below 999999999 and fits an int.
                    if (param < 100000000) param = param * 10 + (rtf[j] - '0');
                    hasParam = true;
                    ++j;
                }
                if (negative) param = -param;
                if (j < n && rtf[j] == ' ') ++j;  // the delimiter belongs to the word
                i = j;

                if (fallbackLeft > 0 && word != "u") {
                    // A control word counts as one fallback character.
                    --fallbackLeft;
                    continue;
                }
                if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
                    emit(u'\r');
                } else if (word == "tab" || word == "cell") {
                    emit(u'\t');
                } else if (word == "emdash") {
                    emit(0x2014);
                } else if (word == "endash") {
                    emit(0x2013);
                } else if (word == "lquote") {
                    emit(0x2018);
                } else if (word == "rquote") {
                    emit(0x2019);
                } else if (word == "ldblquote") {
                    emit(0x201C);
                } else if (word == "rdblquote") {
                    emit(0x201D);
                } else if (word == "bullet") {
                    emit(0x2022);
                } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
                    emit(u' ');
                } else if (word == "u" && hasParam) {
                    // The parameter is a signed 16-bit number: -3913 stands for 61623, or U+F0B7.
                    // Characters beyond 16 bits come as two such words, and their halves meet in
                    // the output as a surrogate pair.
                    long long v = param < 0 ? param + 65536 : param;
                    emit(static_cast<char16_t>(v & 0xFFFF));
                    fallbackLeft = groups.back().unicodeSkip;
                } else if (word == "uc" && hasParam) {
                    // Kept within 0 and 16, so that a huge count cannot swallow the rest of the
                    // text.
                    groups.back().unicodeSkip = param < 0 ? 0 : static_cast<int>(param > 16 ? 16 : param);
                } else if (word == "ansicpg" && hasParam) {
                    // Bytes gathered so far belong to the old code page.
                    bytes.flush(out);
                    bytes.setCodePage(static_cast<int>(param));
                } else if (wasFirst && IsSkippedDestination(word)) {
                    // Lasts until the group's closing brace; the same word later in a group has no
                    // such effect.
                    groups.back().skip = true;
                } else if (word == "bin" && hasParam && param > 0) {
                    // Binary data: skipped whole.
                    size_t skip = static_cast<size_t>(param);
                    // Compared with what is left rather than added first, so a length past the end
                    // stops at the end. Braces and backslashes in the data are never looked at.
                    i = skip > n - i ? n : i + skip;
                }
                continue;
            }
            // Control symbols.
            i += 2;
            if (next == '\'') {
                int hi = i < n ? HexValue(rtf[i]) : -1;
                int lo = i + 1 < n ? HexValue(rtf[i + 1]) : -1;
                // Without a first digit just the two characters of the symbol are consumed, and
                // the next one is read in the normal way.
                if (hi < 0) continue;
                if (lo < 0) {
                    ++i;  // half an escape: dropped
                    continue;
                }
                {
                    i += 2;
                    if (fallbackLeft > 0) {
                        --fallbackLeft;
                    } else if (!groups.back().skip) {
                        // Held back rather than decoded, since a character may need several bytes:
                        // in code page 932, 82 and A0 together make one.
                        bytes.add(static_cast<unsigned char>(hi * 16 + lo));
                    }
                }
                continue;
            }
            // Any other control symbol also uses up one fallback character.
            if (fallbackLeft > 0) {
                --fallbackLeft;
                continue;
            }
            if (next == '*') {
                // Marks a destination that a reader may ignore if it does not know it; here such
                // groups are all left out.
                if (wasFirst) groups.back().skip = true;
            } else if (next == '~') {
                emit(0x00A0);
            } else if (next == '_') {
                emit(0x2011);
            } else if (next == '-') {
                // An optional hyphen shows nothing in plain text.
            } else if (next == '\\' || next == '{' || next == '}') {
                emit(static_cast<char16_t>(next));
            } else if (next == '\r' || next == '\n') {
                // A backslash before a line end is a paragraph mark. Of a CR LF pair the CR is
                // taken here and the LF is dropped below as a source line end.
                emit(u'\r');
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            // Pending bytes are not flushed, so a multibyte character split over two source lines
            // still decodes whole.
            ++i;  // line ends in the source are not text
            continue;
        }
        if (fallbackLeft > 0) {
            --fallbackLeft;
            ++i;
            continue;
        }
        // Plain bytes are in the document's code page as well.
        if (!groups.back().skip) {
            // ASCII goes out directly, behind any bytes still pending; higher bytes wait for their
            // neighbours.
            if (static_cast<unsigned char>(c) < 0x80) {
                emit(static_cast<char16_t>(c));
            } else {
                bytes.add(static_cast<unsigned char>(c));
            }
        }
        ++i;
    }
    // The input may end right after an escape or inside an open group, with bytes still waiting.
    bytes.flush(out);
    // A zero (a raw byte, \u0, \'00) is no text, and would end the text wherever it goes next.
    out.erase(std::remove(out.begin(), out.end(), u'\0'), out.end());
    // A document ends with a paragraph mark that is not part of its text.
    if (!out.empty() && out.back() == u'\r') out.pop_back();
    return out;
}

}  // namespace platform_richedit
