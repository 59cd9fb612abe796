// The library's compact byte-record format: big-endian integers,
// length-prefixed byte strings and type descriptors (only the string map is
// ever written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiv {

// Thrown by value by every pack reader.
enum PACKRETCODE {
  PACK_LENGTH_ERROR = 3,  // the data ends before the value does
  PACK_TYPE_ERROR = 5,    // the value has another type than the one asked for
};

constexpr int kPackTypeMap = 10;
constexpr int kPackTypeBytes = 64;
constexpr int kPackTypeArray = 80;

// Deepest descriptor nesting a reader accepts. A string map needs two levels
// (the map and its key and value types); a little headroom is kept, but a
// damaged file must not be able to recurse without end.
constexpr int kPackMaxTypeDepth = 4;

constexpr size_t kPackMaxMapEntries = 65535;

struct PackTypeDesc {
  int type = 0;
  int subtype = 0;
  std::vector<PackTypeDesc> params;
};

using StringMap = std::map<std::string, std::string>;

// A read cursor over bytes it does not own. Every read checks the remaining
// length first and throws PACK_LENGTH_ERROR rather than reading outside.
class PackReader {
 public:
  PackReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit PackReader(const std::string& bytes) : PackReader(bytes.data(), bytes.size()) {}
  // The reader does not own its bytes: a temporary would be gone before the
  // first read.
  explicit PackReader(std::string&&) = delete;

  uint8_t readByte();
  uint16_t readUint16();
  uint32_t readUint32();
  uint64_t readUint64();
  void readString(std::string& out);
  // The bytes of a string without copying them; valid while the source is.
  const uint8_t* readStringView(size_t& length);
  void readTyped(PackTypeDesc& out);
  // Merges the entries into `map` (a key already there takes the value read);
  // a damaged map throws and leaves `map` unchanged.
  void readStringMap(StringMap& map);
  void skip(size_t count);

  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  const uint8_t* current() const { return data_ + pos_; }

 private:
  void need(size_t count) const {
    if (count > size_ - pos_) throw PACK_LENGTH_ERROR;
  }
  void readTypedAt(PackTypeDesc& out, int depth);

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A write cursor into a byte string it does not own: writes overwrite the
// bytes at the position and extend the string past its end.
class PackWriter {
 public:
  explicit PackWriter(std::string& target, size_t position = 0) : target_(target), pos_(position) {}

  void writeByte(uint8_t value);
  void writeUint16(uint16_t value);
  void writeUint32(uint32_t value);
  void writeUint64(uint64_t value);
  void writeString(const std::string& value) { writeString(value.data(), value.size()); }
  void writeString(const void* data, size_t size);
  void writeBytes(const void* data, size_t size);
  // Throws std::length_error, before writing anything, for a map that the
  // 16-bit entry count cannot describe.
  void writeStringMap(const StringMap& map);

  size_t position() const { return pos_; }

 private:
  std::string& target_;
  size_t pos_;
};

// Big-endian helpers for code that fills a buffer it has already sized.
inline void storeBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void storeBe64(uint8_t* p, uint64_t v) {
  storeBe32(p, uint32_t(v >> 32));
  storeBe32(p + 4, uint32_t(v));
}
inline uint32_t loadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint64_t loadBe64(const uint8_t* p) { return (uint64_t(loadBe32(p)) << 32) | loadBe32(p + 4); }

}  // namespace kiv
