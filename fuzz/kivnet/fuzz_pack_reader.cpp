// The pack record readers against a reading of the format made here.
//
// Input: byte 0 % 3 chooses what the rest is read as.
//   0: a string map, read into a map that already holds entries;
//   1: one type descriptor;
//   2: a script: byte 1 % 64 is the count k of operations, the next k bytes
//      are the operations (low nibble: which read, high nibble: a skip
//      count), and the bytes after them are read.
// Readers may throw PACK_LENGTH_ERROR, and the descriptor and map readers
// PACK_TYPE_ERROR, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "kivnet/pack.h"

using fuzzkiv::be32At;
using fuzzkiv::be64At;

namespace {

int packErrorOf(kiv::PACKRETCODE code) {
  FUZZ_CHECK(code == kiv::PACK_LENGTH_ERROR || code == kiv::PACK_TYPE_ERROR);
  return code;
}

// --- type descriptors ---

// Reads a descriptor the way the format describes it; returns 0 or the
// PACKRETCODE the reader must throw.
int referenceTyped(const std::string& bytes, size_t& pos, kiv::PackTypeDesc& out, int depth) {
  if (depth > kiv::kPackMaxTypeDepth) return kiv::PACK_TYPE_ERROR;
  if (pos >= bytes.size()) return kiv::PACK_LENGTH_ERROR;
  uint8_t tag = uint8_t(bytes[pos++]);
  out.type = tag < 64 ? tag : tag & 0xF0;
  out.subtype = tag < 64 ? 0 : tag & 0x0F;
  out.params.clear();
  int params = out.type == kiv::kPackTypeMap ? 2 : out.type == kiv::kPackTypeArray ? 1 : 0;
  for (int i = 0; i < params; ++i) {
    out.params.emplace_back();
    if (int error = referenceTyped(bytes, pos, out.params.back(), depth + 1)) return error;
  }
  return 0;
}

bool sameDesc(const kiv::PackTypeDesc& a, const kiv::PackTypeDesc& b) {
  if (a.type != b.type || a.subtype != b.subtype || a.params.size() != b.params.size()) return false;
  for (size_t i = 0; i < a.params.size(); ++i)
    if (!sameDesc(a.params[i], b.params[i])) return false;
  return true;
}

// The tag bytes of a descriptor: the tag's two halves come back together.
void encodeDesc(const kiv::PackTypeDesc& desc, std::string& out) {
  out.push_back(char(desc.type | desc.subtype));
  for (const auto& param : desc.params) encodeDesc(param, out);
}

void fuzzTyped(const std::string& bytes) {
  kiv::PackReader reader(bytes);
  kiv::PackTypeDesc desc;
  int error = 0;
  try {
    reader.readTyped(desc);
  } catch (kiv::PACKRETCODE code) {
    error = packErrorOf(code);
  }
  size_t pos = 0;
  kiv::PackTypeDesc expected;
  FUZZ_CHECK(referenceTyped(bytes, pos, expected, 1) == error);
  if (error) return;
  FUZZ_CHECK(reader.position() == pos);
  FUZZ_CHECK(sameDesc(desc, expected));
  std::string encoded;
  encodeDesc(desc, encoded);
  FUZZ_CHECK(encoded == bytes.substr(0, pos));
}

// --- string maps ---

void fuzzStringMap(const std::string& bytes) {
  const kiv::StringMap before = {{"a", "held"}, {"m", std::string("\0kept", 5)}};
  kiv::StringMap merged = before;
  kiv::PackReader reader(bytes);
  try {
    reader.readStringMap(merged);
  } catch (kiv::PACKRETCODE code) {
    packErrorOf(code);
    // A damaged map leaves the caller's map as it was.
    FUZZ_CHECK(merged == before);
    return;
  }
  kiv::StringMap alone;
  kiv::PackReader again(bytes);
  again.readStringMap(alone);
  FUZZ_CHECK(again.position() == reader.position());
  // Merging keeps the entries the record does not name and takes its values
  // for the others.
  for (const auto& entry : before)
    if (!alone.count(entry.first)) FUZZ_CHECK(merged.at(entry.first) == entry.second);
  for (const auto& entry : alone) FUZZ_CHECK(merged.at(entry.first) == entry.second);
  FUZZ_CHECK(merged.size() <= before.size() + alone.size());

  std::string written;
  kiv::PackWriter(written).writeStringMap(alone);
  kiv::StringMap reread;
  kiv::PackReader rereader(written);
  rereader.readStringMap(reread);
  FUZZ_CHECK(reread == alone);
  FUZZ_CHECK(rereader.remaining() == 0);
  // The written form is the shortest one: the canonical descriptor, each
  // key once.
  FUZZ_CHECK(written.size() <= reader.position());
}

// --- a script of primitive reads ---

enum Op { kByte, kU16, kU32, kU64, kString, kStringView, kSkip, kTyped, kMap, kOpCount };

size_t fixedWidth(int op) {
  switch (op) {
    case kByte: return 1;
    case kU16: return 2;
    case kU32: return 4;
    case kU64: return 8;
    default: return 0;
  }
}

// One operation at the reader's position; `mirror` receives what a writer
// makes of the value read, which must be the bytes it was read from.
void runOp(uint8_t opByte, const std::string& data, kiv::PackReader& reader, std::string& mirror) {
  int op = (opByte & 0x0F) % kOpCount;
  size_t before = reader.position();
  size_t left = data.size() - before;
  kiv::PackWriter writer(mirror, before);
  try {
    switch (op) {
      case kByte: writer.writeByte(reader.readByte()); break;
      case kU16: writer.writeUint16(reader.readUint16()); break;
      case kU32: {
        uint32_t v = reader.readUint32();
        FUZZ_CHECK(v == be32At(data, before));
        writer.writeUint32(v);
        break;
      }
      case kU64: {
        uint64_t v = reader.readUint64();
        FUZZ_CHECK(v == be64At(data, before));
        writer.writeUint64(v);
        break;
      }
      case kString: {
        std::string s;
        reader.readString(s);
        writer.writeString(s);
        break;
      }
      case kStringView: {
        size_t n = 0;
        const uint8_t* p = reader.readStringView(n);
        FUZZ_CHECK(p == reinterpret_cast<const uint8_t*>(data.data()) + before + 4);
        writer.writeString(p, n);
        break;
      }
      case kSkip: {
        reader.skip(opByte >> 4);
        writer.writeBytes(data.data() + before, opByte >> 4);
        break;
      }
      case kTyped: {
        kiv::PackTypeDesc desc;
        reader.readTyped(desc);
        break;
      }
      case kMap: {
        kiv::StringMap map;
        reader.readStringMap(map);
        break;
      }
    }
  } catch (kiv::PACKRETCODE code) {
    int error = packErrorOf(code);
    if (op <= kSkip) {
      // Fixed reads and strings check all they need before they move.
      FUZZ_CHECK(error == kiv::PACK_LENGTH_ERROR);
      FUZZ_CHECK(reader.position() == before);
      size_t needed = op == kSkip ? size_t(opByte >> 4) : fixedWidth(op);
      if (op == kString || op == kStringView) needed = left < 4 ? 4 : 4 + size_t(be32At(data, before));
      FUZZ_CHECK(needed > left);
    }
  }
  // Descriptors and maps are not written back field by field: their bytes are
  // copied, also those a failed read consumed.
  if (op == kTyped || op == kMap) {
    mirror.resize(before);
    mirror.append(data, before, reader.position() - before);
  }
  FUZZ_CHECK(reader.position() <= data.size());
  FUZZ_CHECK(reader.remaining() == data.size() - reader.position());
  FUZZ_CHECK(reader.current() == reinterpret_cast<const uint8_t*>(data.data()) + reader.position());
  FUZZ_CHECK(mirror == data.substr(0, reader.position()));
}

void fuzzScript(const std::string& rest) {
  if (rest.empty()) return;
  size_t count = uint8_t(rest[0]) % 64;
  if (rest.size() < 1 + count) return;
  std::string ops = rest.substr(1, count);
  std::string data = rest.substr(1 + count);
  kiv::PackReader reader(data);
  std::string mirror;
  for (char op : ops) runOp(uint8_t(op), data, reader, mirror);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  std::string rest = fuzzkiv::bytesOf(input + 1, size - 1);
  switch (input[0] % 3) {
    case 0: fuzzStringMap(rest); break;
    case 1: fuzzTyped(rest); break;
    case 2: fuzzScript(rest); break;
  }
  return 0;
}
