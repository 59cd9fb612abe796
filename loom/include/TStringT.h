// Reference-counted, copy-on-write string of the framework, over wide (UTF-32 in memory)
// and narrow (code page bytes) characters. Copies share one data block; a writer first
// takes a private block. Empty strings share one static block that is never freed.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <type_traits>

namespace LOOM {

// Header of a string data block; capacity + 1 characters follow it.
struct TStringData {
    LONG refs_;     // negative: data that must not be shared
    int length_;    // characters in use; the character at this index is 0
    int capacity_;  // characters the block holds, the terminator not counted

    void* Chars() { return this + 1; }
    bool IsEmptyData() const;
    void AddRef();
    void Release();

    static TStringData* EmptyData();
};

static_assert(sizeof(TStringData) == 12, "a string block header is three 32-bit integers");

// Character rules of the wide instantiation.
struct wchar_traits {
    static int Length(const wchar_t* text);
    static wchar_t ToLower(wchar_t c);
    // Windows-style printf formatting ("%s" wide, "%S" narrow); out may be null to count.
    static int Format(wchar_t* out, size_t capacity, const wchar_t* format, va_list args);
};

// Character rules of the narrow instantiation.
struct mbchar_traits {
    static int Length(const char* text);
    static char ToLower(char c);
    static int Format(char* out, size_t capacity, const char* format, va_list args);
};

template <class T>
struct TStringTraitsOf;
template <>
struct TStringTraitsOf<wchar_t> {
    using type = wchar_traits;
};
template <>
struct TStringTraitsOf<char> {
    using type = mbchar_traits;
};

template <class T>
class TStringT {
public:
    using Traits = typename TStringTraitsOf<T>::type;

    TStringT();
    TStringT(const T* text);  // NOLINT: implicit by design, like the texts it replaces
    TStringT(const T* text, int n);
    TStringT(const TStringT& src);
    ~TStringT();

    TStringT& operator=(const TStringT& src);
    TStringT& operator=(const T* text);
    TStringT& operator+=(const T* text);
    TStringT& operator+=(const TStringT& src);

    operator const T*() const { return data_; }
    int GetLength() const { return GetData()->length_; }
    bool IsEmpty() const { return GetData()->length_ == 0; }
    TStringData* GetData() const { return reinterpret_cast<TStringData*>(data_) - 1; }

    T* AssignCopy(int n, const T* src);
    bool AllocData(int n);
    static TStringData* AllocBlock(int n, TStringData* old);
    bool ReallocData(int n);
    void Empty();
    void CopyBeforeWrite();
    T* PrepareWrite(int n);
    T* GetBufferOfLength(int n);
    void CommitBuffer(int n = -1);
    bool AppendChars(int n, const T* src);
    bool ConcatCopy(int n1, const T* text1, int n2, const T* text2);

    TStringT Left(int n) const;
    TStringT Right(int n) const;
    TStringT Mid(int first, int n) const;
    TStringT& MakeLower();
    TStringT& TrimBlank();

    // Index of the first ch at or after start, -1 when there is none.
    int Find(T ch, int start = 0) const;
    // Index of the last ch, -1 when there is none.
    int ReverseFind(T ch) const;
    // Replaces every occurrence of from (not empty) by to; returns the number replaced.
    int Replace(const T* from, const T* to);

    TStringT Format(const T* format, ...);

    template <class U = T, std::enable_if_t<std::is_same_v<U, char>, int> = 0>
    TStringT AppendFormatted(const char* format, ...) {
        va_list args;
        va_start(args, format);
        AppendFormattedArgs(format, args);
        va_end(args);
        return *this;
    }

private:
    void Release();
    void AttachEmpty();
    void FormatArgs(const T* format, va_list args);
    void AppendFormattedArgs(const T* format, va_list args);

    T* data_;
};

extern template class TStringT<wchar_t>;
extern template class TStringT<char>;

bool operator==(const TStringT<wchar_t>& a, const wchar_t* b);
bool operator==(const wchar_t* a, const TStringT<wchar_t>& b);
bool operator==(const TStringT<wchar_t>& a, const TStringT<wchar_t>& b);
bool operator!=(const TStringT<wchar_t>& a, const wchar_t* b);
bool operator!=(const wchar_t* a, const TStringT<wchar_t>& b);
bool operator!=(const TStringT<wchar_t>& a, const TStringT<wchar_t>& b);
TStringT<wchar_t> operator+(const TStringT<wchar_t>& a, const wchar_t* b);

bool IsBlankChar(wchar_t c);

// Measures the formatted length L; when L is not 0, allocates L + 1 characters with MemMalloc
// into *out and formats into it. Returns L (negative when the format cannot be formatted).
int AllocFormatted(wchar_t** out, const wchar_t* format, va_list args);
int AllocFormattedA(char** out, const char* format, va_list args);

}  // namespace LOOM
