// The engine's facade on a scripted device: read steps and their result codes, the reader
// thread and its stop, writes and their drops, and the bypass-route argument checks.
#include <windows.h>
#include <process.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "packets.h"
#include "thread_state.h"
#include "tunproxy/log_budget.h"
#include "tunproxy/route.h"
#include "tunproxy/win_sys_path.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Mode = FakeTapDevice::Mode;

// Equal on every call, which lets a test count two of these packets as twice the size of one.
std::string udp_packet() { return packets::ipv4("10.128.225.118", "203.0.113.5", 17, 12); }

// The search resumes one character after a match, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Runs one readTun on a thread of its own, for reads that wait.
struct ReadStep {
  // The lambda keeps a pointer to this object, so a ReadStep must stay where it was built until
  // the read has returned.
  explicit ReadStep(TunOperation* op)
      : result(std::async(std::launch::async, [this, op] { return op->readTun(&packet, &error_text); })) {}
  // Declared before result so that both strings exist when the thread starts writing to them.
  // Members are destroyed in reverse, and the destructor of a future from std::async waits for its
  // thread, so the strings also outlive the read. A test has to end the read before the step
  // leaves scope.
  std::string packet;
  std::string error_text;
  std::future<int> result;
};

// Waits until the device has a pending read (the step has reached its wait).
void wait_for_pending_read(FakeTapDevice* device) {
  // A failed ASSERT returns from this helper only, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  ASSERT_TRUE(pollUntil([&] { return device->readPending(); }));
}

class TunOperationTest : public EngineFixture {};

// The fixture sets no SystemRoot: the engine finds the one every process has.
TEST_F(TunOperationTest, InitFindsTheSystemFolderWithoutAFatalLine) {
  EXPECT_STREQ(win_sys_path(), "C:\\Windows");
  EXPECT_THAT(log_text(), Not(HasSubstr("Cannot find environmental variable")));
  EXPECT_THAT(log_text(), Not(HasSubstr("Exiting due to fatal error")));
}

TEST_F(TunOperationTest, ReadStepWithTheStopFlagSetStartsNoRead) {
  op_->stopThread_ = true;
  std::string packet;
  std::string error_text = "left";
  EXPECT_EQ(op_->readTun(&packet, &error_text), READ_TUN_NOTHING);
  EXPECT_EQ(device_->readsStarted(), 0);
}

TEST_F(TunOperationTest, ReadThatFinishesAtOnceIsDeliveredOnceAndTheNextStepStartsANewRead) {
  const std::string first = udp_packet();
  // Another address and another size, so a first packet delivered twice could not pass for the
  // second.
  const std::string second = packets::ipv4("10.128.225.118", "203.0.113.6", 17, 30);
  device_->scriptRead(Mode::kAtOnce, first);
  device_->scriptRead(Mode::kAtOnce, second);
  std::string packet;
  std::string error_text;
  ASSERT_EQ(op_->readTun(&packet, &error_text), READ_TUN_PACKET);
  EXPECT_EQ(packet, first);
  ASSERT_EQ(op_->readTun(&packet, &error_text), READ_TUN_PACKET);
  EXPECT_EQ(packet, second);
  EXPECT_EQ(device_->readsStarted(), 2);
  EXPECT_EQ(bytes_read(), first.size() + second.size());
}

TEST_F(TunOperationTest, NonIpv4PacketsAreDroppedUncounted) {
  // Forty bytes is a whole IPv6 header, so length cannot be the reason for the drop; the version
  // nibble 6 in the first byte is.
  std::string ipv6(40, '\0');
  ipv6[0] = 0x60;
  device_->scriptRead(Mode::kAtOnce, ipv6);
  device_->scriptRead(Mode::kAtOnce, std::string(12, '\x45'));  // shorter than an IPv4 header
  std::string packet;
  std::string error_text;
  EXPECT_EQ(op_->readTun(&packet, &error_text), READ_TUN_NOT_IPV4);
  EXPECT_EQ(op_->readTun(&packet, &error_text), READ_TUN_NOT_IPV4);
  EXPECT_EQ(bytes_read(), 0u);
}

