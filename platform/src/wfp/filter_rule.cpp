// A model over nftables: each filter of the connect layers becomes one rule.
#include "filter_rule.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "chains.h"
#include "display_text.h"

namespace platform {

namespace {

// The name shares a fixed 160-byte buffer with the verdict and the weight in filterRule. Raise
// this without raising `tail` and snprintf can cut off the comment's closing quote, which leaves
// nft a broken command.
constexpr size_t kCommentNameBytes = 80;

// With two conditions, an empty weight gives 2 and an 8-bit weight of 7 gives 0x7000000000000002.
// A 64-bit weight gets no count added, so filters that share one rank by the order in which
// FwpmFilterAdd0 took them.
DWORD weightOf(const FWPM_FILTER0& f, UINT64* weight) {
  const UINT64 automatic = f.numFilterConditions;
  switch (f.weight.type) {
    case FWP_EMPTY:
      *weight = automatic;
      return ERROR_SUCCESS;
    case FWP_UINT8:
      // Sixteen would be shifted out of the 64 bits and rank with the empty weights.
      if (f.weight.uint8 > 15) return FWP_E_INVALID_WEIGHT;
      *weight = (static_cast<UINT64>(f.weight.uint8) << 60) | automatic;
      return ERROR_SUCCESS;
    case FWP_UINT64:
      if (f.weight.uint64 == nullptr) return FWP_E_NULL_POINTER;
      *weight = *f.weight.uint64;
      return ERROR_SUCCESS;
    default:
      return FWP_E_INVALID_WEIGHT;
  }
}

// A loopback flag becomes the loopback device: traffic to this computer's own addresses,
// ::1 or not, leaves by it.
DWORD flagsText(const FWPM_FILTER_CONDITION0& c, std::string* text) {
  const FWP_CONDITION_VALUE0& v = c.conditionValue;
  if (c.matchType != FWP_MATCH_FLAGS_ALL_SET) return ERROR_NOT_SUPPORTED;
  if (v.type != FWP_UINT32) return FWP_E_TYPE_MISMATCH;
  if (v.uint32 != FWP_CONDITION_FLAG_IS_LOOPBACK) return ERROR_NOT_SUPPORTED;
  *text = "meta oiftype loopback";
  return ERROR_SUCCESS;
}

// An IPv4 network is matched only where its mask is one run of leading bits, as nft
// writes a prefix; Windows takes any mask, which no filter of ours needs. `field` is nft's
// "saddr" or "daddr".
DWORD v4NetworkText(const FWP_V4_ADDR_AND_MASK* network, const char* field, std::string* text) {
  if (network == nullptr) return FWP_E_NULL_POINTER;
  const uint32_t mask = network->mask;
  if ((~mask & (~mask + 1)) != 0) return ERROR_NOT_SUPPORTED;
  const unsigned length = static_cast<unsigned>(__builtin_popcount(mask));
  const uint32_t prefix = htonl(network->addr & mask);
  char address[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, &prefix, address, sizeof(address)) == nullptr) return ERROR_GEN_FAILURE;
  *text = std::string("ip ") + field + " " + address + "/" + std::to_string(length);
  return ERROR_SUCCESS;
}

DWORD remoteV6Text(const FWP_V6_ADDR_AND_MASK* network, std::string* text) {
  if (network == nullptr) return FWP_E_NULL_POINTER;
  const unsigned length = network->prefixLength;
  if (length > 128) return FWP_E_INVALID_PARAMETER;
  // nft takes only the prefix itself, its host bits clear.
  uint8_t prefix[FWP_V6_ADDR_SIZE];
  for (unsigned i = 0; i < FWP_V6_ADDR_SIZE; ++i) {
    // How many leading bits of this byte belong to the prefix, 0 to 8. For a length of 20, bytes 0
    // and 1 get 8 (mask 0xFF), byte 2 gets 4 (0xFF00 >> 4 is 0x0FF0, cut to 0xF0) and the rest get
    // 0, which clears them. The comparison comes first because the unsigned subtraction would
    // wrap.
    const unsigned bits = length > i * 8 ? std::min(8u, length - i * 8) : 0;
    prefix[i] = network->addr[i] & static_cast<uint8_t>(0xFF00 >> bits);
  }
  char address[INET6_ADDRSTRLEN];
  if (inet_ntop(AF_INET6, prefix, address, sizeof(address)) == nullptr) return ERROR_GEN_FAILURE;
  *text = std::string("ip6 daddr ") + address + "/" + std::to_string(length);
  return ERROR_SUCCESS;
}

DWORD remoteAddressText(const FWPM_FILTER_CONDITION0& c, bool v6, std::string* text) {
  const FWP_CONDITION_VALUE0& v = c.conditionValue;
  if (c.matchType != FWP_MATCH_EQUAL) return ERROR_NOT_SUPPORTED;
  if (v.type == FWP_V4_ADDR_MASK) return v6 ? FWP_E_TYPE_MISMATCH : v4NetworkText(v.v4AddrMask, "daddr", text);
  if (v.type == FWP_V6_ADDR_MASK) return v6 ? remoteV6Text(v.v6AddrMask, text) : FWP_E_TYPE_MISMATCH;
  return ERROR_NOT_SUPPORTED;
}

// This computer's own IPv4 address, one (host order, as Windows gives it) or a network; the
// IPv6 forms have no filter of ours.
DWORD localAddressText(const FWPM_FILTER_CONDITION0& c, bool v6, std::string* text) {
  const FWP_CONDITION_VALUE0& v = c.conditionValue;
  if (c.matchType != FWP_MATCH_EQUAL) return ERROR_NOT_SUPPORTED;
  if (v.type == FWP_UINT32) {
    if (v6) return FWP_E_TYPE_MISMATCH;
    // A single address takes the same path as a network, under a full mask, and so comes out as a
    // /32.
    const FWP_V4_ADDR_AND_MASK one{v.uint32, 0xFFFFFFFF};
    return v4NetworkText(&one, "saddr", text);
  }
  if (v.type == FWP_V4_ADDR_MASK) return v6 ? FWP_E_TYPE_MISMATCH : v4NetworkText(v.v4AddrMask, "saddr", text);
  return ERROR_NOT_SUPPORTED;
}

// The interface a packet leaves by, that one or any other.
DWORD localInterfaceText(const FWPM_FILTER_CONDITION0& c, const FilterContext& context, std::string* text) {
  const FWP_CONDITION_VALUE0& v = c.conditionValue;
  if (c.matchType != FWP_MATCH_EQUAL && c.matchType != FWP_MATCH_NOT_EQUAL) return ERROR_NOT_SUPPORTED;
  if (v.type != FWP_UINT64) return FWP_E_TYPE_MISMATCH;
  if (v.uint64 == nullptr) return FWP_E_NULL_POINTER;
  UINT32 index = 0;
  // The LUID is turned into an index once, here, and the rule keeps that number. A failed lookup
  // refuses the filter with the lookup's own error.
  const DWORD status = context.interfaceIndex(*v.uint64, &index);
  if (status != ERROR_SUCCESS) return status;
  *text = std::string("meta oif ") + (c.matchType == FWP_MATCH_NOT_EQUAL ? "!= " : "") + std::to_string(index);
  return ERROR_SUCCESS;
}

// The first four fields check their match types themselves; those after the shared test take
// equality only. *text is written only on success.
DWORD conditionText(const FWPM_FILTER_CONDITION0& c, bool v6, const FilterContext& context, std::string* text) {
  if (c.fieldKey == FWPM_CONDITION_FLAGS) return flagsText(c, text);
  if (c.fieldKey == FWPM_CONDITION_IP_REMOTE_ADDRESS) return remoteAddressText(c, v6, text);
  if (c.fieldKey == FWPM_CONDITION_IP_LOCAL_ADDRESS) return localAddressText(c, v6, text);
  if (c.fieldKey == FWPM_CONDITION_IP_LOCAL_INTERFACE) return localInterfaceText(c, context, text);
  if (c.matchType != FWP_MATCH_EQUAL) return ERROR_NOT_SUPPORTED;
  const FWP_CONDITION_VALUE0& v = c.conditionValue;
  char buf[96];
  if (c.fieldKey == FWPM_CONDITION_IP_PROTOCOL) {
    if (v.type != FWP_UINT8) return FWP_E_TYPE_MISMATCH;
    snprintf(buf, sizeof(buf), "meta l4proto %u", static_cast<unsigned>(v.uint8));
  } else if (c.fieldKey == FWPM_CONDITION_IP_REMOTE_PORT || c.fieldKey == FWPM_CONDITION_IP_LOCAL_PORT) {
    if (v.type != FWP_UINT16) return FWP_E_TYPE_MISMATCH;
    // A port condition names no protocol, so the set keeps the match to TCP and UDP, whose headers
    // both begin with the two ports. Remote port 53 gives "meta l4proto { tcp, udp } th dport 53".
    snprintf(buf, sizeof(buf), "meta l4proto { tcp, udp } th %s %u",
             c.fieldKey == FWPM_CONDITION_IP_REMOTE_PORT ? "dport" : "sport", static_cast<unsigned>(v.uint16));
  } else if (c.fieldKey == FWPM_CONDITION_ALE_APP_ID) {
    if (v.type != FWP_BYTE_BLOB_TYPE) return FWP_E_TYPE_MISMATCH;
    if (v.byteBlob == nullptr || (v.byteBlob->size && v.byteBlob->data == nullptr)) return FWP_E_NULL_POINTER;
    // Only this program's own id has a mark to match.
    const std::vector<uint8_t> id(v.byteBlob->data, v.byteBlob->data + v.byteBlob->size);
    if (id != context.ownAppId) return ERROR_NOT_SUPPORTED;
    snprintf(buf, sizeof(buf), "meta mark 0x%08x", static_cast<unsigned>(context.ownMark));
  } else {
    return ERROR_NOT_SUPPORTED;
  }
  *text = buf;
  return ERROR_SUCCESS;
}

}  // namespace

