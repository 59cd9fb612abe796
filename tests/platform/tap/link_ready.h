// Waits for a TUN device in the test's network namespace to carry traffic after its carrier
// came on. Test thread only.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "netns_scope.h"

namespace netns {

// The kernel takes a carrier change into use a moment later, in a pass of its own: until then
// the device's queue drops what is routed out of it, and routes that are ignored without
// carrier stay ignored. The state is asked over netlink, which answers for this thread's
// namespace (/sys shows the namespace it was mounted in).
inline void wait_until_up(const std::string& name) {
  const std::string link = "ip -o link show dev " + name;
  for (int i = 0; i < 500; ++i) {
    const std::string state = run(link);
    if (state.find(",LOWER_UP") != std::string::npos && state.find(" state UP ") != std::string::npos) {
      // The pass sets the state before it starts the queue, under the lock a link change takes:
      // one made now returns only when the pass is over.
      must("ip link set dev " + name + " up");
      return;
    }
    usleep(10000);
  }
  ADD_FAILURE() << name << " did not come up: " << run(link);
}

}  // namespace netns
