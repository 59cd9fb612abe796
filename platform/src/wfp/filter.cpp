// A model over nftables. Filters live in the dynamic session's table, one chain of rules per
// sublayer, which the output and forward hooks send packets to (chains.h). Within a chain the
// rules stand in the order of their filters' weights, whatever the order in which they were
// added.
#include <objbase.h>
#include <iphlpapi.h>

#include <platform/own_traffic.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "app_id.h"
#include "chains.h"
#include "engine.h"
#include "filter_rule.h"

namespace platform {

bool ownTrafficMarked();

namespace {

FilterContext filterContext() {
  FilterContext context;
  context.ownAppId = ownAppId();
  context.ownMark = ownTrafficMarked() ? kOwnTrafficMark : 0;
  context.interfaceIndex = [](UINT64 luid, UINT32* index) -> DWORD {
    NET_LUID l;
    l.Value = luid;
    NET_IFINDEX i = 0;
    DWORD status = ConvertInterfaceLuidToIndex(&l, &i);
    *index = i;
    return status;
  };
  return context;
}

std::string chainFor(const GUID& subLayer) { return "sl_" + guidHex(subLayer); }

}  // namespace

}  // namespace platform

using platform::EngineObject;

DWORD WINAPI FwpmFilterAdd0(HANDLE engineHandle, const FWPM_FILTER0* filter, PSECURITY_DESCRIPTOR, UINT64* id) {
  DWORD error = ERROR_SUCCESS;
  platform::Ref<EngineObject> engine = platform::engineFor(engineHandle, &error);
  if (!engine) return error;
  if (filter == nullptr) return FWP_E_NULL_POINTER;
  // Filters outlive a session that is not dynamic; this model keeps none beyond a session.
  if (!engine->dynamic()) return ERROR_NOT_SUPPORTED;
  if (filter->subLayerKey == GUID{}) return ERROR_NOT_SUPPORTED;

  platform::FilterRule rule;
  DWORD status = platform::filterRule(*filter, platform::filterContext(), &rule);
  if (status != ERROR_SUCCESS) return status;

  std::lock_guard<std::mutex> g(engine->lock());
  platform::NftSession* nft = engine->nft();
  if (!nft) return ERROR_INVALID_HANDLE;
  std::vector<EngineObject::Filter>& filters = engine->filters();
  GUID key = filter->filterKey;
  if (key == GUID{}) {
    CoCreateGuid(&key);
  } else {
    for (const EngineObject::Filter& f : filters) {
      if (f.key == key) return FWP_E_ALREADY_EXISTS;
    }
  }
  status = nft->run("list table inet " + platform::sublayerTable(filter->subLayerKey));
  if (status != ERROR_SUCCESS) return status == FWP_E_NOT_FOUND ? FWP_E_SUBLAYER_NOT_FOUND : status;

  const std::string& table = engine->table();
  const std::string chain = platform::chainFor(filter->subLayerKey);
  if (!engine->chains().count(chain)) {
    // The chain that blocks go to comes with the session's first chain that can reach it.
    const bool first = !engine->chains().count(platform::kBlockChain);
    status = nft->run((first ? platform::blockChainCommands(table) : std::string()) +
                      platform::sublayerChainCommands(table, chain));
    if (status != ERROR_SUCCESS) return status;
    if (first) engine->chains().insert(platform::kBlockChain);
    engine->chains().insert(chain);
  }

  // Before the first filter of the chain that weighs less; equal weights keep add order.
  auto before = std::find_if(filters.begin(), filters.end(), [&](const EngineObject::Filter& f) {
    return f.chain == chain && f.weight < rule.weight;
  });
  std::string command = before == filters.end()
                            ? "add rule inet " + table + " " + chain + " "
                            : "insert rule inet " + table + " " + chain + " position " + std::to_string(before->id) + " ";
  std::string echo;
  status = nft->run(command + rule.text, &echo);
  if (status != ERROR_SUCCESS) return status;
  const UINT64 handle = platform::echoedHandle(echo);
  if (handle == 0) return ERROR_GEN_FAILURE;
  filters.insert(before, EngineObject::Filter{handle, key, chain, rule.weight});
  if (id) *id = handle;
  return ERROR_SUCCESS;
}

DWORD WINAPI FwpmFilterDeleteById0(HANDLE engineHandle, UINT64 id) {
  DWORD error = ERROR_SUCCESS;
  platform::Ref<EngineObject> engine = platform::engineFor(engineHandle, &error);
  if (!engine) return error;
  std::lock_guard<std::mutex> g(engine->lock());
  platform::NftSession* nft = engine->nft();
  if (!nft) return ERROR_INVALID_HANDLE;
  std::vector<EngineObject::Filter>& filters = engine->filters();
  auto it = std::find_if(filters.begin(), filters.end(), [&](const EngineObject::Filter& f) { return f.id == id; });
  if (it == filters.end()) return FWP_E_FILTER_NOT_FOUND;
  DWORD status = nft->run("delete rule inet " + engine->table() + " " + it->chain + " handle " + std::to_string(id));
  if (status != ERROR_SUCCESS) return status;
  filters.erase(it);
  return ERROR_SUCCESS;
}
