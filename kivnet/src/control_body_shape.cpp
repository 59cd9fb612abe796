#include "kivnet/control_body_shape.h"

#include "kivnet/command_types.h"
#include "kivnet/pack.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr size_t kSealBlock = 16;

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Everything from `used` on is the seal's zero padding: less than a block
// (the seqId's four bytes come before the fields), all zero.
bool onlyPaddingFrom(const std::string& fields, size_t used) {
  if (used > fields.size() || fields.size() - used >= kSealBlock) return false;
  for (size_t i = used; i < fields.size(); ++i) {
    if (fields[i] != 0) return false;
  }
  return true;
}

bool allZero(const std::string& fields) {
  for (char c : fields) {
    if (c != 0) return false;
  }
  return true;
}

// u32 n and n bytes at `at`, then only padding.
bool strThenPadding(const std::string& fields, size_t at) {
  if (fields.size() < at + 4) return false;
  const uint64_t n = loadBe32(bytes(fields) + at);
  return n <= fields.size() - at - 4 && onlyPaddingFrom(fields, at + 4 + size_t(n));
}

// Init answer: it starts with the echo of the client's public key.
bool initAnswerShape(const std::string& fields, const std::string& clientPublicKey) {
  if (clientPublicKey.empty() || fields.size() < 4 + clientPublicKey.size()) return false;
  return loadBe32(bytes(fields)) == clientPublicKey.size() &&
         fields.compare(4, clientPublicKey.size(), clientPublicKey) == 0;
}

// Acknowledgement: byte count (at least one range), count pairs of u32.
bool ackShape(const std::string& fields) {
  if (fields.empty() || uint8_t(fields[0]) == 0) return false;
  return onlyPaddingFrom(fields, 1 + size_t(uint8_t(fields[0])) * 8);
}

// An answer, notification or fragment: u32 reqId, str payload.
bool payloadShape(const std::string& fields) { return strThenPadding(fields, 4); }
// A last fragment: u32 reqId, u32 first seqId, str payload.
bool lastFragmentShape(const std::string& fields) { return strThenPadding(fields, 8); }

// The close the client sends: u64 sessionId, str server key.
bool sessionRefShape(const std::string& fields, uint64_t sessionId) {
  return fields.size() >= 8 && loadBe64(bytes(fields)) == sessionId && strThenPadding(fields, 8);
}

}  // namespace

bool bodyFitsCommand(uint8_t cmd, const std::string& fields, uint64_t sessionId, const std::string& clientPublicKey,
                     const SeqIdCounter& clientNumbers) {
  switch (cmd) {
    case cmdtype::kSessionClose:
      if (initAnswerShape(fields, clientPublicKey)) return false;
      if (sessionRefShape(fields, sessionId) || allZero(fields)) return true;
      return !ackShape(fields) && !payloadShape(fields) && !lastFragmentShape(fields);
    case cmdtype::kFinalResponse:
    case cmdtype::kFinalResponseFragment:
    case cmdtype::kFinalResponseLastFragment:
      // A close's layout is a last fragment's too; only a close names the session.
      if (fields.size() < 4 || !clientNumbers.issued(loadBe32(bytes(fields)))) return false;
      if (initAnswerShape(fields, clientPublicKey) || sessionRefShape(fields, sessionId)) return false;
      return cmd == cmdtype::kFinalResponseLastFragment ? lastFragmentShape(fields) : payloadShape(fields);
    default: return true;
  }
}

}  // namespace udpcomm
}  // namespace kiv
