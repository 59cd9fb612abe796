#include "kivnet/compression.h"

#ifdef KIV_LZ4_FAST_RESET
#define LZ4_STATIC_LINKING_ONLY
#endif
#include <lz4.h>
#include <sodium.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "kivnet/compression_gate.h"
#include "kivnet/kiv_exception.h"

namespace kiv {
namespace udpcomm {

size_t lz4DecodeBound(size_t compressedSize) {
  size_t bound = compressedSize * 255 + 16;
  if (compressedSize > (size_t(INT_MAX) - 16) / 255) bound = INT_MAX;
  return bound;
}

namespace {

int compressBlock(const char* in, char* out, int length, int capacity) {
#ifdef KIV_LZ4_FAST_RESET
  // The default compressor clears a 16 KiB table for every call, which costs
  // more than compressing a tunnel packet's worth of random bytes. A kept
  // per-thread state that is reset only as far as needed makes the same block.
  struct State {
    LZ4_stream_t stream;
    State() { LZ4_initStream(&stream, sizeof stream); }
  };
  thread_local State state;
  return LZ4_compress_fast_extState_fastReset(&state.stream, in, out, length, capacity, 1);
#else
  return LZ4_compress_default(in, out, length, capacity);
#endif
}

}  // namespace

namespace {

void appendRawPayload(const void* in, size_t length, std::string& out) {
  out.push_back(char(kPayloadRaw));
  out.append(static_cast<const char*>(in), length);
}

bool compressible(size_t length) {
  // Beyond LZ4's input limit the block cannot be made; raw is always readable.
  return length >= kCompressThreshold && length <= size_t(LZ4_MAX_INPUT_SIZE);
}

// Appends flag 1 and the block; the size of the block, or 0 (and nothing
// appended) when the compressor failed.
size_t appendLz4Payload(const void* in, size_t length, std::string& out) {
  size_t start = out.size();
  int bound = LZ4_COMPRESSBOUND(int(length));
  out.resize(start + 1 + size_t(bound));
  out[start] = char(kPayloadLz4);
  int written = compressBlock(static_cast<const char*>(in), &out[start + 1], int(length), bound);
  out.resize(written > 0 ? start + 1 + size_t(written) : start);
  return written > 0 ? size_t(written) : 0;
}

}  // namespace

void appendCompressedPayload(const void* in, size_t length, std::string& out) {
  // A flag 1 with nothing after it would be unreadable: a failed block goes raw.
  if (!compressible(length) || appendLz4Payload(in, length, out) == 0) appendRawPayload(in, length, out);
}

void appendGatedPayload(const void* in, size_t length, std::string& out, CompressionGate& gate) {
  if (!compressible(length) || !gate.shouldTry()) {
    appendRawPayload(in, length, out);
    return;
  }
  size_t start = out.size();
  size_t block = appendLz4Payload(in, length, out);
  bool shrank = block != 0 && block < length;
  gate.record(shrank);
  if (shrank) return;
  out.resize(start);
  appendRawPayload(in, length, out);
}

std::string compressPayload(const std::string& in) {
  std::string out;
  appendCompressedPayload(in.data(), in.size(), out);
  return out;
}

namespace {

// Decoding goes into a per-thread scratch buffer first, so that an output of
// unknown size needs neither a zero-filled guess nor a look at the whole
// block beforehand: one try at a size that holds every tunnel packet; only a
// larger output is sized first and decoded in its place.
constexpr size_t kFirstTryCapacity = 65536;

struct Scratch {
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
  char* ensure(size_t n) {
    if (capacity < n) {
      if (data) sodium_memzero(data.get(), capacity);
      // Not zero-filled: only the pages that packets reach become the thread's memory.
      data.reset(new char[n]);
      capacity = n;
    }
    return data.get();
  }
};

int decodeInto(Scratch& scratch, const char* src, size_t srcLength, size_t capacity) {
  return LZ4_decompress_safe(src, scratch.ensure(capacity), int(srcLength), int(capacity));
}

// The size a block decodes to, read from its sequence lengths without
// decoding it; false when the lengths run past the block or past INT_MAX.
bool decodedSizeOf(const uint8_t* block, size_t length, size_t& size) {
  const uint8_t* p = block;
  const uint8_t* end = block + length;
  size = 0;
  auto readLength = [&](size_t base, size_t& value) {
    value = base;
    if (base != 15) return true;
    for (;;) {
      if (p == end) return false;
      uint8_t b = *p++;
      value += b;
      if (value > size_t(INT_MAX)) return false;
      if (b != 255) return true;
    }
  };
  while (p < end) {
    uint8_t token = *p++;
    size_t literals;
    if (!readLength(token >> 4, literals) || literals > size_t(end - p)) return false;
    p += literals;
    size += literals;
    if (p == end) break;
    if (end - p < 2) return false;
    p += 2;
    size_t match;
    if (!readLength(token & 15, match)) return false;
    size += match + 4;
    if (size > size_t(INT_MAX)) return false;
  }
  return true;
}

}  // namespace

namespace {

enum class Decoded { kOk, kCorrupt, kOverCap };

Decoded decompressWithin(const void* in, size_t length, std::string& out, size_t maxSize) {
  out.clear();
  if (length == 0) return Decoded::kOk;
  const char* bytes = static_cast<const char*>(in);
  if (uint8_t(bytes[0]) == kPayloadRaw) {
    if (length - 1 > maxSize) return Decoded::kOverCap;
    out.assign(bytes + 1, length - 1);
    return Decoded::kOk;
  }
  if (uint8_t(bytes[0]) != kPayloadLz4) {
    if (length > maxSize) return Decoded::kOverCap;
    out.assign(bytes, length);
    return Decoded::kOk;
  }
  const char* block = bytes + 1;
  size_t blockLength = length - 1;
  if (blockLength == 0 || blockLength > size_t(INT_MAX)) return Decoded::kCorrupt;
  // First into the thread's scratch buffer, at a size that holds every tunnel
  // packet: most blocks need nothing more.
  thread_local Scratch scratch;
  size_t first = lz4DecodeBound(blockLength);
  if (first > kFirstTryCapacity) first = kFirstTryCapacity;
  if (first > maxSize) first = maxSize;
  int produced = -1;
  try {
    produced = decodeInto(scratch, block, blockLength, first);
  } catch (const std::bad_alloc&) {
    return Decoded::kCorrupt;
  }
  // The scratch outlives the packet: what it held (a login reply, a tunnel
  // packet) is wiped, not left behind for the next reader of the thread's memory.
  if (produced >= 0) {
    out.assign(scratch.data.get(), size_t(produced));
    sodium_memzero(scratch.data.get(), size_t(produced));
    return Decoded::kOk;
  }
  sodium_memzero(scratch.data.get(), first);  // a refused block may have written anywhere in it
  // Larger, or not a block: its size is read from its sequence lengths
  // (a valid block always gives one), checked against the cap before
  // anything is allocated, and it is decoded once, straight into its place.
  size_t decoded = 0;
  if (!decodedSizeOf(reinterpret_cast<const uint8_t*>(block), blockLength, decoded)) return Decoded::kCorrupt;
  if (decoded > maxSize) return Decoded::kOverCap;
  if (decoded <= first) return Decoded::kCorrupt;
  try {
    out.resize(decoded);
  } catch (const std::bad_alloc&) {
    // No room for what the block claims to hold: refused like a corrupt one.
    out.clear();
    return Decoded::kCorrupt;
  }
  if (LZ4_decompress_safe(block, &out[0], int(blockLength), int(decoded)) == int(decoded)) return Decoded::kOk;
  out.clear();
  return Decoded::kCorrupt;
}

void decompressOrThrow(const void* in, size_t length, std::string& out, size_t maxSize) {
  switch (decompressWithin(in, length, out, maxSize)) {
    case Decoded::kOk: return;
    case Decoded::kOverCap: throw KivException("decompressed payload over its cap", 0);
    case Decoded::kCorrupt: break;
  }
  throw KivException("corrupt compressed payload", 0);
}

}  // namespace

bool tryDecompressPayload(const void* in, size_t length, std::string& out) {
  if (decompressWithin(in, length, out, SIZE_MAX) == Decoded::kOk) return true;
  out.clear();
  return false;
}

void decompressPayloadInto(const void* in, size_t length, std::string& out) {
  decompressOrThrow(in, length, out, SIZE_MAX);
}

void decompressPayloadInto(const void* in, size_t length, std::string& out, size_t maxSize) {
  decompressOrThrow(in, length, out, maxSize);
}

std::string decompressPayload(const std::string& in) {
  std::string out;
  decompressOrThrow(in.data(), in.size(), out, SIZE_MAX);
  return out;
}

std::string decompressPayload(const std::string& in, size_t maxSize) {
  std::string out;
  decompressOrThrow(in.data(), in.size(), out, maxSize);
  return out;
}

}  // namespace udpcomm
}  // namespace kiv
