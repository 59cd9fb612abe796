/*
 * Checks platform::filterRule, which turns a Windows filter structure into nftables rule text and
 * a 64-bit weight, or returns an error code. Three builder structs fill in filters, and tables of
 * cases alter a detail and compare the text, weight or error. A filter points into its builder's
 * own members, so the builder has to stay in place and alive until filterRule returns. A fixed
 * context replaces the system's answers about this program and its interfaces, so these tests open
 * no engine session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "filter_rule.h"

namespace {

// The one interface the lookup in context() knows; kTapLuid + 1 serves as an unknown one.
constexpr UINT64 kTapLuid = 0x0006000007000000ull;

// The id {1, 2, 3} equals FilterBuilder::ownBytes, so a condition on this program comes out as
// `meta mark 0x00001234`. The lookup's index 7 is the 7 in the expected `meta oif 7`.
platform::FilterContext context() {
  platform::FilterContext c;
  c.ownAppId = {1, 2, 3};
  c.ownMark = 0x1234;
  c.interfaceIndex = [](UINT64 luid, UINT32* index) -> DWORD {
    // The unknown-interface cases expect filterRule to hand back this same error code.
    if (luid != kTapLuid) return ERROR_FILE_NOT_FOUND;
    *index = 7;
    return ERROR_SUCCESS;
  };
  return c;
}

// A filter as the DNS block builds them: port 53 and, by kind, one more condition.
struct FilterBuilder {
  // OwnApp and OtherApp, like Tap and OtherTap, use the same field and type and differ just in the
  // value, so they show whether the value itself is looked at.
  enum Extra { None, OwnApp, OtherApp, Tap, OtherTap, SecondPort };

  // Built in place: the filter points into the builder.
  FilterBuilder(const FilterBuilder&) = delete;
  FilterBuilder(const GUID& layer, UINT32 action, Extra extra, int weightRange = -1) {
    // A negative range leaves the weight type zero, which asks for an automatic weight.
    if (weightRange >= 0) weight8(static_cast<UINT8>(weightRange));
    filter.layerKey = layer;
    filter.action.type = action;
    filter.displayData.name = name;
    conditions[0].fieldKey = FWPM_CONDITION_IP_REMOTE_PORT;
    conditions[0].matchType = FWP_MATCH_EQUAL;
    conditions[0].conditionValue.type = FWP_UINT16;
    conditions[0].conditionValue.uint16 = 53;
    filter.filterCondition = conditions;
    filter.numFilterConditions = 1;
    FWPM_FILTER_CONDITION0& c = conditions[1];
    c.matchType = FWP_MATCH_EQUAL;
    switch (extra) {
      case None:
        // Returns before the count is raised to 2, so the partly filled second condition stays out
        // of the filter.
        return;
      case OwnApp:
      case OtherApp:
        c.fieldKey = FWPM_CONDITION_ALE_APP_ID;
        c.conditionValue.type = FWP_BYTE_BLOB_TYPE;
        c.conditionValue.byteBlob = extra == OwnApp ? &own : &other;
        break;
      case Tap:
      case OtherTap:
        luid = extra == Tap ? kTapLuid : kTapLuid + 1;
        c.fieldKey = FWPM_CONDITION_IP_LOCAL_INTERFACE;
        c.conditionValue.type = FWP_UINT64;
        // The union holds a 64-bit value by pointer, so the LUID is kept in a member that outlives
        // the constructor.
        c.conditionValue.uint64 = &luid;
        break;
      case SecondPort:
        // Copies the whole port condition, giving a filter that names one field twice.
        c = conditions[0];
        break;
    }
    filter.numFilterConditions = 2;
  }

  // Takes ranges above 15 too, because a refusal case needs to pass 16.
  void weight8(UINT8 w) {
    filter.weight.type = FWP_UINT8;
    filter.weight.uint8 = w;
  }

  // A writable array, as a test replaces the name in place; it holds 15 characters and the
  // terminator.
  wchar_t name[16] = L"Tunproxy";
  UINT8 ownBytes[3] = {1, 2, 3};
  // Same length as ownBytes and different just in the last byte, so comparing sizes or leading
  // bytes alone would take the other program for this one.
  UINT8 otherBytes[3] = {1, 2, 4};
  FWP_BYTE_BLOB own{3, ownBytes};
  FWP_BYTE_BLOB other{3, otherBytes};
  UINT64 luid = 0;
  FWPM_FILTER_CONDITION0 conditions[2]{};
  FWPM_FILTER0 filter{};
};

// The expected weights carry the range in the top four bits and the number of conditions at the
// bottom: range 15 with port and program gives 0xf000000000000002, and no range with the port
// alone gives 1. A permit ends in `accept`, a block in `goto blocked`.
TEST(FilterRule, TheDnsBlockFiltersBecomeTheseRules) {
  struct Case {
    // Initialised from a temporary expression, which C++17 constructs directly in the array
    // element; the deleted copy constructor would rule out a copy, and a copy's pointers would
    // lead back to the source.
    FilterBuilder builder;
    const char* text;
    UINT64 weight;
  } cases[] = {
      {FilterBuilder(FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, FilterBuilder::OwnApp, 15),
       "meta nfproto ipv4 meta l4proto { tcp, udp } th dport 53 meta mark 0x00001234 accept "
       "comment \"Tunproxy weight=0xf000000000000002\"",
       0xf000000000000002ull},
      {FilterBuilder(FWPM_LAYER_ALE_AUTH_CONNECT_V6, FWP_ACTION_BLOCK, FilterBuilder::None),
       "meta nfproto ipv6 meta l4proto { tcp, udp } th dport 53 goto blocked "
       "comment \"Tunproxy weight=0x0000000000000001\"",
       1},
      {FilterBuilder(FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, FilterBuilder::Tap, 14),
       "meta nfproto ipv4 meta l4proto { tcp, udp } th dport 53 meta oif 7 accept "
       "comment \"Tunproxy weight=0xe000000000000002\"",
       0xe000000000000002ull},
  };
  for (Case& c : cases) {
    platform::FilterRule rule;
    // ASSERT ends the test here because a refused filter leaves no rule to compare, while the
    // EXPECT lines let the remaining cases run.
    ASSERT_EQ(platform::filterRule(c.builder.filter, context(), &rule), 0u) << c.text;
    EXPECT_EQ(rule.text, c.text);
    EXPECT_EQ(rule.weight, c.weight);
  }
}

// All three filters have two conditions, so the order has to come from the range: 15 puts 0xf in
// the top four bits, 14 puts 0xe there, and the block without a range leaves them zero.
TEST(FilterRule, WeightsRankPermitsOfThisProgramThenOfTheTunnelThenTheBlock) {
  // Highest first: this program's permit, the tunnel adapter's, then the block.
  FilterBuilder ranked[] = {
      {FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, FilterBuilder::OwnApp, 15},
      {FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_PERMIT, FilterBuilder::Tap, 14},
      {FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_BLOCK, FilterBuilder::Tap},
  };
  // Starts at the largest UINT64 and then holds the previous weight, so each rule has to rank
  // strictly below the one before it and a tie fails.
  UINT64 above = ~0ull;
  for (FilterBuilder& b : ranked) {
    platform::FilterRule rule;
    ASSERT_EQ(platform::filterRule(b.filter, context(), &rule), 0u);
    EXPECT_LT(rule.weight, above) << rule.text;
    above = rule.weight;
  }
  FilterBuilder b(FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_BLOCK, FilterBuilder::None);
  // A weight given as FWP_UINT64 is used exactly as it stands. Adding the condition count, as for
  // automatic weights, would make it one higher and fail the comparison.
  UINT64 w = 0x0123456789abcdefull;
  b.filter.weight.type = FWP_UINT64;
  b.filter.weight.uint64 = &w;
  platform::FilterRule exact;
  ASSERT_EQ(platform::filterRule(b.filter, context(), &exact), 0u);
  EXPECT_EQ(exact.weight, w);
}

// A filter that cannot be expressed has to fail rather than turn into a looser rule: dropping the
// condition of "another program" would permit port 53 for everyone. Range 16 is the first that
// does not fit in the weight's top four bits.
TEST(FilterRule, WhatHasNoRuleIsRefused) {
  using B = FilterBuilder;
  const GUID v4 = FWPM_LAYER_ALE_AUTH_CONNECT_V4;
  struct Case {
    const char* what;
    FilterBuilder builder;
    // Runs on the builder inside the array, so its edits are seen through the filter's pointers.
    // An empty lambda means the constructor arguments alone already make a filter to be refused.
    void (*change)(FilterBuilder&);
    // In this table the FWP_E_ codes mark a bad weight, a wrong value type or a null pointer,
    // ERROR_NOT_SUPPORTED marks a filter without a matching rule, and ERROR_FILE_NOT_FOUND comes
    // from the interface lookup.
    DWORD error;
  } cases[] = {
      {"weight range above 15", B(v4, FWP_ACTION_BLOCK, B::None), [](B& b) { b.weight8(16); }, FWP_E_INVALID_WEIGHT},
      {"weight of another type", B(v4, FWP_ACTION_BLOCK, B::None), [](B& b) { b.filter.weight.type = FWP_UINT32; },
       FWP_E_INVALID_WEIGHT},
      {"port as 32 bits", B(v4, FWP_ACTION_BLOCK, B::None),
       [](B& b) { b.conditions[0].conditionValue.type = FWP_UINT32; }, FWP_E_TYPE_MISMATCH},
      {"another program", B(v4, FWP_ACTION_PERMIT, B::OtherApp), [](B&) {}, ERROR_NOT_SUPPORTED},
      {"unknown interface", B(v4, FWP_ACTION_PERMIT, B::OtherTap), [](B&) {}, ERROR_FILE_NOT_FOUND},
      {"interface without value", B(v4, FWP_ACTION_PERMIT, B::Tap),
       [](B& b) { b.conditions[1].conditionValue.uint64 = nullptr; }, FWP_E_NULL_POINTER},
      {"not equal", B(v4, FWP_ACTION_BLOCK, B::None), [](B& b) { b.conditions[0].matchType = FWP_MATCH_NOT_EQUAL; },
       ERROR_NOT_SUPPORTED},
      {"one field twice", B(v4, FWP_ACTION_BLOCK, B::SecondPort), [](B&) {}, ERROR_NOT_SUPPORTED},
      {"another layer", B(v4, FWP_ACTION_BLOCK, B::None),
       [](B& b) { b.filter.layerKey = FWPM_CONDITION_IP_REMOTE_PORT; }, ERROR_NOT_SUPPORTED},
      {"a callout", B(v4, FWP_ACTION_CALLOUT_TERMINATING, B::None), [](B&) {}, ERROR_NOT_SUPPORTED},
      {"persistent", B(v4, FWP_ACTION_BLOCK, B::None),
       [](B& b) { b.filter.flags = FWPM_FILTER_FLAG_PERSISTENT; }, ERROR_NOT_SUPPORTED},
      {"conditions missing", B(v4, FWP_ACTION_BLOCK, B::None), [](B& b) { b.filter.filterCondition = nullptr; },
       FWP_E_NULL_POINTER},
  };
  for (Case& c : cases) {
    c.change(c.builder);
    platform::FilterRule rule;
    EXPECT_EQ(platform::filterRule(c.builder.filter, context(), &rule), c.error) << c.what;
  }
}

// The IPv6 and IPv4 blocks' filters: their permits for this computer and the local networks,
// and the blocks. Each has at most one condition.
struct BlockFilter {
  // A copy's filter would still point at the name and condition of the builder it came from.
  BlockFilter(const BlockFilter&) = delete;
  explicit BlockFilter(UINT32 action) {
    filter.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V6;
    filter.action.type = action;
    filter.displayData.name = name;
    // The count stays 0 until only() runs, so an untouched filter applies to its whole layer; that
    // is the block of all IPv6, with weight 0.
    filter.filterCondition = &condition;
  }
  BlockFilter& loopback() {
    only(FWPM_CONDITION_FLAGS, FWP_MATCH_FLAGS_ALL_SET, FWP_UINT32).uint32 = FWP_CONDITION_FLAG_IS_LOOPBACK;
    return *this;
  }
  BlockFilter& prefix(std::initializer_list<UINT8> bytes, UINT8 length) {
    // Bytes not listed stay zero, so {0xff, 0x02, 0xab} means ff02:ab00::. The list must not
    // exceed the 16 bytes of the address. The length is stored unchecked, which lets a case pass
    // 129.
    std::copy(bytes.begin(), bytes.end(), mask.addr);
    mask.prefixLength = length;
    only(FWPM_CONDITION_IP_REMOTE_ADDRESS, FWP_MATCH_EQUAL, FWP_V6_ADDR_MASK).v6AddrMask = &mask;
    return *this;
  }
  // An IPv4 network on the IPv4 layer.
  BlockFilter& network(UINT32 address, UINT32 netmask) {
    filter.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V4;
    v4 = {address, netmask};
    only(FWPM_CONDITION_IP_REMOTE_ADDRESS, FWP_MATCH_EQUAL, FWP_V4_ADDR_MASK).v4AddrMask = &v4;
    return *this;
  }
  // Leaves the layer at IPv6, as protocol() does; the IPv4 cases change it through the returned
  // reference.
  BlockFilter& localPort(UINT16 port) {
    only(FWPM_CONDITION_IP_LOCAL_PORT, FWP_MATCH_EQUAL, FWP_UINT16).uint16 = port;
    return *this;
  }
  BlockFilter& protocol(UINT8 number) {
    only(FWPM_CONDITION_IP_PROTOCOL, FWP_MATCH_EQUAL, FWP_UINT8).uint8 = number;
    return *this;
  }

  // Makes the filter's one condition; the caller sets its value.
  FWP_CONDITION_VALUE0& only(const GUID& field, FWP_MATCH_TYPE match, FWP_DATA_TYPE type) {
    // Overwrites the condition already there, so a second builder step replaces the first instead
    // of adding to it.
    condition.fieldKey = field;
    condition.matchType = match;
    condition.conditionValue.type = type;
    filter.numFilterConditions = 1;
    return condition.conditionValue;
  }

  wchar_t name[16] = L"Tunproxy";
  FWP_V4_ADDR_AND_MASK v4{};
  FWP_V6_ADDR_AND_MASK mask{};
  FWPM_FILTER_CONDITION0 condition{};
  FWPM_FILTER0 filter{};
};

// Length 33 cuts inside a byte: in 2001:db8:ff00:: the ff keeps just its top bit, giving
// 2001:db8:8000::/33. Netmasks turn into lengths, 0xFFC00000 into /10 and 0 into /0, which still
// counts as one condition in the weight. A protocol condition names its own number, where a port
// condition brings the set of tcp and udp.
TEST(FilterRule, TheIpv6AndIpv4BlockFiltersBecomeTheseRules) {
  struct Case {
    UINT32 action;
    void (*build)(BlockFilter&);
    const char* text;
  } cases[] = {
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.loopback(); },
       "meta nfproto ipv6 meta oiftype loopback accept comment \"Tunproxy weight=0x0000000000000001\""},
      // The host bits of a prefix are not part of it.
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.prefix({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 10); },
       "meta nfproto ipv6 ip6 daddr fe80::/10 accept comment \"Tunproxy weight=0x0000000000000001\""},
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.prefix({0xff, 0x02, 0xab}, 16); },
       "meta nfproto ipv6 ip6 daddr ff02::/16 accept comment \"Tunproxy weight=0x0000000000000001\""},
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.prefix({0x20, 0x01, 0x0d, 0xb8, 0xff}, 33); },
       "meta nfproto ipv6 ip6 daddr 2001:db8:8000::/33 accept comment \"Tunproxy weight=0x0000000000000001\""},
      {FWP_ACTION_BLOCK, [](BlockFilter&) {},
       "meta nfproto ipv6 goto blocked comment \"Tunproxy weight=0x0000000000000000\""},
      // The host bits of a network are not part of it.
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.network(0xC6336402, 0xFFFFFF00); },
       "meta nfproto ipv4 ip daddr 198.51.100.0/24 accept comment \"Tunproxy weight=0x0000000000000001\""},
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.network(0x64400000, 0xFFC00000); },
       "meta nfproto ipv4 ip daddr 100.64.0.0/10 accept comment \"Tunproxy weight=0x0000000000000001\""},
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.network(0xFFFFFFFF, 0xFFFFFFFF); },
       "meta nfproto ipv4 ip daddr 255.255.255.255/32 accept comment \"Tunproxy weight=0x0000000000000001\""},
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.network(0x01020304, 0); },
       "meta nfproto ipv4 ip daddr 0.0.0.0/0 accept comment \"Tunproxy weight=0x0000000000000001\""},
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.protocol(17).filter.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V4; },
       "meta nfproto ipv4 meta l4proto 17 accept comment \"Tunproxy weight=0x0000000000000001\""},
      {FWP_ACTION_PERMIT, [](BlockFilter& f) { f.localPort(68).filter.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V4; },
       "meta nfproto ipv4 meta l4proto { tcp, udp } th sport 68 accept comment \"Tunproxy weight=0x0000000000000001\""},
  };
  for (const Case& c : cases) {
    // A new builder for each case, because the steps change condition and layer in place.
    BlockFilter f(c.action);
    c.build(f);
    platform::FilterRule rule;
    ASSERT_EQ(platform::filterRule(f.filter, context(), &rule), 0u) << c.text;
    // The weight needs no check of its own here, as the rule's comment text contains it.
    EXPECT_EQ(rule.text, c.text);
  }
}

// The flag match requires all given bits, so a rule testing loopback alone would be wider than a
// filter asking for loopback and another flag. The mask 0xFF00FF00 has ones after a zero and so no
// prefix length, and 129 is one more than an IPv6 address has bits.
TEST(FilterRule, LoopbackAndPrefixConditionsThisModelCannotMatchAreRefused) {
  struct Case {
    const char* what;
    void (*change)(BlockFilter&);
    DWORD error;
  } cases[] = {
      {"another flag", [](BlockFilter& f) { f.loopback().condition.conditionValue.uint32 = 2; }, ERROR_NOT_SUPPORTED},
      {"loopback and another flag",
       [](BlockFilter& f) { f.loopback().condition.conditionValue.uint32 = FWP_CONDITION_FLAG_IS_LOOPBACK | 4; },
       ERROR_NOT_SUPPORTED},
      {"flags matched for equality", [](BlockFilter& f) { f.loopback().condition.matchType = FWP_MATCH_EQUAL; },
       ERROR_NOT_SUPPORTED},
      {"flags as 16 bits", [](BlockFilter& f) { f.loopback().condition.conditionValue.type = FWP_UINT16; },
       FWP_E_TYPE_MISMATCH},
      {"a prefix longer than an address", [](BlockFilter& f) { f.prefix({0xfe, 0x80}, 129); }, FWP_E_INVALID_PARAMETER},
      {"a prefix without its value",
       [](BlockFilter& f) { f.prefix({0xfe, 0x80}, 10).condition.conditionValue.v6AddrMask = nullptr; },
       FWP_E_NULL_POINTER},
      {"an IPv6 prefix on the IPv4 layer",
       [](BlockFilter& f) { f.prefix({0xfe, 0x80}, 10).filter.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V4; },
       FWP_E_TYPE_MISMATCH},
      {"a single address", [](BlockFilter& f) { f.prefix({0xfe, 0x80}, 10).condition.conditionValue.type = FWP_BYTE_ARRAY16_TYPE; },
       ERROR_NOT_SUPPORTED},
      {"an IPv4 network on the IPv6 layer",
       [](BlockFilter& f) { f.network(0x0A000000, 0xFF000000).filter.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V6; },
       FWP_E_TYPE_MISMATCH},
      {"an IPv4 mask with a gap", [](BlockFilter& f) { f.network(0x0A000000, 0xFF00FF00); }, ERROR_NOT_SUPPORTED},
      {"an IPv4 network without its value",
       [](BlockFilter& f) { f.network(0x0A000000, 0xFF000000).condition.conditionValue.v4AddrMask = nullptr; },
       FWP_E_NULL_POINTER},
      {"a protocol as 16 bits", [](BlockFilter& f) { f.protocol(17).condition.conditionValue.type = FWP_UINT16; },
       FWP_E_TYPE_MISMATCH},
      {"a prefix not matched for equality",
       [](BlockFilter& f) { f.prefix({0xfe, 0x80}, 10).condition.matchType = FWP_MATCH_NOT_EQUAL; }, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    BlockFilter f(FWP_ACTION_PERMIT);
    // Each lambda builds its condition first and changes details afterwards; in the other order
    // the builder step would overwrite the change.
    c.change(f);
    platform::FilterRule rule;
    EXPECT_EQ(platform::filterRule(f.filter, context(), &rule), c.error) << c.what;
  }
}

// The block of the tunnel's own address on any other interface: this computer's address and
// the interface a packet does not leave by.
struct SourceFilter {
  SourceFilter(const SourceFilter&) = delete;
  SourceFilter() {
    filter.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V4;
    filter.action.type = FWP_ACTION_BLOCK;
    filter.displayData.name = name;
    filter.weight.type = FWP_UINT64;
    // Given by pointer like the LUID below, so both values are members of the builder.
    filter.weight.uint64 = &weight;
    conditions[0].fieldKey = FWPM_CONDITION_IP_LOCAL_ADDRESS;
    conditions[0].matchType = FWP_MATCH_EQUAL;
    // A single IPv4 address is held in the union as a plain number, not by pointer, and comes out
    // as a /32.
    conditions[0].conditionValue.type = FWP_UINT32;
    conditions[0].conditionValue.uint32 = 0x0A80E176;  // 10.128.225.118
    conditions[1].fieldKey = FWPM_CONDITION_IP_LOCAL_INTERFACE;
    // The interface is the one condition these tests accept with not-equal, written `meta oif !=
    // 7`; ports, addresses and prefixes matched that way are refused.
    conditions[1].matchType = FWP_MATCH_NOT_EQUAL;
    conditions[1].conditionValue.type = FWP_UINT64;
    conditions[1].conditionValue.uint64 = &luid;
    filter.filterCondition = conditions;
    filter.numFilterConditions = 2;
  }

  wchar_t name[16] = L"Tunproxy";
  UINT64 weight = UINT64_MAX;
  // The condition points here, so a case picks another interface by assigning this member.
  UINT64 luid = kTapLuid;
  FWP_V4_ADDR_AND_MASK network{0x0A800000, 0xFFFF0000};
  FWPM_FILTER_CONDITION0 conditions[2]{};
  FWPM_FILTER0 filter{};
};

TEST(FilterRule, TheTunnelsAddressOutsideTheTunnelBecomesTheseRulesOrIsRefused) {
  const struct {
    const char* what;
    void (*change)(SourceFilter&);
    DWORD error;
    // Null in the cases that expect an error.
    const char* text;
  } cases[] = {
      {"as the block makes it", [](SourceFilter&) {}, 0,
       "meta nfproto ipv4 ip saddr 10.128.225.118/32 meta oif != 7 goto blocked "
       "comment \"Tunproxy weight=0xffffffffffffffff\""},
      {"a network of the computer's", [](SourceFilter& f) {
         // The type decides which union member is read, so it has to change together with the
         // pointer.
         f.conditions[0].conditionValue.type = FWP_V4_ADDR_MASK;
         f.conditions[0].conditionValue.v4AddrMask = &f.network;
       }, 0, "meta nfproto ipv4 ip saddr 10.128.0.0/16 meta oif != 7 goto blocked "
             "comment \"Tunproxy weight=0xffffffffffffffff\""},
      {"only that interface", [](SourceFilter& f) { f.conditions[1].matchType = FWP_MATCH_EQUAL; }, 0,
       "meta nfproto ipv4 ip saddr 10.128.225.118/32 meta oif 7 goto blocked "
       "comment \"Tunproxy weight=0xffffffffffffffff\""},
      {"an address on the IPv6 layer", [](SourceFilter& f) { f.filter.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V6; },
       FWP_E_TYPE_MISMATCH, nullptr},
      {"an address not equal", [](SourceFilter& f) { f.conditions[0].matchType = FWP_MATCH_NOT_EQUAL; },
       ERROR_NOT_SUPPORTED, nullptr},
      {"an address as 16 bytes", [](SourceFilter& f) { f.conditions[0].conditionValue.type = FWP_BYTE_ARRAY16_TYPE; },
       ERROR_NOT_SUPPORTED, nullptr},
      {"an interface greater than", [](SourceFilter& f) { f.conditions[1].matchType = FWP_MATCH_GREATER; },
       ERROR_NOT_SUPPORTED, nullptr},
      {"an unknown interface", [](SourceFilter& f) { f.luid = kTapLuid + 1; }, ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    SourceFilter f;
    c.change(f);
    platform::FilterRule rule;
    ASSERT_EQ(platform::filterRule(f.filter, context(), &rule), c.error) << c.what;
    // A refused filter has no text or weight to compare.
    if (c.text == nullptr) continue;
    EXPECT_EQ(rule.text, c.text) << c.what;
    // The largest weight comes back unchanged although the filter has two conditions; adding their
    // count would wrap it round to 1.
    EXPECT_EQ(rule.weight, UINT64_MAX) << c.what;
  }
}

// A quote in the name would end the quoted comment and let the rest be read as rule text, so quote
// and backslash each become an underscore. The semicolon may stay, since inside the quotes it does
// not separate statements.
TEST(FilterRule, DisplayNamesCannotBreakOutOfTheComment) {
  FilterBuilder b(FWPM_LAYER_ALE_AUTH_CONNECT_V4, FWP_ACTION_BLOCK, FilterBuilder::None);
  // Eleven characters and the terminator, within the 16 that name holds.
  wcscpy(b.name, L"a\"b\\c; drop");
  platform::FilterRule rule;
  ASSERT_EQ(platform::filterRule(b.filter, context(), &rule), 0u);
  // Searches for the start of the comment up to the weight's label, so the result does not depend
  // on the weight.
  EXPECT_NE(rule.text.find("comment \"a_b_c; drop weight="), std::string::npos) << rule.text;
}

}  // namespace
