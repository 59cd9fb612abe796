// How one filter becomes one nftables rule.
#ifndef HARLUNE_PLATFORM_WFP_FILTER_RULE_H
#define HARLUNE_PLATFORM_WFP_FILTER_RULE_H

#include <fwpmu.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct FilterContext {
  // This program's application id and the mark its sockets carry.
  std::vector<uint8_t> ownAppId;
  uint32_t ownMark;
  // Interface LUID to index; returns 0 or the Win32 error.
  std::function<DWORD(UINT64 luid, UINT32* index)> interfaceIndex;
};

struct FilterRule {
  std::string text;  // the rule after "add rule <family> <table> <chain>"
  UINT64 weight;     // where it ranks among the sublayer's filters: higher first
};

// Returns 0 or the error the filter earns (FWP_E_ codes, or ERROR_NOT_SUPPORTED for what
// this model has no rule for: other layers, conditions or match types, callouts, flags).
//
// Connect layers authorise the connections this computer opens; a filter added while they
// are open authorises them again, so each rule matches every packet of such flows (which
// packets reach the rules at all: chains.h). Weights:
// a 64-bit weight is taken as it is; an 8-bit one (0..15) is the top four bits, and an
// empty one the system's automatic weight, below every range, the rest of the bits in both
// being the number of conditions, so that a more specific filter ranks first.
DWORD filterRule(const FWPM_FILTER0& filter, const FilterContext& context, FilterRule* rule);

}  // namespace platform

#endif