TEST_F(TunOperationTest, QueuedReadDeliversTheSynClampedToTheFrame) {
  ReadStep step(op_);
  ASSERT_NO_FATAL_FAILURE(wait_for_pending_read(device_));
  // An MSS of 1460 suits a 1500-byte link. Here 1350 - 20 - 20 leaves 1310, and the TCP checksum
  // has to be brought up to date with the rewritten option. The option keeps its length, so
  // bytes_read still equals the size of the original packet.
  const std::string syn = packets::tcp_syn("10.128.225.118", "203.0.113.5", 1460);
  ASSERT_TRUE(device_->finishRead(syn));
  ASSERT_EQ(step.result.get(), READ_TUN_PACKET);
  EXPECT_EQ(packets::syn_mss(step.packet), 1310) << "1350 minus the IPv4 and TCP headers";
  EXPECT_TRUE(packets::tcp_checksum_valid(step.packet));
  EXPECT_EQ(bytes_read(), syn.size());
  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("Pelwick wait for single object level 1"));
  EXPECT_THAT(log, HasSubstr("Pelwick wait for single object level 2 stopThread_= false"));
  EXPECT_THAT(log, HasSubstr("MSS: 1460 -> 1310"));
}

TEST_F(TunOperationTest, StopWakesAWaitingReadStep) {
  ReadStep step(op_);
  ASSERT_NO_FATAL_FAILURE(wait_for_pending_read(device_));
  // The reader is already asleep in its wait, so setting a flag would not be enough: signalStop
  // has to wake it too. The log line with stopThread_= true shows that the flag was already set
  // when the wait ended.
  EXPECT_TRUE(op_->signalStop());
  ASSERT_EQ(step.result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(step.result.get(), READ_TUN_STOP);
  EXPECT_THAT(log_text(), HasSubstr("Pelwick wait for single object level 2 stopThread_= true"));
}

TEST_F(TunOperationTest, RemovedAdapterStopsTheReaderWithItsError) {
  ReadStep step(op_);
  ASSERT_NO_FATAL_FAILURE(wait_for_pending_read(device_));
  // This error on a pending read means the adapter is gone. Unlike an aborted read, it sets
  // stopThread_ itself, so the reader ends without anyone asking for a stop.
  ASSERT_TRUE(device_->failRead(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(step.result.get(), READ_TUN_STOP);
  EXPECT_EQ(step.error_text, "TUN/TAP interface has been stopped, exiting");
  EXPECT_TRUE(op_->stopThread_);
}

TEST_F(TunOperationTest, AbortedReadStartsAgainInsteadOfEndingTheReader) {
  {
    // The inner scope finishes this step and its thread before the next readTun uses the same
    // engine.
    ReadStep step(op_);
    ASSERT_NO_FATAL_FAILURE(wait_for_pending_read(device_));
    ASSERT_TRUE(device_->failRead(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(step.result.get(), READ_TUN_NOTHING);
    EXPECT_EQ(step.error_text, "TUN/TAP I/O operation aborted, restarting");
  }
  EXPECT_FALSE(op_->stopThread_);
  device_->scriptRead(Mode::kAtOnce, udp_packet());
  std::string packet;
  std::string error_text;
  EXPECT_EQ(op_->readTun(&packet, &error_text), READ_TUN_PACKET) << "the next step reads again";
}

TEST_F(TunOperationTest, ReadFailingAtOnceReportsTheError) {
  // The read fails in the starting call and never becomes pending. A single failure yields
  // READ_TUN_NOTHING with the error text and leaves stopThread_ clear; giving up after repeated
  // failures is the thread procedure's decision.
  device_->scriptRead(Mode::kFailAtOnce, "", ERROR_GEN_FAILURE);
  std::string packet;
  std::string error_text;
  EXPECT_EQ(op_->readTun(&packet, &error_text), READ_TUN_NOTHING);
  EXPECT_EQ(error_text, "the last error code is 31  General failure (ERROR_GEN_FAILURE)\n");
  EXPECT_FALSE(op_->stopThread_);
}

// Discards the packets. Its address travels to the reader as a void*, so the signature has to be
// the one tunReadThreadProc calls through.
void sink(std::string*, size_t) {}

TEST_F(TunOperationTest, ReaderGivesUpOnADeviceThatKeepsFailingAndSaysWhy) {
  // More failures than the reader may use up: it must give up while some of the 50 are still
  // unread, which the check on readsStarted below relies on.
  for (int i = 0; i < 50; ++i) device_->scriptRead(Mode::kFailAtOnce, "", ERROR_GEN_FAILURE);
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, tunReadThreadProc,
                                                          reinterpret_cast<void*>(&sink), 0, nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the reader does not spin forever";
  DWORD exit_code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &exit_code));
  CloseHandle(thread);
  // The thread's exit code is the device error, 31, whereas a requested stop gives 0.
  EXPECT_EQ(exit_code, static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_LT(device_->readsStarted(), 50) << "reads are paced, not repeated at once";
  EXPECT_THAT(log_text(), HasSubstr("TUN/TAP reader stopped: General failure (ERROR_GEN_FAILURE) (code=31)"));
}

// Atomic because the reader thread adds to it while the test thread polls it.
std::atomic<int> delivered{0};
void counting_sink(std::string*, size_t count) { delivered += int(count); }

TEST_F(TunOperationTest, ReaderThreadDeliversPacketsAndEndsWithZeroOnARequestedStop) {
  // The counter is shared by the whole program, so a repeated run of the test would otherwise
  // start from the old total.
  delivered = 0;
  device_->scriptRead(Mode::kAtOnce, udp_packet());
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, tunReadThreadProc,
                                                          reinterpret_cast<void*>(&counting_sink), 0, nullptr));
  ASSERT_NO_FATAL_FAILURE(wait_for_pending_read(device_));
  // The first packet was ready at once and this one completes a pending read, so the two
  // deliveries cover both ways a read can finish.
  ASSERT_TRUE(device_->finishRead(udp_packet()));
  EXPECT_TRUE(pollUntil([] { return delivered >= 2; }));
  EXPECT_EQ(delivered, 2);
  // As the application's teardown does it.
  op_->stopThread_ = true;
  // The flag is set before the events, so that a reader woken by either of them finds the stop
  // already requested.
  SetEvent(op_->tt_->events[0]);
  SetEvent(op_->tt_->events[1]);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  // Starts at 1 so that a zero afterwards can only have come from the thread.
  DWORD exit_code = 1;
  GetExitCodeThread(thread, &exit_code);
  CloseHandle(thread);
  EXPECT_EQ(exit_code, 0u);
}

// What the sink saw: each packet, and how many of the device's read lines the log held then.
std::vector<std::pair<std::string, int>> seen_by_sink;
// Written by the reader thread without a lock. The test looks at these two vectors only after
// WaitForSingleObject has seen that thread end.
std::vector<size_t> batches_seen;
void recording_sink(std::string* packets, size_t count) {
  batches_seen.push_back(count);
  for (size_t i = 0; i < count; ++i)
    seen_by_sink.emplace_back(packets[i], count_of(LogScope::log_text(), "TAP Read immediate return"));
}

// The ready packets go on in batches of at most 64 at once; their lines are gathered across
// the batches and reach the log when the reader has nothing more to read, before it sleeps.
TEST_F(TunOperationTest, ReaderHandsOnTheReadyPacketsThenWritesTheirLinesBeforeItSleeps) {
  seen_by_sink.clear();
  batches_seen.clear();
  constexpr int kReady = 72;  // a full batch of 64 and 8 more
  std::vector<std::string> sent;
  for (int i = 0; i < kReady; ++i) {
    // Sizes run from 12 to 83, so no two packets are equal and the comparison at the end catches a
    // lost, repeated or reordered one.
    sent.push_back(packets::ipv4("10.128.225.118", "203.0.113.5", 17, 12 + i));
    device_->scriptRead(Mode::kAtOnce, sent.back());
  }
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, tunReadThreadProc,
                                                          reinterpret_cast<void*>(&recording_sink), 0, nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_NO_FATAL_FAILURE(wait_for_pending_read(device_));
  // More than 72 reads started means that the 72 ready ones are used up and the next has begun.
  ASSERT_TRUE(pollUntil([&] { return device_->readsStarted() > kReady; }));
  // The reader now waits for a 73rd packet that never comes: its lines go out meanwhile (the
  // first reads' lines: the rest are left out by their budget within the second).
  EXPECT_TRUE(pollUntil(
      [] { return count_of(LogScope::log_text(), "TAP Read immediate return") >= LOG_BUDGET_FIRST_LINES; }));
  // The poll stops as soon as the count is reached; this second look checks that the budget did
  // not let more lines through.
  EXPECT_EQ(count_of(LogScope::log_text(), "TAP Read immediate return"), LOG_BUDGET_FIRST_LINES);
  op_->stopThread_ = true;
  SetEvent(op_->tt_->events[0]);
  SetEvent(op_->tt_->events[1]);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);

  ASSERT_EQ(seen_by_sink.size(), sent.size());
  // 72 packets make one full batch of 64 and a remainder of 8, which is handed on without waiting
  // to fill up.
  EXPECT_EQ(batches_seen, (std::vector<size_t>{64, 8}));
  for (int i = 0; i < kReady; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen_by_sink[i].first, sent[i]);
    // No line had been written when the packets left: they waited to go out together.
    EXPECT_EQ(seen_by_sink[i].second, 0);
  }
}

