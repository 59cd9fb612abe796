// The device reader thread.
#include <algorithm>
#include <string>
#include <vector>

#include "common/prefetch.h"
#include "tunproxy/error_text.h"
#include "tunproxy/log.h"
#include "tunproxy/log_step.h"
#include "tunproxy/tun_operation.h"

namespace {

// A device whose reads keep failing at once is given up after this many failures in a row,
// with a growing pause before each new read so that the failures cannot spin.
constexpr int READ_FAILURE_LIMIT = 10;
constexpr DWORD READ_RETRY_FIRST_MS = 1;
constexpr DWORD READ_RETRY_MAX_MS = 1000;

// At most this many ready packets are taken before they are handed on, so that the first of
// them does not wait long for the sink: as many as one segmented socket send carries.
constexpr size_t READ_BATCH_MAX = 64;

}  // namespace

unsigned __stdcall tunReadThreadProc(void* sink) {
  std::shared_ptr<TunOperation> self = TunOperation::getInstance();
  self->stopThread_.readerStarted();
  tuntap_t* tt = self->tt_;
  if (tt == nullptr || tt->device_handle == nullptr || tt->device_handle == INVALID_HANDLE_VALUE) {
    return 0;
  }
  const auto deliver = reinterpret_cast<TunPacketSink>(sink);
  std::vector<std::string> taken(READ_BATCH_MAX);
  std::string errorText;
  int failures = 0;
  bool underway = false;  // a read started in the last step waits to be finished
  // The reader's lines are gathered across batches and go out with one write when it has
  // waited a moment for a packet in vain (see readTunEnd): a stream of small packets, such as
  // the acknowledgements of a download, would otherwise cost a write of the log file each.
  LogStep step;
  while (!self->stopThread_) {
    size_t count = 0;
    int result = READ_TUN_NOTHING;
    for (;;) {
      if (!underway) {
        result = self->readTunBegin(&errorText);
        if (result != READ_TUN_UNDERWAY) break;
        underway = true;
      }
      if (count > 0 && self->readTunWouldWait()) break;
      underway = false;
      // The strings come back from the sealing workers: the next one is taken for this core
      // while this packet is read into its own.
      if (count + 1 < READ_BATCH_MAX) prefetchForWrite(taken[count + 1].data(), taken[count + 1].capacity());
      result = self->readTunEnd(&taken[count], &errorText);
      if (result != READ_TUN_PACKET || ++count == READ_BATCH_MAX) break;
    }
    if (count > 0) {
      failures = 0;
      if (deliver != nullptr) deliver(taken.data(), count);
    }
    if (underway || result == READ_TUN_PACKET) continue;
    if (result == READ_TUN_NOTHING) {
      if (!self->lastReadFailed_) {
        failures = 0;
        continue;
      }
      if (++failures >= READ_FAILURE_LIMIT) {
        self->stopForError(self->lastReadError_);
        break;
      }
      // The stop sets the read event, which ends the pause at once.
      const DWORD pause = std::min(READ_RETRY_MAX_MS, READ_RETRY_FIRST_MS << failures);
      log_step_flush();
      WaitForSingleObject(tt->events[0], pause);
    } else if (result != READ_TUN_TIMEOUT && result != READ_TUN_NOT_IPV4) {
      break;
    }
  }
  const DWORD error = self->readerError_;
  if (error != 0) {
    mem_arena arena{};
    ENGINE_LOG(M_NONFATAL, "TUN/TAP reader stopped: %s (code=%u)", win32_error_text(error, &arena),
               static_cast<unsigned>(error));
    arena_free(&arena);
  }
  return error;
}
