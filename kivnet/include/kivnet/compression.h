// The session protocol's payload compression: a flag byte (0 raw, 1 LZ4
// block) in front of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv {
namespace udpcomm {

constexpr uint8_t kPayloadRaw = 0;
constexpr uint8_t kPayloadLz4 = 1;
// Inputs shorter than this travel raw.
constexpr size_t kCompressThreshold = 256;
// The most an RPC answer, failure reason or notification may decompress to:
// a reassembled message may be 64 MiB, and LZ4 expands up to 255 times.
constexpr size_t kMaxControlPayload = size_t(16) << 20;

// The most a data-channel payload may decompress to: the largest IPv4 packet
// (65535 bytes) behind the one inner-channel byte of the envelope channel.
// Nothing larger can reach the adapter.
constexpr size_t kMaxChannelPayload = 65535 + 1;

// An LZ4 block expands by at most 255:1, so no valid block of `compressedSize`
// bytes decodes to more than this.
size_t lz4DecodeBound(size_t compressedSize);

std::string compressPayload(const std::string& in);
// Appends the flag byte and the payload to `out` (no intermediate copy).
void appendCompressedPayload(const void* in, size_t length, std::string& out);

class CompressionGate;
// The same for a sender that keeps a gate: the attempt is made only when the
// gate allows it, and a block that would not be smaller than the bytes is
// replaced by the raw bytes (flag 0), which every receiver reads.
void appendGatedPayload(const void* in, size_t length, std::string& out, CompressionGate& gate);

// Throws KivException("corrupt compressed payload") when a flag-1 payload is
// not an LZ4 block that decodes within lz4DecodeBound. An empty input gives an
// empty result; an unknown flag returns the input unchanged.
std::string decompressPayload(const std::string& in);
// The same, throwing KivException("decompressed payload over its cap") when
// the bytes would be more than `maxSize` (found before they are allocated).
std::string decompressPayload(const std::string& in, size_t maxSize);
// The same into a buffer the caller keeps (and reuses) for the output.
void decompressPayloadInto(const void* in, size_t length, std::string& out);
void decompressPayloadInto(const void* in, size_t length, std::string& out, size_t maxSize);
// The same, reporting the corrupt block by returning false (`out` is then
// left empty) instead of throwing.
bool tryDecompressPayload(const void* in, size_t length, std::string& out);

}  // namespace udpcomm
}  // namespace kiv
