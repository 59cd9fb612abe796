/*
 * Builds printf-style text for wide and narrow characters from one template. The entry points copy
 * the caller's argument list and hand it to a Formatter, which walks the format once, parses each
 * specification into a Spec and reads the matching argument at that point, so arguments are
 * consumed strictly in format order. Conversions send their characters to a FormatSink, which
 * stores what fits and keeps counting past the end of the buffer, so measuring and writing share
 * one path. Floating-point values are the exception: snprintf lays them out and the sink only
 * receives the text.
 */
#include "SFormatEngine.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include <windows.h>

namespace LOOM {
namespace detail {
namespace {

// The length is returned as an int, so the count may not go beyond this.
constexpr size_t kMaxResult = INT_MAX;
constexpr char32_t kReplacement = 0xFFFD;

// One code point as UTF-8 through the system conversion (at most 4 bytes); returns the
// byte count. Where wchar_t holds UTF-16, a code point past U+FFFF goes as a surrogate pair.
size_t EncodeUtf8(char32_t cp, char* out) {
    wchar_t units[2];
    int count = 1;
    // U+1F600, for example, leaves 0xF600 after the subtraction: the upper ten bits give 0xD83D
    // and the lower ten 0xDE00.
    if (sizeof(wchar_t) == 2 && cp > 0xFFFF && cp <= 0x10FFFF) {
        units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<wchar_t>(cp);
    }
    // The unit count is passed explicitly, so no terminator is written and four bytes hold any
    // code point.
    int n = WideCharToMultiByte(CP_UTF8, 0, units, count, out, 4, nullptr, nullptr);
    if (n > 0) return static_cast<size_t>(n);
    // Not representable: the replacement character, as the conversion itself gives.
    out[0] = '\xEF', out[1] = '\xBF', out[2] = '\xBD';
    return 3;
}

// Output end of the formatter. count_ is the length of the whole result, stored or not, and one
// slot of the buffer is kept for the terminator. The buffer stays the caller's.
template <class TChar>
class FormatSink {
public:
    // A null buffer is given capacity 0, which makes the sink a pure counter.
    FormatSink(TChar* out, size_t capacity) : out_(out), capacity_(out ? capacity : 0) {}

    void Put(TChar c) { Fill(c, 1); }

    // Appends n copies of c. Put and all padding come through here, so the length limit is checked
    // in this one place.
    void Fill(TChar c, size_t n) {
        // count_ never exceeds kMaxResult, so the subtraction cannot wrap, whereas count_ + n
        // could. After a failure count_ sits at the limit and further output fails too.
        if (n > kMaxResult - count_) {
            failed_ = true;
            count_ = kMaxResult;
            return;
        }
        if (out_) {
            // With capacity 4 and two characters stored, filling five more writes only index 2,
            // leaves index 3 for the terminator and raises the count to 7.
            for (size_t i = 0; i < n && count_ + i + 1 < capacity_; ++i) out_[count_ + i] = c;
        }
        count_ += n;
    }

    void Fail() { failed_ = true; }
    bool Failed() const { return failed_; }