// *rule is written only at the end, so a refused filter leaves it untouched. UDP to remote port 53
// on the IPv4 layer yields "meta nfproto ipv4 meta l4proto 17 meta l4proto { tcp, udp } th dport
// 53", then the verdict and the comment.
DWORD filterRule(const FWPM_FILTER0& f, const FilterContext& context, FilterRule* rule) {
  const bool v6 = f.layerKey == FWPM_LAYER_ALE_AUTH_CONNECT_V6;
  if (!v6 && f.layerKey != FWPM_LAYER_ALE_AUTH_CONNECT_V4) return ERROR_NOT_SUPPORTED;
  if (f.flags != FWPM_FILTER_FLAG_NONE) return ERROR_NOT_SUPPORTED;
  std::string verdict;
  if (f.action.type == FWP_ACTION_BLOCK) {
    // A "goto" does not come back to the rules after this one, so like "accept" it settles the
    // packet's way through the chain at the first match. That is why the order by weight matters.
    verdict = std::string("goto ") + kBlockChain;
  } else if (f.action.type == FWP_ACTION_PERMIT) {
    verdict = "accept";
  } else {
    return ERROR_NOT_SUPPORTED;
  }
  UINT64 weight = 0;
  DWORD status = weightOf(f, &weight);
  if (status != ERROR_SUCCESS) return status;
  if (f.numFilterConditions > 0 && f.filterCondition == nullptr) return FWP_E_NULL_POINTER;

  // The rule goes into an inet table, which sees both IP versions; without this match a filter
  // with no conditions would apply to the other version too.
  std::string text = std::string("meta nfproto ") + (v6 ? "ipv6" : "ipv4");
  for (UINT32 i = 0; i < f.numFilterConditions; ++i) {
    // Windows joins conditions on one field with "or"; this model has no such rule.
    for (UINT32 j = 0; j < i; ++j) {
      if (f.filterCondition[j].fieldKey == f.filterCondition[i].fieldKey) return ERROR_NOT_SUPPORTED;
    }
    std::string condition;
    status = conditionText(f.filterCondition[i], v6, context, &condition);
    if (status != ERROR_SUCCESS) return status;
    // All matches in one nft rule must hold, which gives the "and" between conditions on different
    // fields.
    text += " " + condition;
  }
  char tail[160];
  snprintf(tail, sizeof(tail), " %s comment \"%s weight=0x%016" PRIx64 "\"", verdict.c_str(),
           commentText(f.displayData.name, kCommentNameBytes).c_str(), static_cast<uint64_t>(weight));
  text += tail;
  rule->text = text;
  rule->weight = weight;
  return ERROR_SUCCESS;
}

}  // namespace platform
