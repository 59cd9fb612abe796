// The write side of an adapter with offloads: its sending thread when the device goes while
// frames wait (held in a write to a stream socket whose buffer is full, writes queue behind it,
// and the descriptor is closed under it: every write still waiting must complete as a failure),
// when the queue is full, and beside writers that flush.
#include <windows.h>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "common/idle_give_back.h"
#include "tap_transmitter.h"
#include "thread_state.h"

namespace {

// An IPv4 UDP packet: the coalescer passes it as a write of its own.
std::vector<uint8_t> udpFrame() {
  std::vector<uint8_t> frame(64, 0);
  frame[0] = 0x45;
  frame[3] = static_cast<uint8_t>(frame.size());
  frame[8] = 64;
  frame[9] = 17;
  frame[12] = 10, frame[15] = 1;
  frame[16] = 10, frame[19] = 2;
  return frame;
}

// Reads the device's other end until it closes, so that the device takes frames again.
std::thread drainInBackground(int peer) {
  return std::thread([peer] {
    char sink[65536];
    while (read(peer, sink, sizeof(sink)) > 0) {
    }
  });
}

// A stream socket pair standing for a device that takes nothing: the first end's send buffer is
// full down to its last byte, and its writes block again, so that the sending thread's first
// write waits until the peer reads.
void blockedDevice(int& device, int& peer) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  device = pair[0];
  peer = pair[1];
  const int small = 4096;
  setsockopt(device, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
  fcntl(device, F_SETFL, O_NONBLOCK);
  const std::vector<char> filler(4096, 0);
  while (write(device, filler.data(), filler.size()) > 0) {
  }
  while (write(device, filler.data(), 1) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  fcntl(device, F_SETFL, 0);
}

TEST(TapTransmitterTest, WritesQueuedWhenTheDeviceGoesCompleteAsFailures) {
  int device = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(blockedDevice(device, peer));

  const std::vector<uint8_t> frame = udpFrame();
  tap_device::TapTransmitter transmitter(device);
  // The sending thread takes the first frame and is held in its write, so that the queue the
  // frames below fill cannot move (a thread that started late would take it and make room).
  ASSERT_EQ(transmitter.accept(frame.data(), frame.size(), nullptr), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(pollUntil([] { return someThreadSleepsIn(SYS_writev); }));
  // Frames are taken until the queue is full and a write has to wait for its frame's outcome.
  constexpr int kWaiting = 4;
  std::vector<OVERLAPPED> waiting(kWaiting);
  for (OVERLAPPED& ov : waiting) ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  int taken = 0;
  DWORD result = ERROR_SUCCESS;
  while ((result = transmitter.accept(frame.data(), frame.size(), &waiting[0])) == ERROR_SUCCESS && taken < 100000) ++taken;
  ASSERT_EQ(result, static_cast<DWORD>(ERROR_IO_PENDING)) << "after " << taken << " frames";
  for (int i = 1; i < kWaiting; ++i) {
    ASSERT_EQ(transmitter.accept(frame.data(), frame.size(), &waiting[i]), static_cast<DWORD>(ERROR_IO_PENDING));
  }

  // The device goes: its descriptor is closed under the blocked write, which then completes as
  // the buffer drains; every later write meets the closed descriptor.
  close(device);
  char sink[65536];
  while (read(peer, sink, sizeof(sink)) > 0) {
  }
  for (OVERLAPPED& ov : waiting) {
    ASSERT_EQ(WaitForSingleObject(ov.hEvent, 10000), WAIT_OBJECT_0);
    EXPECT_NE(ov.Internal, 0u) << "a dropped frame completed as a success";
    EXPECT_EQ(ov.InternalHigh, 0u);
    CloseHandle(ov.hEvent);
  }
  EXPECT_EQ(transmitter.accept(frame.data(), frame.size(), nullptr), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  transmitter.stop();
  close(peer);
}

// A synchronous handle's write that finds the queue full waits for room, and goes on once the
// sending thread has taken the queue.
TEST(TapTransmitterTest, ASynchronousWriteWaitsForRoomAndGoesOnOnceTheQueueMoves) {
  int device = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(blockedDevice(device, peer));

  const std::vector<uint8_t> frame = udpFrame();
  std::thread drain;
  {
    tap_device::TapTransmitter transmitter(device);
    // The sending thread takes the first frame and is held in its write.
    ASSERT_EQ(transmitter.accept(frame.data(), frame.size(), nullptr), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(pollUntil([] { return someThreadSleepsIn(SYS_writev); }));
    // Now the queue fills up behind it.
    for (int i = 0; i < 4096; ++i)
      ASSERT_EQ(transmitter.accept(frame.data(), frame.size(), nullptr), static_cast<DWORD>(ERROR_SUCCESS)) << i;
    std::atomic<pid_t> writer{0};
    auto synchronous = std::async(std::launch::async, [&] {
      writer = currentThreadId();
      return transmitter.accept(frame.data(), frame.size(), nullptr);
    });
    // Nothing but the kernel tells that the write waits for room: its thread sleeps in a futex wait.
    EXPECT_TRUE(pollUntil([&] { return asleepOnALock(writer); })) << "the write did not wait for room";
    drain = drainInBackground(peer);
    const bool moved = synchronous.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(moved) << "the write never got room";
    // Stopping frees a write still waiting, so that a failure ends the test rather than hangs it.
    if (!moved) transmitter.stop();
    EXPECT_EQ(synchronous.get(), static_cast<DWORD>(ERROR_SUCCESS));
  }
  // The transmitter has sent everything and ended; the reader sees the end of the stream.
  close(device);
  drain.join();
  close(peer);
}

// A writer that flushes writes its frames itself: its flush, not the sending thread, is what
// sleeps in the write of a device that takes nothing.
TEST(TapTransmitterTest, AFlushWritesTheQueuedFramesOnTheCallersThread) {
  int device = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(blockedDevice(device, peer));
  const std::vector<uint8_t> frame = udpFrame();
  std::thread drain;
  {
    // The sending thread would come round only after a minute.
    tap_device::TapTransmitter transmitter(device, std::chrono::minutes(1));
    std::atomic<pid_t> writer{0};
    auto flushed = std::async(std::launch::async, [&] {
      writer = currentThreadId();
      // The first flush makes this thread a writer that flushes; then its frame waits for it.
      transmitter.flush();
      const DWORD taken = transmitter.accept(frame.data(), frame.size(), nullptr);
      return taken != ERROR_SUCCESS ? taken : transmitter.flush();
    });
    EXPECT_TRUE(pollUntil([&] { return sleepsIn(writer, SYS_writev); }))
        << "the flush left its frame to another thread";
    drain = drainInBackground(peer);
    ASSERT_EQ(flushed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(flushed.get(), static_cast<DWORD>(ERROR_SUCCESS));
  }
  close(device);
  drain.join();
  close(peer);
}

// A frame that no flush follows, from a writer that flushed before, still reaches the device:
// the sending thread comes round for it.
TEST(TapTransmitterTest, AFrameNoFlushFollowsStillGoes) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
  const std::vector<uint8_t> frame = udpFrame();
  {
    tap_device::TapTransmitter transmitter(pair[0]);
    std::thread writer([&] {
      transmitter.flush();
      EXPECT_EQ(transmitter.accept(frame.data(), frame.size(), nullptr), static_cast<DWORD>(ERROR_SUCCESS));
    });
    writer.join();
    pollfd ready{pair[1], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1) << "the frame was never written";
    std::vector<uint8_t> got(256);
    const ssize_t n = read(pair[1], got.data(), got.size());
    // The write carries the device's header before the frame.
    ASSERT_GE(n, static_cast<ssize_t>(frame.size()));
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), got.begin() + (n - static_cast<ssize_t>(frame.size()))));
  }
  close(pair[0]);
  close(pair[1]);
}

// A writer that flushes but goes on writing for long before it does: the sending thread takes
// the frames all the same once many wait, rather than let the queue fill up.
TEST(TapTransmitterTest, ManyFramesWithoutAFlushStillGo) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
  const std::vector<uint8_t> frame = udpFrame();
  {
    // The sending thread would come round only after a minute.
    tap_device::TapTransmitter transmitter(pair[0], std::chrono::minutes(1));
    std::thread writer([&] {
      transmitter.flush();
      for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(transmitter.accept(frame.data(), frame.size(), nullptr), static_cast<DWORD>(ERROR_SUCCESS)) << i;
    });
    writer.join();
    pollfd ready{pair[1], POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 10000), 1) << "the frames waited for a flush";
    // Stopping sends what is left; the reader keeps the socket from filling meanwhile.
    std::thread drain([&] {
      char sink[256];
      while (recv(pair[1], sink, sizeof(sink), 0) > 0) {
      }
    });
    transmitter.stop();
    shutdown(pair[1], SHUT_RDWR);
    drain.join();
  }
  close(pair[0]);
  close(pair[1]);
}