    // Terminates the text, at the last slot if it was cut, and returns the full length. "hello"
    // with capacity 4 leaves "hel" and returns 5, so a caller detects truncation by comparing the
    // result with the capacity.
    int Finish() {
        if (out_ && capacity_ > 0) out_[count_ < capacity_ ? count_ : capacity_ - 1] = 0;
        return failed_ ? -1 : static_cast<int>(count_);
    }

private:
    TChar* out_;
    size_t capacity_;
    size_t count_ = 0;
    bool failed_ = false;
};

// Argument size named by the length modifier. Its meaning depends on the conversion: Int32, which
// a single "l" gives, is 32 bits for an integer but selects a wide argument for characters and
// strings.
enum class SizeKind { Default, Char, Short, Int32, Int64, LongDouble, Narrow, Wide };

// One parsed specification, without the argument's value.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    // -1 means that none was given, which differs from 0: the value 0 prints as "0" with "%d" and
    // as nothing with "%.0d".
    int precision = -1;
    SizeKind size = SizeKind::Default;
    int type = 0;
};

// Decodes one UTF-8 sequence at text (at most available bytes); invalid input gives U+FFFD
// and consumes one byte, as the system conversion does.
char32_t DecodeUtf8(const unsigned char* text, size_t available, size_t* used) {
    // The first byte is read without looking at available, so a caller must have at least one
    // byte. *used stays 1 on every failing path, which lets decoding resume at the next byte.
    unsigned char b = text[0];
    *used = 1;
    if (b < 0x80) return b;
    int extra;
    char32_t cp;
    // The smallest code point that needs this sequence length; anything below it is an overlong
    // form.
    char32_t min;
    // 0xC0 and 0xC1 could only start overlong forms and bytes above 0xF4 only values past
    // U+10FFFF, so they fall through to the replacement, as do stray continuation bytes.
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    if (available < static_cast<size_t>(extra) + 1) return kReplacement;
    for (int i = 1; i <= extra; ++i) {
        if ((text[i] & 0xC0) != 0x80) return kReplacement;
        // Each continuation byte adds six bits. E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (text[i] & 0x3F);
    }
    // The lead byte alone does not rule out E0 80 80 (overlong), ED A0 80 (a surrogate) or F4 90
    // 80 80 (past U+10FFFF).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    *used = static_cast<size_t>(extra) + 1;
    return cp;
}

// Holds the state of one formatting call: the sink and the position in the argument list.
template <class TChar>
class Formatter {
public:
    Formatter(TChar* out, size_t capacity, va_list* args) : sink_(out, capacity), args_(args) {}

    // Copies plain text and converts each specification. An invalid one ends the run with -1 at
    // once; a result that is too long ends the loop through Failed and gets its -1 from Finish.
    int Run(const TChar* format) {
        const TChar* p = format;
        while (*p && !sink_.Failed()) {
            if (*p != '%') {
                sink_.Put(*p++);
                continue;
            }
            ++p;
            Spec spec;
            if (!ParseSpec(&p, &spec)) return -1;
            if (!Convert(spec)) return -1;
        }
        return sink_.Finish();
    }

private:
    static constexpr bool kWide = std::is_same_v<TChar, wchar_t>;

    // Reads decimal digits and leaves *p behind them. No digits at all is valid and gives 0, which
    // serves both a missing width and a bare "." precision.
    static bool ReadNumber(const TChar** p, int* value) {
        long long n = 0;
        while (**p >= '0' && **p <= '9') {
            n = n * 10 + (**p - '0');
            // Checked after each digit, so n stays far inside long long however many digits
            // follow.
            if (n > INT_MAX) return false;
            ++*p;
        }
        *value = static_cast<int>(n);
        return true;
    }

    // Parses flags, width, precision, size and type in that order and moves *pp past the type
    // letter. Values for "*" are taken from the argument list here, ahead of the value to convert.
    bool ParseSpec(const TChar** pp, Spec* spec) {
        const TChar* p = *pp;
        // A leading zero is taken as a flag, so "%08d" gives zero padding and width 8.
        for (;; ++p) {
            if (*p == '-') spec->left = true;
            else if (*p == '+') spec->plus = true;
            else if (*p == ' ') spec->space = true;
            else if (*p == '#') spec->alt = true;
            else if (*p == '0') spec->zero = true;
            else break;
        }
        if (*p == '*') {
            ++p;
            int w = va_arg(*args_, int);
            // A negative "*" width means left alignment: -8 acts as "-8" in the format. INT_MIN
            // has no positive counterpart in an int and is refused.
            if (w < 0) {
                spec->left = true;
                if (w == INT_MIN) return false;
                w = -w;
            }
            spec->width = w;
        } else if (!ReadNumber(&p, &spec->width)) {
            return false;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                int prec = va_arg(*args_, int);
                // A negative "*" precision counts as none given.
                spec->precision = prec < 0 ? -1 : prec;
            } else {
                spec->precision = 0;
                if (!ReadNumber(&p, &spec->precision)) return false;
            }
        }
        if (!ParseSize(&p, spec)) return false;
        // The format ended inside the specification. Stopping here keeps the pointer from stepping
        // over the terminator.
        if (*p == 0) return false;
        spec->type = static_cast<int>(*p++);
        *pp = p;
        return true;
    }

