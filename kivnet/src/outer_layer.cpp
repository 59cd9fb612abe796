#include "kivnet/outer_layer.h"


#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "kivnet/aes_cbc.h"
#include "kivnet/crc32.h"
#include "kivnet/pack.h"

namespace kiv {
namespace udpcomm {

namespace {
// Literals, so that the prepared cipher never depends on the order in which
// globals are initialised.
constexpr char kKeyText[] = "*!Kd;#7P)2M#QW^:";
constexpr char kIvText[] = "PV&TNB58hJW#9xuC";
}  // namespace

const std::string kOuterLayerKey = kKeyText;
const std::string kOuterLayerIv = kIvText;

namespace {

// Every thread that sends or receives prepares the constant key once and
// keeps it; a shared context could not be used by two threads at a time.
AesCbcCipher& outerCipher() {
  thread_local AesCbcCipher cipher(kKeyText, sizeof kKeyText - 1);
  return cipher;
}

const CbcIv& outerIv() {
  static const CbcIv iv = cbcIvFromText(kIvText, sizeof kIvText - 1);
  return iv;
}

uint8_t randomFillByte() { return uint8_t(rand() % 200); }

}  // namespace

int randomOuterTail() { return std::abs(rand()) % 16; }

namespace {

// Frames the record in `buffer` (headroom and data) and appends its tail;
// returns the record's length, still to be enciphered.
size_t frameRecord(std::string& buffer, int tail) {
  if (buffer.size() < kOuterHeadroom) throw std::invalid_argument("shufPacketInPlace: no room for the record header");
  size_t n = buffer.size() - kOuterHeadroom;
  size_t padding = 16 - n % 16;
  size_t recordLength = 16 + n + padding;
  buffer.resize(recordLength);
  auto* p = reinterpret_cast<uint8_t*>(&buffer[0]);
  storeBe32(p, uint32_t(std::abs(rand())));
  storeBe32(p + 4, kOuterMagicCrc);
  storeBe32(p + 8, uint32_t(n));
  storeBe32(p + 12 + n, crc32Of(p + 12, n));
  for (size_t i = 0; i < padding; ++i) p[16 + n + i] = randomFillByte();
  const int length = tail < 0 ? randomOuterTail() : tail % 16;
  for (int i = 0; i < length; ++i) buffer.push_back(char(randomFillByte()));
  return recordLength;
}

}  // namespace

void shufPacketInPlace(std::string& buffer, int tail) {
  size_t recordLength = frameRecord(buffer, tail);
  auto* p = reinterpret_cast<uint8_t*>(&buffer[0]);
  outerCipher().encrypt(p, p, recordLength, outerIv());
}

void shufPacketsInPlace(std::string* buffers, size_t count, int tail) {
  constexpr size_t kAtOnce = 64;
  CbcMessage records[kAtOnce];
  for (size_t first = 0; first < count; first += kAtOnce) {
    size_t n = std::min(kAtOnce, count - first);
    // Every tail is appended before any record is enciphered: the buffers
    // may move while they grow.
    for (size_t i = 0; i < n; ++i) records[i].length = frameRecord(buffers[first + i], tail);
    for (size_t i = 0; i < n; ++i) records[i].data = reinterpret_cast<uint8_t*>(&buffers[first + i][0]);
    outerCipher().encryptEach(records, n, outerIv());
  }
}

std::string ShufPacket(const std::string& data) {
  std::string buffer;
  buffer.reserve(kOuterHeadroom + data.size() + 4 + 16 + 15);
  buffer.resize(kOuterHeadroom);
  buffer += data;
  shufPacketInPlace(buffer);
  return buffer;
}

bool deShufPacketInPlace(uint8_t* datagram, size_t length, size_t& dataOffset, size_t& dataLength) {
  if (length < 16) return false;
  // The random tail is always shorter than one block.
  size_t whole = length - length % 16;
  outerCipher().decrypt(datagram, datagram, whole, outerIv());
  PackReader reader(datagram, whole);
  reader.readUint32();
  uint32_t magic = reader.readUint32();
  if (magic != kOuterMagicCrc && magic != kOuterMagicNoCrc) return false;
  size_t n = 0;
  const uint8_t* data = reader.readStringView(n);
  if (magic == kOuterMagicCrc && reader.readUint32() != crc32Of(data, n)) return false;
  dataOffset = size_t(data - datagram);
  dataLength = n;
  return true;
}

std::string DeShufPacket(const std::string& datagram) {
  std::string work(datagram);
  size_t offset = 0, n = 0;
  if (work.empty() || !deShufPacketInPlace(reinterpret_cast<uint8_t*>(&work[0]), work.size(), offset, n))
    return std::string();
  work.erase(0, offset);
  work.resize(n);
  return work;
}

}  // namespace udpcomm
}  // namespace kiv