// The heap in use, in bytes.
size_t heapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

// A burst fills the queue; the idle give-back's looks once the device has taken it give the
// burst's room back.
TEST(TapTransmitterTest, AnIdleTransmitterGivesABurstsRoomBack) {
  int device = -1, peer = -1;
  ASSERT_NO_FATAL_FAILURE(blockedDevice(device, peer));
  std::vector<uint8_t> frame = udpFrame();
  frame.resize(1400);
  frame[2] = static_cast<uint8_t>(frame.size() >> 8);
  frame[3] = static_cast<uint8_t>(frame.size());
  constexpr size_t kBurst = 4096;
  std::thread drain;
  {
    tap_device::TapTransmitter transmitter(device);
    const size_t before = heapInUse();
    // The sending thread is held in its first write while the burst queues behind it.
    ASSERT_EQ(transmitter.accept(frame.data(), frame.size(), nullptr), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(pollUntil([] { return someThreadSleepsIn(SYS_writev); }));
    for (size_t i = 1; i < kBurst; ++i)
      ASSERT_EQ(transmitter.accept(frame.data(), frame.size(), nullptr), static_cast<DWORD>(ERROR_SUCCESS)) << i;
    const size_t burst = heapInUse();
    ASSERT_GT(burst, before + kBurst / 2 * frame.size());
    drain = drainInBackground(peer);
    EXPECT_TRUE(pollUntil([&] {
      IdleGiveBack::lookNow();
      return heapInUse() < before + kBurst / 8 * frame.size();
    }))
        << "kept " << (heapInUse() - before) << " bytes of a " << (burst - before) << "-byte burst";
  }
  close(device);
  drain.join();
  close(peer);
}

}  // namespace