    // Reads an optional length modifier. Without one, the size stays Default and nothing is
    // consumed.
    static bool ParseSize(const TChar** pp, Spec* spec) {
        const TChar* p = *pp;
        switch (*p) {
        case 'h':
            ++p;
            if (*p == 'h') ++p, spec->size = SizeKind::Char;
            else spec->size = SizeKind::Short;
            break;
        case 'l':
            ++p;
            if (*p == 'l') ++p, spec->size = SizeKind::Int64;
            else spec->size = SizeKind::Int32;
            break;
        case 'w':
            ++p, spec->size = SizeKind::Wide;
            break;
        case 'L':
            ++p, spec->size = SizeKind::LongDouble;
            break;
        case 'q':
        case 'j':
        case 'z':
        case 't':
            ++p, spec->size = SizeKind::Int64;
            break;
        case 'I':
            ++p;
            // The second character is looked at only when the first matched, so a format that ends
            // after "I" is not read past its terminator.
            if (p[0] == '6' && p[1] == '4') p += 2, spec->size = SizeKind::Int64;
            else if (p[0] == '3' && p[1] == '2') p += 2, spec->size = SizeKind::Int32;
            else spec->size = sizeof(void*) == 8 ? SizeKind::Int64 : SizeKind::Int32;
            break;
        default:
            break;
        }
        *pp = p;
        return true;
    }

    // Dispatches on the type letter; false makes Run return -1. "%%" takes no argument and ignores
    // width and flags.
    bool Convert(const Spec& spec) {
        switch (spec.type) {
        case '%':
            sink_.Put('%');
            return true;
        case 'd':
        case 'i':
            return ConvertSigned(spec);
        case 'u':
            return ConvertUnsigned(spec, 10, false);
        case 'o':
            return ConvertUnsigned(spec, 8, false);
        case 'x':
            return ConvertUnsigned(spec, 16, false);
        case 'X':
            return ConvertUnsigned(spec, 16, true);
        case 'p':
            return ConvertPointer(spec);
        case 'c':
        case 'C':
            return ConvertChar(spec);
        case 's':
        case 'S':
            return ConvertString(spec);
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return ConvertFloat(spec);
        default:
            // "%n" is refused as the Windows runtime refuses it; anything else is no conversion.
            return false;
        }
    }

    // Decides whether a character or string argument is wide. An explicit modifier wins; otherwise
    // a lower-case letter follows the format's own width and an upper-case one means the opposite.
    bool ArgIsWide(const Spec& spec) const {
        if (spec.size == SizeKind::Short || spec.size == SizeKind::Char) return false;
        if (spec.size == SizeKind::Int32 || spec.size == SizeKind::Wide) return true;
        bool upper = spec.type == 'S' || spec.type == 'C';
        return upper ? !kWide : kWide;
    }

    bool ConvertSigned(const Spec& spec) {
        long long v;
        switch (spec.size) {
        case SizeKind::Char:
            // Variadic calls promote small integers to int, so the value is read as int and
            // narrowed afterwards: 300 with "%hhd" prints 44.
            v = static_cast<signed char>(va_arg(*args_, int));
            break;
        case SizeKind::Short:
            v = static_cast<short>(va_arg(*args_, int));
            break;
        case SizeKind::Int64:
            v = va_arg(*args_, long long);
            break;
        default:
            v = va_arg(*args_, int);
            break;
        }
        bool negative = v < 0;
        // The negation is done in unsigned arithmetic because the smallest long long has no
        // positive counterpart; its magnitude comes out as 9223372036854775808.
        unsigned long long magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        PutInteger(spec, magnitude, negative, true, 10, false);
        return true;
    }

