// The object behind an engine handle of the filtering platform.
#ifndef HARLUNE_PLATFORM_WFP_ENGINE_H
#define HARLUNE_PLATFORM_WFP_ENGINE_H

#include <platform/kernel_object.h>

#include <fwpmu.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nft_session.h"

namespace platform {

class EngineObject final : public KernelObject {
 public:
  struct Filter {
    UINT64 id;  // the rule's handle in the session's table
    GUID key;
    std::string chain;
    UINT64 weight;
  };

  EngineObject(std::unique_ptr<NftSession> nft, bool dynamic, std::string table)
      : nft_(std::move(nft)), dynamic_(dynamic), table_(std::move(table)) {}

  // Closing the handle closes the netlink socket at once, and with it the session's table.
  void onHandleClosed() override;

  std::mutex& lock() { return lock_; }
  // Guarded by lock(); none once the handle is closed.
  NftSession* nft() { return nft_.get(); }
  bool dynamic() const { return dynamic_; }
  // The dynamic session's own table.
  const std::string& table() const { return table_; }
  // Guarded by lock(): the session's filters, each chain's in the order of their rules.
  std::vector<Filter>& filters() { return filters_; }
  std::set<std::string>& chains() { return chains_; }

 private:
  std::mutex lock_;
  std::unique_ptr<NftSession> nft_;
  const bool dynamic_;
  const std::string table_;
  std::vector<Filter> filters_;
  std::set<std::string> chains_;
};

// The engine behind a handle, or null with *error set.
Ref<EngineObject> engineFor(HANDLE h, DWORD* error);

// Lower-case hex of a GUID's bytes in their written order, as table and chain names use it.
std::string guidHex(const GUID& g);
// Our stand-in for a sublayer: a table of this name.
std::string sublayerTable(const GUID& key);

}  // namespace platform

#endif
