#include "kivnet/pack.h"

#include <cstring>
#include <stdexcept>

namespace kiv {

uint8_t PackReader::readByte() {
  need(1);
  return data_[pos_++];
}

uint16_t PackReader::readUint16() {
  need(2);
  uint16_t v = uint16_t((data_[pos_] << 8) | data_[pos_ + 1]);
  pos_ += 2;
  return v;
}

uint32_t PackReader::readUint32() {
  need(4);
  uint32_t v = loadBe32(data_ + pos_);
  pos_ += 4;
  return v;
}

uint64_t PackReader::readUint64() {
  need(8);
  uint64_t v = loadBe64(data_ + pos_);
  pos_ += 8;
  return v;
}

const uint8_t* PackReader::readStringView(size_t& length) {
  // Both checks before moving, so a failed read leaves the cursor where it was.
  need(4);
  size_t n = loadBe32(data_ + pos_);
  if (n > size_ - pos_ - 4) throw PACK_LENGTH_ERROR;
  pos_ += 4;
  const uint8_t* p = data_ + pos_;
  pos_ += n;
  length = n;
  return p;
}

void PackReader::readString(std::string& out) {
  size_t n = 0;
  const uint8_t* p = readStringView(n);
  out.assign(reinterpret_cast<const char*>(p), n);
}

void PackReader::skip(size_t count) {
  need(count);
  pos_ += count;
}

void PackReader::readTyped(PackTypeDesc& out) { readTypedAt(out, 1); }

void PackReader::readTypedAt(PackTypeDesc& out, int depth) {
  if (depth > kPackMaxTypeDepth) throw PACK_TYPE_ERROR;
  uint8_t tag = readByte();
  if (tag < 64) {
    out.type = tag;
    out.subtype = 0;
  } else {
    out.type = tag & 0xF0;
    out.subtype = tag & 0x0F;
  }
  int params = out.type == kPackTypeMap ? 2 : out.type == kPackTypeArray ? 1 : 0;
  if (params == 0) return;
  out.params.clear();
  for (int i = 0; i < params; ++i) {
    out.params.emplace_back();
    readTypedAt(out.params.back(), depth + 1);
  }
}

void PackReader::readStringMap(StringMap& map) {
  PackTypeDesc desc;
  readTyped(desc);
  if (desc.type != kPackTypeMap) throw PACK_TYPE_ERROR;
  uint16_t count = readUint16();
  // Each entry takes at least its two length words: a count that the bytes
  // left cannot hold is refused before room is made for that many entries.
  if (size_t(count) * 8 > remaining()) throw PACK_LENGTH_ERROR;
  // Read every entry before touching the caller's map, so that a damaged
  // record leaves it as it was.
  std::vector<std::pair<std::string, std::string>> entries(count);
  for (auto& entry : entries) {
    readString(entry.first);
    readString(entry.second);
  }
  for (auto& entry : entries) map[std::move(entry.first)] = std::move(entry.second);
}

void PackWriter::writeBytes(const void* data, size_t size) {
  if (size == 0) return;
  if (pos_ == target_.size()) {
    target_.append(static_cast<const char*>(data), size);
  } else {
    if (pos_ + size > target_.size()) target_.resize(pos_ + size);
    std::memcpy(&target_[pos_], data, size);
  }
  pos_ += size;
}

void PackWriter::writeByte(uint8_t value) { writeBytes(&value, 1); }

void PackWriter::writeUint16(uint16_t value) {
  uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
  writeBytes(b, 2);
}

void PackWriter::writeUint32(uint32_t value) {
  uint8_t b[4];
  storeBe32(b, value);
  writeBytes(b, 4);
}

void PackWriter::writeUint64(uint64_t value) {
  uint8_t b[8];
  storeBe64(b, value);
  writeBytes(b, 8);
}

void PackWriter::writeString(const void* data, size_t size) {
  writeUint32(uint32_t(size));
  writeBytes(data, size);
}

void PackWriter::writeStringMap(const StringMap& map) {
  // The count is 16 bits wide: a wrapped count would make readers take the
  // surplus entries for whatever follows the map.
  if (map.size() > kPackMaxMapEntries) throw std::length_error("string map has more than 65535 entries");
  writeByte(kPackTypeMap);
  writeByte(kPackTypeBytes);
  writeByte(kPackTypeBytes);
  writeUint16(uint16_t(map.size()));
  for (const auto& kv : map) {
    writeString(kv.first);
    writeString(kv.second);
  }
}

}  // namespace kiv