    // Narrowing goes through the unsigned type of the requested size, so -1 prints as 255 with
    // "%hhu" and as ffff with "%hx".
    bool ConvertUnsigned(const Spec& spec, int base, bool upper) {
        unsigned long long v;
        switch (spec.size) {
        case SizeKind::Char:
            v = static_cast<unsigned char>(va_arg(*args_, int));
            break;
        case SizeKind::Short:
            v = static_cast<unsigned short>(va_arg(*args_, int));
            break;
        case SizeKind::Int64:
            v = va_arg(*args_, unsigned long long);
            break;
        default:
            v = va_arg(*args_, unsigned int);
            break;
        }
        PutInteger(spec, v, false, false, base, upper);
        return true;
    }

    bool ConvertPointer(const Spec& spec) {
        Spec hex = spec;
        // The precision supplies the leading zeros: with 8-byte pointers 0x1A2B prints as
        // 0000000000001A2B. A width from the format still pads with spaces.
        hex.precision = static_cast<int>(sizeof(void*) * 2);
        hex.alt = false;
        hex.zero = false;
        auto v = reinterpret_cast<uintptr_t>(va_arg(*args_, void*));
        PutInteger(hex, v, false, false, 16, true);
        return true;
    }

    // Common output of all integer conversions. The parts are measured first and then written in
    // the order padding, prefix, precision zeros, digits, trailing padding.
    void PutInteger(const Spec& spec, unsigned long long magnitude, bool negative, bool isSigned,
                    int base, bool upper) {
        // The longest case is a 64-bit value in octal, with 22 digits. They are stored lowest
        // first and written backwards.
        char digits[24];
        int n = 0;
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        if (!(magnitude == 0 && spec.precision == 0)) {
            do {
                digits[n++] = set[magnitude % base];
                magnitude /= base;
            } while (magnitude);
        }
        // Two places are the most in use, because a sign comes only with signed decimal and "0x"
        // only with unsigned hexadecimal.
        char prefix[3];
        int prefixLen = 0;
        if (isSigned) {
            if (negative) prefix[prefixLen++] = '-';
            else if (spec.plus) prefix[prefixLen++] = '+';
            else if (spec.space) prefix[prefixLen++] = ' ';
        }
        // Zero gets no "0x" prefix, whether it has one digit or, with precision 0, none.
        bool nonZero = n > 0 && !(n == 1 && digits[0] == '0');
        if (spec.alt && base == 16 && nonZero) {
            prefix[prefixLen++] = '0';
            prefix[prefixLen++] = upper ? 'X' : 'x';
        }
        size_t zeros = spec.precision > n ? static_cast<size_t>(spec.precision - n) : 0;
        // "#" makes an octal number start with 0, adding one only when precision or the number has
        // not done so: 8 prints as 010, and 0 with "%#.0o" as 0.
        if (spec.alt && base == 8 && zeros == 0 && (n == 0 || digits[n - 1] != '0')) zeros = 1;
        size_t body = static_cast<size_t>(prefixLen) + zeros + static_cast<size_t>(n);
        size_t pad = static_cast<size_t>(spec.width) > body ? spec.width - body : 0;

        // Spaces go before the sign and zeros after it: -42 prints as "   -42" with "%6d" and as
        // "-00042" with "%06d". A precision or left alignment switches the zero flag off.
        if (!spec.left && !(spec.zero && spec.precision < 0)) sink_.Fill(' ', pad);
        for (int i = 0; i < prefixLen; ++i) sink_.Put(prefix[i]);
        if (!spec.left && spec.zero && spec.precision < 0) sink_.Fill('0', pad);
        sink_.Fill('0', zeros);
        while (n > 0) sink_.Put(digits[--n]);
        if (spec.left) sink_.Fill(' ', pad);
    }

    // Padding for characters and strings. Here the zero flag counts even with a precision, so
    // "%05s" turns "ab" into "000ab". Length is in output units, bytes in a narrow format.
    void PadBefore(const Spec& spec, size_t length) {
        if (!spec.left && static_cast<size_t>(spec.width) > length)
            sink_.Fill(spec.zero ? '0' : ' ', spec.width - length);
    }

