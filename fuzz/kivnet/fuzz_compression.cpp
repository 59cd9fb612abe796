// The compressed-payload reader: its three entry points agree, an LZ4 block
// decodes to what LZ4 itself makes of it and never past lz4DecodeBound, and
// a refused block is one no encoder makes: it has no decoding within that
// bound, or it decodes only into a buffer larger than its output (its last
// match runs into the final bytes that every encoder leaves as literals).
// The input is also compressed and must read back unchanged.
#include <lz4.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "kivnet/compression.h"
#include "kivnet/kiv_exception.h"

using namespace kiv::udpcomm;

namespace {

// Blocks up to this size are also decoded by LZ4 itself into a buffer of their
// whole bound (larger ones would make each run slow).
constexpr size_t kConfirmLimit = 4096;

void checkLz4Block(const std::string& block, bool ok, const std::string& out) {
  size_t bound = lz4DecodeBound(block.size());
  FUZZ_CHECK(ok ? out.size() <= bound : out.empty());
  if (block.empty() || block.size() > kConfirmLimit) return;
  static std::vector<char> whole(lz4DecodeBound(kConfirmLimit));
  int n = LZ4_decompress_safe(block.data(), whole.data(), int(block.size()), int(bound));
  if (!ok) {
    if (n >= 0) {
      static std::vector<char> exact;
      exact.resize(size_t(n) + 1);
      FUZZ_CHECK(LZ4_decompress_safe(block.data(), exact.data(), int(block.size()), n) < 0);
    }
    return;
  }
  FUZZ_CHECK(n == int(out.size()));
  FUZZ_CHECK(out.compare(0, out.size(), whole.data(), out.size()) == 0);
}

void checkRead(const std::string& payload) {
  std::string out("left over from an earlier packet");
  bool ok = tryDecompressPayload(payload.data(), payload.size(), out);
  if (payload.empty()) {
    FUZZ_CHECK(ok && out.empty());
  } else if (uint8_t(payload[0]) == kPayloadRaw) {
    FUZZ_CHECK(ok && out == payload.substr(1));
  } else if (uint8_t(payload[0]) != kPayloadLz4) {
    FUZZ_CHECK(ok && out == payload);
  } else {
    checkLz4Block(payload.substr(1), ok, out);
  }

  std::string reused("another packet's bytes");
  try {
    decompressPayloadInto(payload.data(), payload.size(), reused);
    FUZZ_CHECK(ok && reused == out);
    FUZZ_CHECK(decompressPayload(payload) == out);
  } catch (const KivException&) {
    FUZZ_CHECK(!ok);
  }
}

void checkWrite(const std::string& plain) {
  std::string payload = compressPayload(plain);
  FUZZ_CHECK(!payload.empty());
  if (plain.size() < kCompressThreshold) FUZZ_CHECK(uint8_t(payload[0]) == kPayloadRaw);
  size_t limit = plain.size() < kCompressThreshold ? plain.size() : size_t(LZ4_COMPRESSBOUND(int(plain.size())));
  FUZZ_CHECK(payload.size() <= 1 + limit);
  FUZZ_CHECK(decompressPayload(payload) == plain);

  std::string appended("prefix");
  appendCompressedPayload(plain.data(), plain.size(), appended);
  FUZZ_CHECK(appended.compare(0, 6, "prefix") == 0);
  std::string back;
  FUZZ_CHECK(tryDecompressPayload(appended.data() + 6, appended.size() - 6, back) && back == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  std::string bytes = fuzzkiv::bytesOf(input, size);
  checkRead(bytes);
  checkWrite(bytes);
  return 0;
}