TEST_F(TunOperationTest, ReaderStartedAfterAFailedOpenEndsAtOnce) {
  // The handle is kept aside and put back after the call, so that the engine holds its device
  // again when the test ends. The procedure runs on the test's own thread here, so there is no
  // race over the swap.
  HANDLE device = op_->tt_->device_handle;
  op_->tt_->device_handle = INVALID_HANDLE_VALUE;
  EXPECT_EQ(tunReadThreadProc(reinterpret_cast<void*>(&sink)), 0u);
  op_->tt_->device_handle = device;
  EXPECT_EQ(device_->readsStarted(), 0);
}

TEST_F(TunOperationTest, StopRequestedBeforeTheReaderRunsIsNotLost) {
  // The teardown may stop the reader before the new thread has run a single line.
  op_->stopThread_ = true;
  // No event is set in this test: the reader has to notice the flag by itself before it starts a
  // read or goes to sleep.
  auto reader = std::async(std::launch::async, [] { return tunReadThreadProc(reinterpret_cast<void*>(&sink)); });
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the reader would wait forever";
  EXPECT_EQ(reader.get(), 0u);
  EXPECT_EQ(device_->readsStarted(), 0);
}

TEST_F(TunOperationTest, WriteRefusesEmptyAndOversizedPackets) {
  std::string error_text;
  EXPECT_FALSE(op_->writeTun(std::string(), &error_text));
  EXPECT_EQ(error_text, "no data need to write to TUN device");
  error_text.clear();
  // This call passes the string itself, not its address. The text stays empty and the reason is
  // found in the log, which names the frame's 1350 as the limit.
  EXPECT_FALSE(op_->writeTun(std::string(65536, '\x45'), error_text));
  EXPECT_TRUE(error_text.empty());
  EXPECT_THAT(log_text(), HasSubstr("tun packet too large on write (tried=65536,max=1350)"));
  EXPECT_TRUE(device_->written().empty());
}