    void PadAfter(const Spec& spec, size_t length) {
        if (spec.left && static_cast<size_t>(spec.width) > length) sink_.Fill(' ', spec.width - length);
    }

    bool ConvertChar(const Spec& spec) {
        int value = va_arg(*args_, int);
        if (ArgIsWide(spec)) {
            EmitCodePoint(spec, static_cast<char32_t>(static_cast<wchar_t>(value)));
        } else {
            unsigned char byte = static_cast<unsigned char>(value);
            // A single byte from 0x80 up is no complete UTF-8 character, so a wide format shows
            // the replacement. A narrow format passes the byte through unchanged.
            EmitCodePoint(spec, byte < 0x80 || !kWide ? byte : kReplacement, !kWide);
        }
        return true;
    }

    // One character: in a narrow format a narrow argument is one byte as given.
    void EmitCodePoint(const Spec& spec, char32_t cp, bool rawByte = false) {
        if constexpr (kWide) {
            PadBefore(spec, 1);
            sink_.Put(static_cast<wchar_t>(cp));
            PadAfter(spec, 1);
        } else {
            char bytes[4];
            size_t n = 1;
            if (rawByte) bytes[0] = static_cast<char>(cp);
            else n = EncodeUtf8(cp, bytes);
            // The width counts bytes here: the euro sign takes three, so "%5lc" adds two spaces.
            PadBefore(spec, n);
            for (size_t i = 0; i < n; ++i) sink_.Put(bytes[i]);
            PadAfter(spec, n);
        }
    }

    // A null pointer prints as "(null)", which the precision can shorten like other text: "%.3s"
    // gives "(nu".
    bool ConvertString(const Spec& spec) {
        const void* arg = va_arg(*args_, const void*);
        size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<size_t>(spec.precision);
        if (ArgIsWide(spec)) {
            const wchar_t* s = arg ? static_cast<const wchar_t*>(arg) : L"(null)";
            EmitWide(spec, s, limit);
        } else {
            const char* s = arg ? static_cast<const char*>(arg) : "(null)";
            EmitNarrow(spec, s, limit);
        }
        return true;
    }

    // A wide argument: never reads past the precision, so it need not be terminated.
    void EmitWide(const Spec& spec, const wchar_t* s, size_t limit) {
        if constexpr (kWide) {
            size_t n = 0;
            while (n < limit && s[n]) ++n;
            PadBefore(spec, n);
            for (size_t i = 0; i < n; ++i) sink_.Put(s[i]);
            PadAfter(spec, n);
        } else {
            // The precision counts bytes; a character that does not fit whole is left out.
            char bytes[4];
            // The first pass only measures, since left-hand padding must be written before the
            // text.
            size_t total = 0;
            size_t chars = 0;
            for (; s[chars]; ++chars) {
                size_t len = EncodeUtf8(static_cast<char32_t>(s[chars]), bytes);
                // With "%.4ls" and two euro signs the first brings the total to 3 and the second
                // would make it 6, so one is written.
                if (total + len > limit) break;
                total += len;
            }
            PadBefore(spec, total);
            for (size_t i = 0; i < chars; ++i) {
                size_t len = EncodeUtf8(static_cast<char32_t>(s[i]), bytes);
                for (size_t k = 0; k < len; ++k) sink_.Put(bytes[k]);
            }
            PadAfter(spec, total);
        }
    }

    void EmitNarrow(const Spec& spec, const char* s, size_t limit) {
        if constexpr (!kWide) {
            size_t n = 0;
            while (n < limit && s[n]) ++n;
            PadBefore(spec, n);
            for (size_t i = 0; i < n; ++i) sink_.Put(s[i]);
            PadAfter(spec, n);
        } else {
            // The precision counts the wide characters produced.
            const auto* bytes = reinterpret_cast<const unsigned char*>(s);
            // end counts source bytes and chars the decoded characters. "%.2S" on "h" followed by
            // a two-byte letter stops with chars 2 and end 3.
            size_t end = 0;
            size_t chars = 0;
            while (chars < limit && bytes[end]) {
                size_t used;
                DecodeUtf8(bytes + end, Available(bytes + end), &used);
                end += used;
                ++chars;
            }
            PadBefore(spec, chars);
            // Decodes the measured range again with the same steps, so pos lands exactly on end.
            for (size_t pos = 0; pos < end;) {
                size_t used;
                char32_t cp = DecodeUtf8(bytes + pos, Available(bytes + pos), &used);
                sink_.Put(static_cast<wchar_t>(cp));
                pos += used;
            }
            PadAfter(spec, chars);
        }
    }

