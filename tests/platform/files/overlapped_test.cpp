// Pending operations of a device that finishes them later: completion, waiting and cancel,
// with a device of the test's own plugged in through the device namespace.
#include <windows.h>

#include <platform/file_object.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "../kernel/blocked_waiters.h"
#include "thread_state.h"

namespace {

// Every read and write stays pending until the test finishes it.
class ScriptedDevice final : public platform::FileObject {
 public:
  ScriptedDevice() : FileObject(true) {}

  DWORD read(void* buffer, DWORD size, DWORD*, OVERLAPPED* ov) override { return post(ov, buffer, size); }
  // The cast lets reads and writes share one buffer field. A pending write must be ended with
  // fail() or cancel(), because finish() copies into that buffer.
  DWORD write(const void* buffer, DWORD size, DWORD*, OVERLAPPED* ov) override {
    return post(ov, const_cast<void*>(buffer), size);
  }
  // Does nothing when no operation is pending, unlike finish() and fail(), which report a test
  // failure. Clearing pending_ keeps an operation from being completed twice.
  void cancel() override {
    std::lock_guard<std::mutex> g(lock_);
    if (pending_ != nullptr) platform::completeOverlapped(pending_, ERROR_OPERATION_ABORTED, 0);
    pending_ = nullptr;
  }

  // Fills the pending read with text and completes it.
  void finish(const char* text) {
    std::lock_guard<std::mutex> g(lock_);
    ASSERT_NE(pending_, nullptr);
    // Copied before the completion, since the waiting thread may read the buffer as soon as the
    // operation counts as complete. The text must fit the caller's buffer, because the size given
    // to read is not kept.
    memcpy(buffer_, text, strlen(text));
    platform::completeOverlapped(pending_, ERROR_SUCCESS, static_cast<DWORD>(strlen(text)));
    pending_ = nullptr;
  }
  void fail(DWORD error) {
    std::lock_guard<std::mutex> g(lock_);
    ASSERT_NE(pending_, nullptr);
    platform::completeOverlapped(pending_, error, 0);
    pending_ = nullptr;
  }

 private:
  // Remembers a single operation: a second one posted before the first ends would replace it, so
  // tests keep one in flight at a time.
  DWORD post(OVERLAPPED* ov, void* buffer, DWORD) {
    std::lock_guard<std::mutex> g(lock_);
    pending_ = ov;
    buffer_ = buffer;
    return ERROR_IO_PENDING;
  }

  // Guards the two fields below, since an operation may be started on one thread and finished on
  // another.
  std::mutex lock_;
  OVERLAPPED* pending_ = nullptr;
  void* buffer_ = nullptr;
};

// Does not own the device: the reference handed out by openScripted does. Use it only while the
// test's device handle is open.
ScriptedDevice* lastDevice = nullptr;

DWORD openScripted(const char* name, DWORD, DWORD, platform::Ref<platform::FileObject>* out) {
  if (strcmp(name, "Scripted") != 0) return ERROR_FILE_NOT_FOUND;
  lastDevice = new ScriptedDevice();
  *out = platform::Ref<platform::FileObject>::adopt(lastDevice);
  return ERROR_SUCCESS;
}

class OverlappedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::registerDeviceOpener(&openScripted); }
  void SetUp() override {
    device_ = CreateFileA("\\\\.\\Scripted", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(device_, INVALID_HANDLE_VALUE);
    // Manual-reset and signalled from the start, so a test can see that starting an operation
    // resets it.
    event_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ov_.hEvent = event_;
  }
  void TearDown() override {
    CloseHandle(device_);
    CloseHandle(event_);
  }

  HANDLE device_ = nullptr;
  HANDLE event_ = nullptr;
  OVERLAPPED ov_{};
  char buffer_[16] = {};
};

TEST_F(OverlappedTest, PendingReadResetsItsEventAndCompletesLater) {
  DWORD n = 99;
  EXPECT_FALSE(ReadFile(device_, buffer_, sizeof(buffer_), &n, &ov_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  EXPECT_EQ(WaitForSingleObject(event_, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "starting resets the event";
  EXPECT_FALSE(HasOverlappedIoCompleted(&ov_));

  EXPECT_FALSE(GetOverlappedResult(device_, &ov_, &n, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));

  // The finisher uses this object by reference, so it must outlive the thread; the join below sees
  // to that.
  BlockedWaiters blocked;
  std::thread finisher([this, &blocked] {
    // Finished only once the caller waits for it, so that the wait is what ends.
    EXPECT_TRUE(blocked.waitFor(event_, 1));
    lastDevice->finish("hello");
  });
  ASSERT_TRUE(GetOverlappedResult(device_, &ov_, &n, TRUE));
  finisher.join();
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(buffer_, n), "hello");
  // Still signalled after the wait above, because a manual-reset event is not consumed by waiting.
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
}

TEST_F(OverlappedTest, FailuresAndCancelReachGetOverlappedResult) {
  DWORD n = 0;
  EXPECT_FALSE(WriteFile(device_, "x", 1, &n, &ov_));
  // Ends the write before the result is asked for, so the call below needs no wait to report the
  // device's error.
  lastDevice->fail(ERROR_GEN_FAILURE);
  EXPECT_FALSE(GetOverlappedResult(device_, &ov_, &n, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));

  // The OVERLAPPED can be used again because the write it described has ended.
  EXPECT_FALSE(ReadFile(device_, buffer_, sizeof(buffer_), &n, &ov_));
  ASSERT_TRUE(CancelIo(device_));
  EXPECT_TRUE(HasOverlappedIoCompleted(&ov_)) << "cancel has finished the operation when it returns";
  EXPECT_FALSE(GetOverlappedResult(device_, &ov_, &n, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(n, 0u);
}

TEST_F(OverlappedTest, WaitWithoutAnEventEndsWhenTheOperationDoes) {
  OVERLAPPED plain{};
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(device_, buffer_, sizeof(buffer_), &n, &plain));
  // Finished once the wait sleeps.
  const pid_t waiter = currentThreadId();
  // The waiter's id is taken outside the thread, as inside it would name the finisher. The result
  // of pollUntil is not checked: finish() runs either way, so the wait below still gets its
  // completion.
  std::thread finisher([waiter] {
    pollUntil([waiter] { return asleepOnALock(waiter); });
    lastDevice->finish("ok");
  });
  ASSERT_TRUE(GetOverlappedResult(device_, &plain, &n, TRUE));
  finisher.join();
  EXPECT_EQ(n, 2u);
}

}  // namespace