TEST_F(TunOperationTest, PacketArrivingWhileTheLastWriteIsPendingIsDropped) {
  // Writes now stay unfinished until finishWrite, which keeps the first packet in flight while the
  // second arrives.
  device_->setWriteMode(Mode::kPending);
  const std::string p1 = udp_packet();
  const std::string p2 = packets::ipv4("10.128.225.117", "10.128.225.118", 17, 40);
  std::string error_text;
  op_->writeTun(p1, &error_text);
  op_->writeTun(p2, &error_text);
  EXPECT_EQ(device_->written().size(), 1u);
  EXPECT_THAT(log_text(), HasSubstr("write to TUN/TAP  [fake device]: I/O Operation in progress (WSA_IO_INCOMPLETE) (code=996)"));

  ASSERT_TRUE(device_->finishWrite());
  device_->setWriteMode(Mode::kAtOnce);
  op_->writeTun(p2, &error_text);
  ASSERT_EQ(device_->written().size(), 2u);
  EXPECT_EQ(device_->written()[1], p2);
  // p2 was offered twice but is counted once: the dropped attempt adds nothing, and it was not
  // queued for later either.
  EXPECT_EQ(bytes_written(), p1.size() + p2.size());
}

TEST_F(TunOperationTest, SynIsClampedInTheDevicesCopyAndTheCallersPacketStaysAsItWas) {
  const std::string syn = packets::tcp_syn("203.0.113.5", "10.128.225.118", 1460, 0x12);
  // The comparison with this copy would show a clamp applied in place, even though the caller's
  // string is const.
  const std::string before = syn;
  std::string error_text;
  op_->writeTun(syn, &error_text);
  EXPECT_EQ(syn, before);
  ASSERT_EQ(device_->written().size(), 1u);
  EXPECT_EQ(packets::syn_mss(device_->written()[0]), 1310);
  EXPECT_TRUE(packets::tcp_checksum_valid(device_->written()[0]));
}

