// A device for the engine's I/O tests whose every answer the test scripts: reads and writes
// that finish at once, fail at once, or stay pending until the test finishes them. It
// plugs in behind a handle like the real adapter does.
#pragma once

#include <windows.h>

#include <platform/file_object.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Holds at most one pending read and one pending write. The engine's thread starts them through
// read() and write(), the test's thread ends them through the finish and fail calls, and lock_
// guards the slots, the script and the records between the two.
class FakeTapDevice final : public platform::FileObject {
 public:
  enum class Mode { kAtOnce, kFailAtOnce, kPending };

  FakeTapDevice() : FileObject(true) {}

  // What the next reads do, in order; without a script a read stays pending.
  void scriptRead(Mode mode, const std::string& data = std::string(), DWORD error = 0) {
    std::lock_guard<std::mutex> g(lock_);
    reads_.push_back({mode, data, error});
  }
  // Unlike a scripted read, which is used up once, the mode holds for the writes that follow until
  // it is set again.
  void setWriteMode(Mode mode, DWORD error = 0) {
    std::lock_guard<std::mutex> g(lock_);
    writeMode_ = mode;
    writeError_ = error;
  }

  // Finishes the pending read with data, or fails it.
  bool finishRead(const std::string& data) { return finish(&pendingRead_, data, ERROR_SUCCESS); }
  bool failRead(DWORD error) { return finish(&pendingRead_, std::string(), error); }
  // Finishes the pending write: all its bytes went out.
  bool finishWrite() { return finish(&pendingWrite_, std::string(), ERROR_SUCCESS, true); }
  bool failWrite(DWORD error) { return finish(&pendingWrite_, std::string(), error); }

  std::vector<std::string> written() {
    std::lock_guard<std::mutex> g(lock_);
    return written_;
  }
  int readsStarted() {
    std::lock_guard<std::mutex> g(lock_);
    return readsStarted_;
  }
  bool readPending() {
    std::lock_guard<std::mutex> g(lock_);
    // A slot is in use exactly while its ov is set; finish() and cancel() clear it.
    return pendingRead_.ov != nullptr;
  }

  DWORD read(void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov) override {
    std::lock_guard<std::mutex> g(lock_);
    ++readsStarted_;
    if (reads_.empty()) return post(&pendingRead_, ov, buffer, size);
    // A copy, because pop_front() destroys the element that a reference would name.
    const Script step = reads_.front();
    reads_.pop_front();
    switch (step.mode) {
      case Mode::kAtOnce:
        memcpy(buffer, step.data.data(), step.data.size());
        *transferred = static_cast<DWORD>(step.data.size());
        return ERROR_SUCCESS;
      case Mode::kFailAtOnce:
        return step.error;
      case Mode::kPending:
      default:
        return post(&pendingRead_, ov, buffer, size);
    }
  }

  DWORD write(const void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov) override {
    std::lock_guard<std::mutex> g(lock_);
    // Recorded when the write starts, so written() also shows one that is still pending, or that
    // failWrite() fails later. A write refused at once is taken out again below.
    written_.emplace_back(static_cast<const char*>(buffer), size);
    switch (writeMode_) {
      case Mode::kAtOnce:
        *transferred = size;
        return ERROR_SUCCESS;
      case Mode::kFailAtOnce:
        written_.pop_back();
        return writeError_;
      case Mode::kPending:
      default:
        // The cast lets both directions share the slot type; finishWrite() copies nothing into
        // this buffer.
        return post(&pendingWrite_, ov, const_cast<void*>(buffer), size);
    }
  }

  DWORD control(DWORD code, const void*, DWORD, void* out, DWORD outSize, DWORD* returned, OVERLAPPED*) override {
    if (code == 0x220010 && outSize > 0) {
      // The count covers the text that fitted and its terminator: 12 bytes for the whole text, or
      // 5 for "fake" when outSize is 5.
      snprintf(static_cast<char*>(out), outSize, "fake device");
      *returned = static_cast<DWORD>(strlen(static_cast<char*>(out)) + 1);
      return ERROR_SUCCESS;
    }
    return ERROR_INVALID_FUNCTION;
  }

  void cancel() override {
    std::lock_guard<std::mutex> g(lock_);
    for (Pending* p : {&pendingRead_, &pendingWrite_}) {
      // Both operations end as aborted with no bytes. With the slots emptied, a later finishRead()
      // or finishWrite() returns false instead of completing the same OVERLAPPED twice.
      if (p->ov != nullptr) platform::completeOverlapped(p->ov, ERROR_OPERATION_ABORTED, 0);
      *p = Pending{};
    }
  }

 private:
  struct Script {
    Mode mode;
    std::string data;
    DWORD error;
  };
  struct Pending {
    OVERLAPPED* ov = nullptr;
    void* buffer = nullptr;
    DWORD size = 0;
  };

  // The caller holds lock_. ERROR_IO_PENDING promises a completion through ov later, so ov and
  // buffer must stay valid until then.
  DWORD post(Pending* p, OVERLAPPED* ov, void* buffer, DWORD size) {
    *p = Pending{ov, buffer, size};
    return ERROR_IO_PENDING;
  }

  // Returns false when nothing is pending, so a test can tell that the engine has not started the
  // operation yet. With whole set, the size asked for is reported and no data is copied: a pending
  // write of 1350 bytes reports 1350.
  bool finish(Pending* p, const std::string& data, DWORD error, bool whole = false) {
    std::lock_guard<std::mutex> g(lock_);
    if (p->ov == nullptr) return false;
    DWORD transferred = 0;
    if (error == ERROR_SUCCESS && whole) {
      transferred = p->size;
    } else if (error == ERROR_SUCCESS) {
      memcpy(p->buffer, data.data(), data.size());
      transferred = static_cast<DWORD>(data.size());
    }
    // The data is in the buffer before this call, since the waiter may read it as soon as it
    // wakes. lock_ is held and is not recursive, so a completion must not call back into the
    // device on this thread.
    platform::completeOverlapped(p->ov, error, transferred);
    *p = Pending{};
    return true;
  }

  std::mutex lock_;
  std::deque<Script> reads_;
  Mode writeMode_ = Mode::kAtOnce;
  DWORD writeError_ = 0;
  Pending pendingRead_;
  Pending pendingWrite_;
  std::vector<std::string> written_;
  int readsStarted_ = 0;
};
