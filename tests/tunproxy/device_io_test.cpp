// The overlapped read and write records on a scripted device: states, completion without
// waiting, the I/O status lines, and the close of a record with a read still queued.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "packets.h"
#include "tunproxy/tun_io.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Mode = FakeTapDevice::Mode;

class DeviceIoTest : public EngineFixture {
 protected:
  tuntap_t* tt() { return op_->tt_; }
  // Presents the whole packet as content: offset 0, with length and capacity both equal to its
  // size.
  buffer packet_buffer(std::string& p) {
    return buffer{static_cast<int>(p.size()), 0, static_cast<int>(p.size()), packets::bytes(p)};
  }
};

TEST_F(DeviceIoTest, RecordsStartIdleWithTheirEventsAsTheEngineWantsThem) {
  EXPECT_EQ(tt()->reads.iostate, IO_INITIAL);
  EXPECT_EQ(BLEN(&tt()->reads.buf_base), 65535);
  // A timeout of 0 merely asks for the state of the event: WAIT_TIMEOUT means clear and
  // WAIT_OBJECT_0 means set.
  EXPECT_EQ(WaitForSingleObject(tt()->events[0], 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the read event starts clear";
  EXPECT_EQ(WaitForSingleObject(tt()->events[1], 0), WAIT_OBJECT_0) << "the write event starts set";
}

TEST_F(DeviceIoTest, CompletingAnIdleRecordIsABadState) {
  // Nothing was started on this record, so there is no result to collect. The call fails with -1
  // and sets a last error of its own.
  EXPECT_EQ(tun_finalize(device_handle(), &tt()->reads, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_THAT(log_text(), HasSubstr("WIN32 I/O: TAP Completion BAD STATE"));
}

TEST_F(DeviceIoTest, QueuedWriteThatHasNotFinishedStaysQueued) {
  // The mode has to be set before the write is queued, so that the device accepts the packet but
  // leaves the operation open.
  device_->setWriteMode(Mode::kPending);
  std::string p = packets::ipv4("10.128.225.117", "10.128.225.118", 17, 8);
  buffer b = packet_buffer(p);
  ASSERT_EQ(tun_write_queue(tt(), &b), IO_QUEUED);
  EXPECT_EQ(tt()->writes.status, static_cast<DWORD>(ERROR_IO_PENDING));
  // Asking for the result does not wait. ERROR_IO_INCOMPLETE with the state still IO_QUEUED means
  // "ask again later", in contrast to a real failure, which ends the operation.
  EXPECT_EQ(tun_finalize(device_handle(), &tt()->writes, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  EXPECT_EQ(tt()->writes.iostate, IO_QUEUED);
  EXPECT_EQ(tun_write_queue(tt(), &b), IO_QUEUED) << "nothing new starts while one is queued";
  // The second call also returned IO_QUEUED, so the return value cannot tell the two apart. The
  // device having seen one packet shows that the second call started nothing.
  EXPECT_EQ(device_->written().size(), 1u);

  ASSERT_TRUE(device_->finishWrite());
  // Now the result is the number of bytes written, and the record goes back to IO_INITIAL, ready
  // for the next write.
  EXPECT_EQ(tun_finalize(device_handle(), &tt()->writes, nullptr), static_cast<int>(p.size()));
  EXPECT_EQ(tt()->writes.iostate, IO_INITIAL);
  EXPECT_EQ(WaitForSingleObject(tt()->events[1], 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "completion resets the event";
}

TEST_F(DeviceIoTest, ImmediateResultsCompleteWithTheirSizeOrTheirSavedError) {
  const std::string p = packets::ipv4("10.128.225.118", "203.0.113.5", 17, 8);
  device_->scriptRead(Mode::kAtOnce, p);
  // Even when the device finishes at once, the result is collected through tun_finalize, so
  // callers follow the same path for both kinds of completion.
  ASSERT_EQ(tun_read_queue(tt()), IO_IMMEDIATE);
  EXPECT_EQ(WaitForSingleObject(tt()->events[0], 0), WAIT_OBJECT_0) << "an immediate return sets the event";
  buffer out{};
  EXPECT_EQ(tun_finalize(device_handle(), &tt()->reads, &out), static_cast<int>(p.size()));
  EXPECT_EQ(BLEN(&out), static_cast<int>(p.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf_data(&out)), p.size()), p);

  device_->scriptRead(Mode::kFailAtOnce, "", ERROR_GEN_FAILURE);
  ASSERT_EQ(tun_read_queue(tt()), IO_IMMEDIATE);
  // The error is kept in the record when the read is started. tun_finalize later puts it back as
  // the thread's last error, so calls made in between cannot lose it.
  EXPECT_EQ(tt()->reads.status, static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(tun_finalize(device_handle(), &tt()->reads, &out), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  // The same buffer held the packet of the successful read, so a length of 0 shows that the
  // failure cleared it and no old data is taken for new.
  EXPECT_EQ(BLEN(&out), 0) << "a failed completion leaves an invalid buffer";

  const std::string log = log_text();
  // The first number is the size of the read buffer, the second the bytes received.
  EXPECT_THAT(log, HasSubstr("WIN32 I/O: TAP Read immediate return [65535," + std::to_string(p.size()) + "]"));
  EXPECT_THAT(log, HasSubstr("WIN32 I/O: TAP Read error [65535] : General failure (ERROR_GEN_FAILURE)"));
  EXPECT_THAT(log, HasSubstr("WIN32 I/O: TAP Completion non-queued error"));
}

TEST_F(DeviceIoTest, CancelledQueuedReadTurnsTheRecordCancelled) {
  // No read was scripted here, so the device has nothing to deliver and the read stays queued.
  ASSERT_EQ(tun_read_queue(tt()), IO_QUEUED);
  ASSERT_TRUE(CancelIo(device_handle()));
  EXPECT_EQ(tun_finalize(device_handle(), &tt()->reads, nullptr), -1);
  // Cancelling alone does not change the record. The state turns when tun_finalize collects the
  // failed operation, and a further call just reports the cancelled state with -1.
  EXPECT_EQ(tt()->reads.iostate, IO_CANCELLED);
  EXPECT_THAT(log_text(), HasSubstr("WIN32 I/O: User Cancel? TAP Completion error -1"));
  EXPECT_EQ(tun_finalize(device_handle(), &tt()->reads, nullptr), -1);
  EXPECT_THAT(log_text(), HasSubstr("WIN32 I/O: TAP Completion IOSTATE_CANCEL"));
}

TEST_F(DeviceIoTest, StatusLinesAtTheDebugLevelTheApplicationSets) {
  // A result that is not negative gives the plain status line and no error code.
  check_io_status(1350, "write to TUN/TAP", tt());
  EXPECT_THAT(log_text(), HasSubstr("2023  write to TUN/TAP returned 1350 tid:"));
  EXPECT_THAT(log_text(), Not(HasSubstr("code=")));

  // The error is taken from the thread's last error, so it is set directly before the call, where
  // nothing else can overwrite it.
  SetLastError(10035);
  check_io_status(-1, "write to TUN/TAP", tt());
  EXPECT_THAT(log_text(), HasSubstr(" write to TUN/TAP returned -1"));
  EXPECT_THAT(log_text(), Not(HasSubstr("code=10035"))) << "a would-block is no failure of the device";

  SetLastError(ERROR_GEN_FAILURE);
  check_io_status(-1, "read from TUN/TAP", tt());
  EXPECT_THAT(log_text(), HasSubstr("read from TUN/TAP  [fake device]: General failure (ERROR_GEN_FAILURE) (code=31)"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE)) << "the caller's last error survives the log";
}

TEST_F(DeviceIoTest, ClosingWithAReadQueuedCancelsItBeforeTheBuffersGo) {
  ASSERT_EQ(tun_read_queue(tt()), IO_QUEUED);
  ASSERT_TRUE(device_->readPending());
  close_tun(op_->tt_);
  // The old record must not be used after close_tun, so the pointer is dropped here until a new
  // record takes its place.
  op_->tt_ = nullptr;
  EXPECT_FALSE(device_->readPending()) << "the device no longer holds the record's OVERLAPPED";
  // A read still pending after the close would let the device write into memory the record no
  // longer owns.
  EXPECT_FALSE(device_->finishRead("late")) << "nothing can complete into the released buffer";
  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("Attempting CancelIO on TAP-Windows adapter"));
  EXPECT_THAT(log, HasSubstr("CancelIo GetOverlappedResult Step 1"));
  EXPECT_THAT(log, HasSubstr("CloseHandle on TAP-Windows adapter"));
  // The fixture's own close then has nothing left to close.
  op_->tt_ = tuntap_create("tun", nullptr, nullptr, nullptr);
  op_->tt_->device_handle = nullptr;
}

TEST_F(DeviceIoTest, ClosingARecordWhoseOpenFailedClosesNothingElse) {
  HANDLE device = op_->tt_->device_handle;
  // INVALID_HANDLE_VALUE is what a failed open leaves behind. Closing such a record must skip both
  // the cancel and the CloseHandle.
  op_->tt_->device_handle = INVALID_HANDLE_VALUE;
  close_tun(op_->tt_);
  // A fresh record takes over the real handle kept aside above, so the open device is still closed
  // once by the fixture.
  op_->tt_ = tuntap_create("tun", nullptr, nullptr, nullptr);
  op_->tt_->device_handle = device;  // closed by the fixture
  EXPECT_THAT(log_text(), Not(HasSubstr("Attempting CancelIO")));
  EXPECT_THAT(log_text(), Not(HasSubstr("Warning: CloseHandle failed")));
}

}  // namespace
