#include "kivnet/session_mutex.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using kiv::KivDataChannelBase;
using kiv::udpcomm::SessionLock;
using kiv::udpcomm::SessionLog;
using kiv::udpcomm::SessionMutex;

namespace {

// Writes what it is handed into a shared record; a packet "throw" makes it throw.
class RecordingReceiver : public KivDataChannelBase {
 public:
  explicit RecordingReceiver(std::vector<std::string>& record) : record_(record) {}
  uint8_t channelAttribute() const override { return 0; }
  void deliver(int channelId, const std::string& packet) override {
    if (packet == "throw") throw std::runtime_error("receiver failed");
    record_.push_back(std::to_string(channelId) + ":" + packet);
  }

 private:
  std::vector<std::string>& record_;
};

TEST(SessionMutex, DeferredWorkRunsAfterTheOutermostUnlockInTheOrderItCame) {
  SessionLog log;
  SessionMutex mutex(log);
  std::vector<std::string> record;
  auto receiver = std::make_shared<RecordingReceiver>(record);
  std::string lent = "lent";
  {
    SessionLock outer(mutex);
    EXPECT_TRUE(mutex.heldOnce());
    {
      SessionLock inner(mutex);
      EXPECT_FALSE(mutex.heldOnce());
      mutex.defer([&] { record.push_back("call"); });
      mutex.deferDelivery(receiver, 5, "owned");
    }
    EXPECT_TRUE(record.empty()) << "an inner unlock runs nothing";
    mutex.deferLentDelivery(receiver, 6, lent);
    mutex.deferDelivery(receiver, 7, "throw");
    mutex.defer([&] { record.push_back("after the throw"); });
    // A lent packet is read where it lies, when the receiver runs.
    lent = "changed in place";
  }
  EXPECT_EQ(record, (std::vector<std::string>{"call", "5:owned", "6:changed in place", "after the throw"}));
}

TEST(SessionMutex, WorkDeferredWhileARunIsUnderwayRunsToo) {
  SessionLog log;
  SessionMutex mutex(log);
  std::vector<std::string> record;
  auto receiver = std::make_shared<RecordingReceiver>(record);
  // Several rounds, so that the room kept from one run serves the next.
  for (int round = 0; round < 3; ++round) {
    {
      SessionLock lock(mutex);
      for (int i = 0; i < 40; ++i) mutex.deferDelivery(receiver, i, "p");
      mutex.defer([&] {
        // A receiver that takes the lock again and defers more, as a session's callbacks may.
        SessionLock again(mutex);
        mutex.deferDelivery(receiver, 99, "nested");
      });
    }
    ASSERT_EQ(record.size(), 41u);
    EXPECT_EQ(record.front(), "0:p");
    EXPECT_EQ(record.back(), "99:nested");
    record.clear();
  }
}

}  // namespace