TEST_F(TunOperationTest, WriteFailingAtOnceIsCountedAgainstItsOwnPacketOnly) {
  device_->setWriteMode(Mode::kFailAtOnce, ERROR_GEN_FAILURE);
  std::string error_text;
  op_->writeTun(udp_packet(), &error_text);
  EXPECT_EQ(bytes_written(), 0u);
  device_->setWriteMode(Mode::kAtOnce);
  const std::string next = udp_packet();
  op_->writeTun(next, &error_text);
  EXPECT_EQ(bytes_written(), next.size());
  // The next write must not find the old failure again when it looks at how the previous write
  // ended.
  EXPECT_EQ(count_of(log_text(), "(code=31)"), 1) << "the failure is reported once, for its own packet";
}

TEST_F(TunOperationTest, CancelledWriteDoesNotBlockTheWritesAfterIt) {
  device_->setWriteMode(Mode::kPending);
  std::string error_text;
  op_->writeTun(udp_packet(), &error_text);
  // CancelIo cancels only the requests issued by the calling thread, so it has to run on the
  // thread that called writeTun.
  ASSERT_TRUE(CancelIo(device_handle()));
  device_->setWriteMode(Mode::kAtOnce);
  const std::string next = udp_packet();
  op_->writeTun(next, &error_text);
  EXPECT_EQ(device_->written().size(), 2u);
  EXPECT_EQ(bytes_written(), 2 * next.size()) << "the queued write counted when it started";
}

TEST_F(TunOperationTest, StoppedEngineWritesNothingAndTheStopWaitsForAWriteInProgress) {
  std::atomic<bool> running{true};
  std::atomic<int> writes{0};
  std::thread writer([&] {
    std::string error_text;
    const std::string p = udp_packet();
    while (running) {
      op_->writeTun(p, &error_text);
      ++writes;
    }
  });
  // Waits until writes are flowing, so that the stop lands among them and not before the first.
  ASSERT_TRUE(pollUntil([&] { return device_->written().size() >= 10; }));
  // Setting the flag must not return before a write in progress has reached the device. Otherwise
  // written() could still grow after at_stop is taken and the equality below would fail.
  op_->stopThread_ = true;
  const size_t at_stop = device_->written().size();
  // Ten whole writes begun after the stop.
  const int at_stop_writes = writes;
  // Eleven and not ten because the first write to finish may have begun before the stop.
  EXPECT_TRUE(pollUntil([&] { return writes >= at_stop_writes + 11; }));
  EXPECT_EQ(device_->written().size(), at_stop) << "no write reaches the device once the stop is set";
  running = false;
  writer.join();
}

TEST_F(TunOperationTest, RoutesNeedNumericHostsAndAKnownInterface) {
  // A host name is not looked up: text that is not a numeric address makes addRoute return -1, and
  // the log carries the text as it was given.
  EXPECT_EQ(op_->addRoute("example.com", 0xFFFFFFFF, 0xC0000201, 1), -1);
  EXPECT_THAT(log_text(), HasSubstr("set tun by pass route example.com error"));
  EXPECT_THAT(log_text(), HasSubstr("RESOLVE: Cannot parse IP address: example.com"));
}

}  // namespace
