// A session's calls waiting for their answers, and the fragments of answers
// and notifications being put back together.
//
// Thread: any thread, always with the session's lock held, which guards every
// field. It takes no lock of its own and calls no callback: what it hands
// back is completed by the session once its lock is released.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/callbacks.h"
#include "kivnet/fragment_reassembly.h"
#include "kivnet/out_packet.h"

namespace kiv {
namespace udpcomm {

class CallTable {
 public:
  void add(std::shared_ptr<RpcMsgCallNode> call);
  bool contains(uint32_t reqId) const { return calls_.count(reqId) != 0; }
  // The call answered by reqId, out of the table; null when none waits.
  std::shared_ptr<RpcMsgCallNode> take(uint32_t reqId);
  // The calls whose deadline has come, out of the table.
  std::vector<std::shared_ptr<RpcCallback>> takeExpired(uint64_t nowMs);
  std::vector<std::shared_ptr<RpcCallback>> takeAll();
  size_t size() const { return calls_.size(); }

  FragmentReassembly& fragments() { return reassembly_; }
  const FragmentReassembly& fragments() const { return reassembly_; }

 private:
  std::map<uint32_t, std::shared_ptr<RpcMsgCallNode>> calls_;  // guarded by the session's lock
  FragmentReassembly reassembly_;                               // guarded by the session's lock
};

}  // namespace udpcomm
}  // namespace kiv