    // Bytes up to the terminator that a UTF-8 sequence starting here may use (at most 4).
    static size_t Available(const unsigned char* p) {
        // Stopping at the terminator keeps DecodeUtf8 from looking beyond the end of the string
        // when its last sequence is cut short.
        size_t n = 0;
        while (n < 4 && p[n]) ++n;
        return n;
    }

    // Rebuilds the specification as a narrow format and leaves the number itself to snprintf.
    bool ConvertFloat(const Spec& spec) {
        // Width and precision travel as "*" arguments, so the text is bounded: at most 12
        // characters with all flags, "L" and the terminator.
        char fmt[16];
        int k = 0;
        fmt[k++] = '%';
        if (spec.left) fmt[k++] = '-';
        if (spec.plus) fmt[k++] = '+';
        if (spec.space) fmt[k++] = ' ';
        if (spec.alt) fmt[k++] = '#';
        if (spec.zero) fmt[k++] = '0';
        fmt[k++] = '*';
        if (spec.precision >= 0) fmt[k++] = '.', fmt[k++] = '*';
        if (spec.size == SizeKind::LongDouble) fmt[k++] = 'L';
        fmt[k++] = static_cast<char>(spec.type);
        fmt[k] = 0;

        std::string text;
        if (spec.size == SizeKind::LongDouble) {
            long double v = va_arg(*args_, long double);
            if (!PrintFloat(&text, fmt, spec, v)) return false;
        } else {
            double v = va_arg(*args_, double);
            if (!PrintFloat(&text, fmt, spec, v)) return false;
        }
        // snprintf has already applied width and flags, so no padding is added here.
        for (char c : text) sink_.Put(c);
        return true;
    }

    // Calls snprintf twice, first to learn the length and then to write.
    template <class TValue>
    static bool PrintFloat(std::string* text, const char* fmt, const Spec& spec, TValue v) {
        int n = spec.precision >= 0 ? std::snprintf(nullptr, 0, fmt, spec.width, spec.precision, v)
                                    : std::snprintf(nullptr, 0, fmt, spec.width, v);
        if (n < 0) return false;
        // The extra character is room for the terminator that snprintf writes; the last resize
        // drops it again.
        text->resize(static_cast<size_t>(n) + 1);
        if (spec.precision >= 0) std::snprintf(&(*text)[0], text->size(), fmt, spec.width, spec.precision, v);
        else std::snprintf(&(*text)[0], text->size(), fmt, spec.width, v);
        text->resize(static_cast<size_t>(n));
        return true;
    }

    FormatSink<TChar> sink_;
    // A pointer, so that every helper advances the same list and the next va_arg continues where
    // the last one stopped.
    va_list* args_;
};

}  // namespace

int FormatWide(wchar_t* out, size_t capacity, const wchar_t* format, va_list args) {
    if (!format) return -1;
    va_list copy;
    // Working on a copy leaves the caller's list where it was, so the same arguments can be passed
    // once to measure and again to write. It also gives a real va_list object to point to, which a
    // parameter is not where va_list is an array type.
    va_copy(copy, args);
    int n = Formatter<wchar_t>(out, capacity, &copy).Run(format);
    va_end(copy);
    return n;
}

// The narrow counterpart of FormatWide, with capacity and result counted in bytes.
int FormatNarrow(char* out, size_t capacity, const char* format, va_list args) {
    if (!format) return -1;
    va_list copy;
    va_copy(copy, args);
    int n = Formatter<char>(out, capacity, &copy).Run(format);
    va_end(copy);
    return n;
}

}  // namespace detail
}  // namespace LOOM
