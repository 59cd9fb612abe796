/*
 * Implements reference-counted strings that copy on write, for wide and narrow characters. data_
 * points at the characters, and a TStringData header before them holds the count, length and
 * capacity. Copies share a block by raising its count, and methods that change text first obtain a
 * block of their own through CopyBeforeWrite, ReallocData or a new AllocBlock. A negative count
 * marks a block that must not be shared: the static empty block, or one whose text is copied out.
 * When memory runs out the methods leave either the old text or an empty string, so data_ stays
 * valid.
 */
#include "TStringT.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <cctype>

#include "MemAlloc.h"
#include "SFormatEngine.h"

namespace LOOM {

namespace {

// The one block every empty string points at: count -1, length 0, capacity 0, a 0 character
// wide enough for both instantiations.
struct EmptyBlock {
    TStringData header;
    wchar_t terminator;
};
EmptyBlock g_emptyBlock = {{-1, 0, 0}, 0};

template <class T>
constexpr int MaxChars() {
    // Leaves room for the header and the terminator, so a block's size in bytes still fits in an
    // int.
    return static_cast<int>((INT_MAX - sizeof(TStringData)) / sizeof(T)) - 1;
}

template <class T>
bool Overlaps(const T* p, const T* begin, const T* end) {
    return p >= begin && p < end;
}

}  // namespace

// ---- TStringData ----

TStringData* TStringData::EmptyData() { return &g_emptyBlock.header; }

bool TStringData::IsEmptyData() const { return this == &g_emptyBlock.header; }

// Makes no test for the empty block; callers look for a negative count first, which keeps that
// block at -1.
void TStringData::AddRef() { InterlockedIncrement(&refs_); }

void TStringData::Release() {
    // The empty block is static. Without this test its count of -1 would lead straight to MemFree.
    if (IsEmptyData()) return;
    if (InterlockedDecrement(&refs_) <= 0) MemFree(this);
}

// ---- traits ----

int wchar_traits::Length(const wchar_t* text) {
    size_t n = std::wcslen(text);
    // A longer text is reported as INT_MAX, which AllocBlock then refuses instead of seeing a
    // wrapped length.
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

wchar_t wchar_traits::ToLower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

int wchar_traits::Format(wchar_t* out, size_t capacity, const wchar_t* format, va_list args) {
    return detail::FormatWide(out, capacity, format, args);
}

int mbchar_traits::Length(const char* text) {
    size_t n = std::strlen(text);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// tolower is undefined for negative values other than EOF, so a char above 127 has to pass through
// unsigned char.
char mbchar_traits::ToLower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

int mbchar_traits::Format(char* out, size_t capacity, const char* format, va_list args) {
    return detail::FormatNarrow(out, capacity, format, args);
}

// ---- construction and assignment ----

template <class T>
TStringT<T>::TStringT() {
    AttachEmpty();
}

template <class T>
TStringT<T>::TStringT(const T* text) {
    // Attaching the empty block first means null text, empty text and a failed allocation all end
    // as a valid empty string.
    AttachEmpty();
    if (!text || !*text) return;
    int n = Traits::Length(text);
    if (AllocData(n)) std::memcpy(data_, text, sizeof(T) * n);
}

template <class T>
TStringT<T>::TStringT(const T* text, int n) {
    AttachEmpty();
    if (!text) return;
    // A negative n measures the text. Any other n is taken as given, so the text needs no
    // terminator and may contain zero characters.
    if (n < 0) n = Traits::Length(text);
    if (n == 0) return;
    if (AllocData(n)) std::memcpy(data_, text, sizeof(T) * n);
}

template <class T>
TStringT<T>::TStringT(const TStringT& src) {
    TStringData* d = src.GetData();
    // A block with a negative count gets its characters copied; for the empty block that is zero
    // characters, and the new string stays on it.
    if (d->refs_ >= 0) {
        d->AddRef();
        data_ = src.data_;
    } else {
        AttachEmpty();
        AssignCopy(d->length_, src.data_);
    }
}

template <class T>
TStringT<T>::~TStringT() {
    Release();
}

template <class T>
TStringT<T>& TStringT<T>::operator=(const TStringT& src) {
    TStringData* mine = GetData();
    TStringData* theirs = src.GetData();
    if (mine == theirs) return *this;
    // Sharing is ruled out when either side has a negative count, the empty block on this side
    // excepted. The characters are then copied into this string.
    if ((mine->refs_ < 0 && !mine->IsEmptyData()) || theirs->refs_ < 0) {
        AssignCopy(theirs->length_, src.data_);
    } else {
        theirs->AddRef();
        Release();
        data_ = src.data_;
    }
    return *this;
}

template <class T>
TStringT<T>& TStringT<T>::operator=(const T* text) {
    // The text may point into this string, so it is copied before the block changes.
    TStringT copy(text);
    AssignCopy(copy.GetLength(), copy.data_);
    return *this;
}

template <class T>
void TStringT<T>::Release() {
    GetData()->Release();
}

template <class T>
void TStringT<T>::AttachEmpty() {
    data_ = static_cast<T*>(TStringData::EmptyData()->Chars());
}

// ---- blocks ----

template <class T>
TStringData* TStringT<T>::AllocBlock(int n, TStringData* old) {
    // Returns the empty block for 0 and null for a bad size or lack of memory. With old given the
    // block is resized, which only its sole owner may ask for; on failure old remains valid. The
    // capacity is exactly n.
    if (n == 0) return TStringData::EmptyData();
    if (n < 0 || n > MaxChars<T>()) return nullptr;
    // The extra character is the terminator: 5 wide characters of 2 bytes take the header plus 12
    // bytes.
    size_t bytes = sizeof(TStringData) + sizeof(T) * (static_cast<size_t>(n) + 1);
    auto* block = static_cast<TStringData*>(old ? MemRealloc(old, bytes) : MemMalloc(bytes));
    if (!block) return nullptr;
    block->refs_ = 1;
    block->length_ = n;
    block->capacity_ = n;
    static_cast<T*>(block->Chars())[n] = 0;
    return block;
}

template <class T>
bool TStringT<T>::AllocData(int n) {
    // The block held before is not released, so this is only for a string still on the empty
    // block, as in the constructors.
    TStringData* block = AllocBlock(n, nullptr);
    if (!block) {
        AttachEmpty();
        return false;
    }
    data_ = static_cast<T*>(block->Chars());
    return true;
}

// Changes the length and keeps the text that fits: "abcdef" cut to 3 becomes "abc", grown to 8 it
// gets two zero characters.
template <class T>
bool TStringT<T>::ReallocData(int n) {
    if (n < 0) return false;
    TStringData* old = GetData();
    int oldLength = old->length_;
    if (n == 0) {
        Release();
        AttachEmpty();
        return true;
    }
    // A sole owner can resize in place. A shared block or the empty one must stay untouched, so
    // those cases build a new block below.
    if (old->refs_ <= 1 && !old->IsEmptyData()) {
        // A failed resize keeps the old block and its text: nothing is lost.
        TStringData* block = AllocBlock(n, old);
        if (!block) return false;
        data_ = static_cast<T*>(block->Chars());
        if (n > oldLength) std::memset(data_ + oldLength, 0, sizeof(T) * (n - oldLength));
        return true;
    }
    TStringData* block = AllocBlock(n, nullptr);
    if (!block) return false;
    T* chars = static_cast<T*>(block->Chars());
    int keep = oldLength < n ? oldLength : n;
    std::memcpy(chars, data_, sizeof(T) * keep);
    std::memset(chars + keep, 0, sizeof(T) * (n - keep));
    // Our reference goes only after the copy, because until then it is what keeps the old text
    // alive.
    Release();
    data_ = chars;
    return true;
}

template <class T>
T* TStringT<T>::AssignCopy(int n, const T* src) {
    TStringData* d = GetData();
    if (n <= 0) {
        if (d->IsEmptyData()) return data_;
        // Other strings still read a shared block, so it is let go. A private one is merely
        // shortened below and keeps its capacity for later text.
        if (d->refs_ > 1) {
            Release();
            AttachEmpty();
            return data_;
        }
        d->length_ = 0;
        data_[0] = 0;
        return data_;
    }
    // The empty block has capacity 0, so any real text takes this branch and the static block is
    // never written.
    if (d->refs_ > 1 || d->capacity_ < n) {
        // The source may live in the block being replaced, so copy before releasing it.
        TStringData* block = AllocBlock(n, nullptr);
        if (!block) {
            Release();
            AttachEmpty();
            return nullptr;
        }
        std::memcpy(block->Chars(), src, sizeof(T) * n);
        Release();
        data_ = static_cast<T*>(block->Chars());
        return data_;
    }
    // memmove, because the source may be a part of this very block.
    std::memmove(data_, src, sizeof(T) * n);
    d->length_ = n;
    data_[n] = 0;
    return data_;
}

template <class T>
void TStringT<T>::Empty() {
    TStringData* d = GetData();
    if (d->length_ == 0) return;
    // A block with a negative count is cleared in place, so the string goes on using it.
    if (d->refs_ < 0 && !d->IsEmptyData()) {
        AssignCopy(0, data_);
        return;
    }
    Release();
    AttachEmpty();
}

template <class T>
void TStringT<T>::CopyBeforeWrite() {
    TStringData* d = GetData();
    // Counts of 1 and below need no copy, the empty block included.
    if (d->refs_ < 2) return;
    TStringData* block = AllocBlock(d->length_, nullptr);
    // The string is then still shared. Callers must look at the count again before writing, as
    // MakeLower and CommitBuffer do.
    if (!block) return;
    std::memcpy(block->Chars(), data_, sizeof(T) * d->length_);
    Release();
    data_ = static_cast<T*>(block->Chars());
}

// Gives a private buffer with room for n characters and keeps the existing text, even when n is
// shorter. After growth the length is already n, so whoever fills the buffer sets the real one
// with CommitBuffer.
template <class T>
T* TStringT<T>::PrepareWrite(int n) {
    if (n < 0) return nullptr;
    TStringData* d = GetData();
    if (d->refs_ > 1 || d->capacity_ < n) {
        int want = n > d->length_ ? n : d->length_;
        if (!ReallocData(want)) return nullptr;
    }
    return data_;
}

template <class T>
T* TStringT<T>::GetBufferOfLength(int n) {
    T* chars = PrepareWrite(n);
    if (!chars) return nullptr;
    TStringData* d = GetData();
    // Only n = 0 on an empty string gets here, and the shared empty block must not be written to.
    if (d->IsEmptyData()) return chars;
    d->length_ = n;
    chars[n] = 0;
    return chars;
}

// Sets the length after a caller has written into the buffer. A negative n looks for the
// terminator, so "ab" in a buffer of 10 gives length 2; an n above the capacity is cut to it.
template <class T>
void TStringT<T>::CommitBuffer(int n) {
    CopyBeforeWrite();
    TStringData* d = GetData();
    if (d->IsEmptyData() || d->refs_ > 1) return;
    if (n < 0) {
        // Bounded by the block, so an unterminated buffer cannot be overrun.
        n = 0;
        while (n < d->capacity_ && data_[n]) ++n;
    }
    if (n > d->capacity_) n = d->capacity_;
    d->length_ = n;
    data_[n] = 0;
}

// ---- appending ----

template <class T>
bool TStringT<T>::AppendChars(int n, const T* src) {
    if (n <= 0) return true;
    TStringData* d = GetData();
    int length = d->length_;
    // Written as a subtraction so that length + n cannot overflow further down.
    if (n > MaxChars<T>() - length) return false;
    if (d->refs_ <= 1 && !d->IsEmptyData() && d->capacity_ >= length + n) {
        std::memmove(data_ + length, src, sizeof(T) * n);
        d->length_ = length + n;
        data_[length + n] = 0;
        return true;
    }
    // The source may be part of this string; the block may move while it grows.
    bool inside = Overlaps(src, data_, data_ + d->capacity_ + 1);
    // The place is kept as an offset, since a pointer would be stale after the resize. Appending
    // the "bc" of "abc" to itself gives offset 1; the block grows to 5 and the text is read from
    // data_ + 1, giving "abcbc".
    ptrdiff_t offset = inside ? src - data_ : 0;
    if (inside && !d->IsEmptyData() && d->refs_ > 1) inside = false;  // the old block stays alive
    if (!ReallocData(length + n)) return false;
    const T* from = inside ? data_ + offset : src;
    std::memmove(data_ + length, from, sizeof(T) * n);
    return true;
}

template <class T>
TStringT<T>& TStringT<T>::operator+=(const T* text) {
    if (!text) return *this;
    AppendChars(Traits::Length(text), text);
    return *this;
}

template <class T>
TStringT<T>& TStringT<T>::operator+=(const TStringT& src) {
    // The local copy holds a reference, so s += s sees a count of 2: AppendChars builds a new
    // block while the old one stays alive as the source.
    TStringT copy(src);
    AppendChars(copy.GetLength(), copy.data_);
    return *this;
}

// Replaces the content with the two runs joined; it does not append to what was there. A failure
// leaves the old text.
template <class T>
bool TStringT<T>::ConcatCopy(int n1, const T* text1, int n2, const T* text2) {
    if (n1 < 0 || n2 < 0) return false;
    if (n1 + n2 == 0) return true;
    if (n1 > MaxChars<T>() - n2) return false;
    // A fresh block, so either run may come from this string itself.
    TStringData* block = AllocBlock(n1 + n2, nullptr);
    if (!block) return false;
    T* chars = static_cast<T*>(block->Chars());
    if (n1) std::memcpy(chars, text1, sizeof(T) * n1);
    if (n2) std::memcpy(chars + n1, text2, sizeof(T) * n2);
    Release();
    data_ = chars;
    return true;
}

// ---- pieces ----

template <class T>
TStringT<T> TStringT<T>::Left(int n) const {
    if (n <= 0) return TStringT();
    int length = GetLength();
    return TStringT(data_, n < length ? n : length);
}

template <class T>
TStringT<T> TStringT<T>::Right(int n) const {
    if (n <= 0) return TStringT();
    int length = GetLength();
    int take = n < length ? n : length;
    return TStringT(data_ + length - take, take);
}

// Clips the range to the text: on "abcdef", first 4 and n 5 give "ef".
template <class T>
TStringT<T> TStringT<T>::Mid(int first, int n) const {
    if (first < 0) first = 0;
    if (n < 0) n = 0;
    int length = GetLength();
    if (first >= length || n == 0) return TStringT();
    // Comparing with length - first avoids the sum first + n, which could overflow.
    if (n > length - first) n = length - first;
    return TStringT(data_ + first, n);
}

template <class T>
TStringT<T>& TStringT<T>::MakeLower() {
    if (IsEmpty()) return *this;
    CopyBeforeWrite();
    if (GetData()->refs_ > 1) return *this;  // no private copy could be made
    for (int i = 0, n = GetLength(); i < n; ++i) data_[i] = Traits::ToLower(data_[i]);
    return *this;
}

template <class T>
TStringT<T>& TStringT<T>::TrimBlank() {
    int length = GetLength();
    if (length == 0) return *this;
    int first = 0;
    while (first < length && IsBlankChar(static_cast<wchar_t>(data_[first]))) ++first;
    int last = length - 1;
    while (last >= first && IsBlankChar(static_cast<wchar_t>(data_[last]))) --last;
    // Happens when the text is all blanks. Otherwise "  ab " gives first 2 and last 3, so 3 - 2 +
    // 1 = 2 characters are kept.
    if (last < first) {
        Empty();
    } else if (first > 0 || last < length - 1) {
        *this = TStringT(data_ + first, last - first + 1);
    }
    return *this;
}

template <class T>
int TStringT<T>::Find(T ch, int start) const {
    int length = GetLength();
    if (start < 0) start = 0;
    for (int i = start; i < length; ++i) {
        if (data_[i] == ch) return i;
    }
    return -1;
}

template <class T>
int TStringT<T>::ReverseFind(T ch) const {
    for (int i = GetLength() - 1; i >= 0; --i) {
        if (data_[i] == ch) return i;
    }
    return -1;
}

// Counts the matches first, then builds the result once at its exact size. Matches do not overlap,
// so "aa" occurs once in "aaa". Returns the number replaced, or -1 with the text unchanged if the
// result is too long or memory runs out.
template <class T>
int TStringT<T>::Replace(const T* from, const T* to) {
    if (!from || !*from) return 0;
    if (!to) to = data_ + GetLength();  // the terminator: an empty replacement
    int fromLength = Traits::Length(from);
    int toLength = Traits::Length(to);
    int length = GetLength();
    int count = 0;
    for (int i = 0; i + fromLength <= length;) {
        if (std::memcmp(data_ + i, from, sizeof(T) * fromLength) == 0) {
            ++count;
            i += fromLength;
        } else {
            ++i;
        }
    }
    if (count == 0) return 0;
    // Replacing "a" with "bcd" in "aXa" gives 3 + 2 * (3 - 1) = 7. The sum is done in long long
    // because count times the difference can exceed an int.
    long long newLength = length + static_cast<long long>(count) * (toLength - fromLength);
    if (newLength > MaxChars<T>()) return -1;
    TStringT result;
    // If nothing remains, result stays on the empty block.
    if (newLength > 0) {
        TStringData* block = AllocBlock(static_cast<int>(newLength), nullptr);
        if (!block) return -1;
        T* out = static_cast<T*>(block->Chars());
        for (int i = 0; i < length;) {
            if (i + fromLength <= length && std::memcmp(data_ + i, from, sizeof(T) * fromLength) == 0) {
                std::memcpy(out, to, sizeof(T) * toLength);
                out += toLength;
                i += fromLength;
            } else {
                *out++ = data_[i++];
            }
        }
        // result takes over the block with its count of 1. It held only the empty block, so there
        // is nothing to release.
        result.data_ = static_cast<T*>(block->Chars());
    }
    *this = result;
    return count;
}

// ---- formatting ----

template <class T>
void TStringT<T>::FormatArgs(const T* format, va_list args) {
    if (!format || !*format) {
        Empty();
        return;
    }
    // The first pass has no buffer and only measures; the second one writes.
    int length = Traits::Format(nullptr, 0, format, args);
    if (length <= 0) {
        Empty();
        return;
    }
    // The text goes to a separate buffer because an argument may be this string's own text, which
    // must stay readable until formatting ends.
    auto* buffer = static_cast<T*>(MemMalloc(sizeof(T) * (static_cast<size_t>(length) + 1)));
    if (!buffer) {
        Empty();
        return;
    }
    if (Traits::Format(buffer, static_cast<size_t>(length) + 1, format, args) == length) AssignCopy(length, buffer);
    else Empty();
    MemFree(buffer);
}

// Unlike FormatArgs, a failure or an empty result leaves the string as it was.
template <class T>
void TStringT<T>::AppendFormattedArgs(const T* format, va_list args) {
    if (!format || !*format) return;
    int length = Traits::Format(nullptr, 0, format, args);
    if (length <= 0) return;
    auto* buffer = static_cast<T*>(MemMalloc(sizeof(T) * (static_cast<size_t>(length) + 1)));
    if (!buffer) return;
    if (Traits::Format(buffer, static_cast<size_t>(length) + 1, format, args) == length) AppendChars(length, buffer);
    MemFree(buffer);
}

template <class T>
TStringT<T> TStringT<T>::Format(const T* format, ...) {
    va_list args;
    va_start(args, format);
    FormatArgs(format, args);
    va_end(args);
    // The string itself has changed; the returned copy normally shares its block.
    return *this;
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations listed here.
template class TStringT<wchar_t>;
template class TStringT<char>;

// ---- free functions ----

bool operator==(const TStringT<wchar_t>& a, const wchar_t* b) {
    // A null pointer compares as empty text.
    return std::wcscmp(a, b ? b : L"") == 0;
}

bool operator==(const wchar_t* a, const TStringT<wchar_t>& b) { return b == a; }

bool operator==(const TStringT<wchar_t>& a, const TStringT<wchar_t>& b) {
    // Strings that share a block are equal without looking at the characters.
    return a.GetData() == b.GetData() || std::wcscmp(a, b) == 0;
}

bool operator!=(const TStringT<wchar_t>& a, const wchar_t* b) { return !(a == b); }

bool operator!=(const wchar_t* a, const TStringT<wchar_t>& b) { return !(b == a); }

bool operator!=(const TStringT<wchar_t>& a, const TStringT<wchar_t>& b) { return !(a == b); }

TStringT<wchar_t> operator+(const TStringT<wchar_t>& a, const wchar_t* b) {
    TStringT<wchar_t> result;
    int n = b ? wchar_traits::Length(b) : 0;
    // If joining fails, result is still empty and is returned that way.
    result.ConcatCopy(a.GetLength(), a, n, b);
    return result;
}

bool IsBlankChar(wchar_t c) { return c == 10 || c == 13 || c == 32 || c == 9; }

namespace {

// Returns the length and hands over a buffer from MemMalloc, which the caller must free to match.
// An empty result gives 0 and a failure a negative number; in both cases the out pointer is null.
template <class T>
int AllocFormattedImpl(T** out, const T* format, va_list args) {
    using Traits = typename TStringTraitsOf<T>::type;
    *out = nullptr;
    int length = Traits::Format(nullptr, 0, format, args);
    if (length <= 0) return length;
    auto* buffer = static_cast<T*>(MemMalloc(sizeof(T) * (static_cast<size_t>(length) + 1)));
    if (!buffer) return -1;
    Traits::Format(buffer, static_cast<size_t>(length) + 1, format, args);
    *out = buffer;
    return length;
}

}  // namespace

int AllocFormatted(wchar_t** out, const wchar_t* format, va_list args) { return AllocFormattedImpl(out, format, args); }

int AllocFormattedA(char** out, const char* format, va_list args) { return AllocFormattedImpl(out, format, args); }

}  // namespace LOOM
