#include "adapter_guid.h"

#include <cstdint>
#include <cstdio>
#include <strings.h>

namespace {

// The adapters stand in for TAP adapters; the component id keeps their GUIDs
// apart from any other name-derived identifier.
constexpr char GUID_NAMESPACE[] = "tap0901\\";

uint64_t fnv1a(uint64_t hash, const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    hash ^= *p;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

void adapter_guid_text(const char* interface_name, char out[ADAPTER_GUID_TEXT_SIZE]) {
  uint64_t high = fnv1a(fnv1a(0xcbf29ce484222325ULL, GUID_NAMESPACE), interface_name);
  uint64_t low = fnv1a(fnv1a(0x84222325cbf29ce4ULL, GUID_NAMESPACE), interface_name);
  // Version 5 style and RFC 4122 variant bits, so the text reads as a name-based GUID.
  high = (high & ~0xF000ULL) | 0x5000ULL;
  low = (low & ~(0xC000ULL << 48)) | (0x8000ULL << 48);
  snprintf(out, ADAPTER_GUID_TEXT_SIZE, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
           static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
           static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
}

bool adapter_guid_equal(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
