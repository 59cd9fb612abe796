// SHCreateMemStream: an IStream over a growable memory block of its own.
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Streams are addressed with 64-bit offsets but held in memory: past this they fail as full.
constexpr ULONGLONG kMaxSize = 0x7FFFFFFF;

class MemoryStream final : public IStream {
public:
  MemoryStream() = default;
  MemoryStream(const MemoryStream& other) : bytes_(other.bytes_), position_(other.position_) {}

  bool Assign(const BYTE* data, UINT size) {
    try {
      if (data) bytes_.assign(data, data + size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;  // COM: the last Release frees the object
    return left;
  }

  // A short read is not an error: it reports the bytes there were, S_FALSE when fewer.
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    if (position_ < bytes_.size()) n = static_cast<ULONG>(std::min<ULONGLONG>(cb, bytes_.size() - position_));
    if (n) std::memcpy(pv, bytes_.data() + position_, n);
    position_ += n;
    if (pcbRead) *pcbRead = n;
    return n == cb ? S_OK : S_FALSE;
  }

  // Writing past the end fills the gap with zero bytes.
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    const ULONGLONG end = position_ + cb;
    if (end > kMaxSize) return STG_E_MEDIUMFULL;
    try {
      if (end > bytes_.size()) bytes_.resize(end);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    if (cb) std::memcpy(bytes_.data() + position_, pv, cb);
    position_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  // Seeking past the end is allowed; before the start is not.
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(bytes_.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    if (move.QuadPart < -base || move.QuadPart > static_cast<LONGLONG>(kMaxSize) - base) {
      return STG_E_INVALIDFUNCTION;
    }
    position_ = static_cast<ULONGLONG>(base + move.QuadPart);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
    if (size.QuadPart > kMaxSize) return STG_E_MEDIUMFULL;
    try {
      bytes_.resize(size.QuadPart);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (!target) return STG_E_INVALIDPOINTER;
    ULONGLONG available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb.QuadPart, available));
    ULONG written = 0;
    HRESULT hr = target->Write(bytes_.data() + position_, n, &written);
    position_ += n;
    if (pcbRead) pcbRead->QuadPart = n;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  // Nothing is buffered elsewhere: there is nothing to commit or revert.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = bytes_.size();
    return S_OK;
  }

  // An independent copy of the bytes, at the same position.
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    MemoryStream* copy = nullptr;
    try {
      copy = new MemoryStream(*this);  // the caller's reference, freed by Release
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    *out = copy;
    return S_OK;
  }

private:
  std::atomic<ULONG> refs_{1};
  std::vector<BYTE> bytes_;
  ULONGLONG position_ = 0;
};

}  // namespace

IStream* WINAPI SHCreateMemStream(const BYTE* pInit, UINT cbInit) {
  MemoryStream* stream = new (std::nothrow) MemoryStream;  // the caller's reference, freed by Release
  if (!stream) return nullptr;
  if (!stream->Assign(pInit, cbInit)) {
    stream->Release();
    return nullptr;
  }
  return stream;
}
