/*
 * Builds and tears down the device record that packets are read from and written to, and signals
 * its users to stop. init first releases what an earlier connection left, then makes the
 * environment list and the frame, because the device record needs both. A stop travels through the
 * shared stop flag and the record's two events, so that a reader asleep in a wait wakes and sees
 * it.
 */
#include "tunproxy/tun_operation.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "tunproxy/env_list.h"
#include "tunproxy/log.h"
#include "tunproxy/win_sys_path.h"
#include "tunproxy/tun.h"

namespace {

constexpr char SYSTEM_ROOT[] = "SystemRoot";
constexpr DWORD SYSTEM_ROOT_SIZE = 256;
constexpr uint32_t DNS_SERVER = 0x08080808;  // 8.8.8.8

tuntap_options engine_options() {
  tuntap_options o{};
  o.defined = true;
  o.address_method = 3;
  o.lease_time = TUN_LEASE_SECONDS;
  o.dhcp_options = true;
  o.dns[0] = DNS_SERVER;
  o.dns_count = 1;
  return o;
}

// The Windows directory for the net shell and the child processes' environment.
void take_system_root(env_list* es) {
  char value[SYSTEM_ROOT_SIZE];
  const DWORD length = GetEnvironmentVariableA(SYSTEM_ROOT, value, SYSTEM_ROOT_SIZE);
  if (length == 0) {
    ENGINE_LOG(M_ERR, "Cannot find environmental variable %s", SYSTEM_ROOT);
    set_win_sys_path(nullptr);
    return;
  }
  // On success the length leaves out the terminator, so 255 characters still fit; a 256-character
  // value reports 257, the size it needs.
  if (length >= SYSTEM_ROOT_SIZE) {
    ENGINE_LOG(M_FATAL, "String overflow attempting to read environmental variable %s", SYSTEM_ROOT);
    set_win_sys_path(nullptr);
    return;
  }
  set_win_sys_path(value);
  env_list_set(es, SYSTEM_ROOT, value);
}

}  // namespace

// Must not be called by a thread that holds the writer or flusher lock, since it would wait for
// itself. Clearing leaves requested_ as it was.
TunStopFlag& TunStopFlag::operator=(bool stop) {
  if (stop) {
    requested_.store(true, std::memory_order_release);
    // A write or flush that passed its test of the flag finishes before the flag counts as set.
    std::lock_guard<std::mutex> writers(writers_);
    std::unique_lock<std::shared_mutex> flushers(flushers_);
    stop_.store(true, std::memory_order_release);
  } else {
    stop_.store(false, std::memory_order_release);
  }
  return *this;
}

// Keeps a stop that was requested before the reader got going.
void TunStopFlag::readerStarted() {
  if (!requested_.load(std::memory_order_acquire)) {
    stop_.store(false, std::memory_order_release);
  }
}

std::shared_ptr<TunOperation>& TunOperation::getInstance() {
  static std::shared_ptr<TunOperation> instance = std::make_shared<TunOperation>(InstanceKey());
  return instance;
}

bool TunOperation::init(const TunSettings& settings) {
  releaseConnection();
  envList_ = new_env_list(nullptr);
  take_system_root(envList_);
  set_check_status_levels(TUN_CHECK_STATUS_INFO, TUN_CHECK_STATUS_VERBOSE);

  auto* frame = static_cast<tun_frame*>(calloc(1, sizeof(tun_frame)));
  if (frame == nullptr) out_of_memory();
  frame->link_mtu = settings.tunMtu;
  frame->buffer_size = TUN_FRAME_BUFFER_SIZE;
  tun_frame_finalize(frame, settings.tunMtu);
  frame_ = frame;

  tuntap_t* tt = tuntap_create(devName_, settings.localIp, settings.remoteIp, envList_);
  tt->ipv6 = false;
  tt->adapter_netmask = 0xFFFFFFFF;
  tt->options = engine_options();
  overlapped_io_init(&tt->reads, frame, false);
  overlapped_io_init(&tt->writes, frame, true);
  // These are the handles the overlapped operations wait on, so they exist only after
  // overlapped_io_init.
  tt->events[0] = tt->reads.overlapped.hEvent;
  tt->events[1] = tt->writes.overlapped.hEvent;
  tt->adapter_index = ADAPTER_INDEX_UNKNOWN;
  tt_ = tt;
  // stopForError records an error only over zero, so a leftover value would hide this connection's
  // first one.
  readerError_ = 0;
  stopThread_.beginConnection();
  return false;
}

void TunOperation::releaseConnection() {
  if (tt_ != nullptr) {
    close_tun(tt_);
    tt_ = nullptr;
  }
  if (envList_ != nullptr) {
    free_env_list(envList_);
    envList_ = nullptr;
  }
  std::free(frame_);
  frame_ = nullptr;
}

bool TunOperation::signalStop() {
  // Set before the events: a woken reader tests the flag at once and would otherwise carry on.
  stopThread_ = true;
  if (tuntap_t* tt = tt_) {
    SetEvent(tt->events[0]);
    SetEvent(tt->events[1]);
  }
  return true;
}
