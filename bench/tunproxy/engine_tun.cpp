#include "engine_tun.h"

#include <windows.h>
#include <process.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "adapter_mark.h"
#include "bench_net.h"
#include "tunproxy/env_list.h"
#include "tunproxy/ifconfig.h"
#include "tunproxy/log_step.h"
#include "tunproxy/tun.h"
#include "tunproxy/tun_operation.h"

namespace engine_tun {
namespace {

constexpr char LOCAL[] = "10.128.225.118";
constexpr char PEER[] = "10.128.225.117";
constexpr uint16_t PORT = 5000;
// The most datagrams the networking library's socket thread hands on as one batch.
constexpr int RECEIVE_BATCH = 32;

std::atomic<uint64_t> delivered{0};
HANDLE reader = nullptr;

// Counts packets, not the batches they come in.
void counting_sink(std::string*, size_t count) { delivered.fetch_add(count, std::memory_order_relaxed); }

}  // namespace

std::string set_up() {
  std::string output;
  // Installed as the program's adapter: with its mark.
  const std::string install = "ip tuntap add dev tun0 mode tun && ip link set dev tun0 alias " + adapter_mark("tun0") +
                              " && ip link set dev tun0 txqueuelen 10000";
  if (!bench_net::run(install, &output)) return output;
  setenv("SystemRoot", "C:\\Windows", 1);
  TunOperation* op = TunOperation::getInstance().get();
  op->init(TunSettings{1350, LOCAL, PEER});
  open_tun("tun", op->tt_);
  if (op->tt_->error_code != 0 || op->tt_->device_handle == INVALID_HANDLE_VALUE) {
    return "the engine could not open its adapter (code " + std::to_string(op->tt_->error_code) + ")";
  }
  if (op->tt_->driver_mtu != 0) set_frame_dynamic_mtu(op->frame_, op->tt_->driver_mtu);
  mem_arena arena{};
  do_ifconfig(op->tt_, guess_tap_adapter_name("tun", &arena), op->envList_);
  arena_free(&arena);
  reader = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, tunReadThreadProc, reinterpret_cast<void*>(&counting_sink), 0, nullptr));
  return reader != nullptr ? std::string() : "cannot start the reader thread";
}

double read_rate(double seconds) {
  bench_net::Producer producer(PEER, 9);
  return bench_net::per_second(seconds, delivered);
}

double write_rate(double seconds) {
  const int receiver = bench_net::bound_receiver(LOCAL, PORT);
  const std::string packet = bench_net::udp_packet(PEER, LOCAL, PORT, 64);
  std::atomic<bool> running{true};
  std::thread writer([&] {
    std::string error_text;
    TunOperation* op = TunOperation::getInstance().get();
    while (running.load(std::memory_order_relaxed)) {
      // As the application's socket thread calls it under load: the datagrams it found
      // waiting together, a full batch, as one step of the log.
      LogStep batch;
      for (int i = 0; i < RECEIVE_BATCH; ++i) op->writeTun(packet, &error_text);
    }
  });
  // Counted where the packets reach the stack: a write the device has not finished yet is
  // not a packet delivered, and one it dropped meanwhile never becomes one.
  const double rate = bench_net::delivered_per_second(seconds, "tun0");
  running = false;
  writer.join();
  close(receiver);
  return rate;
}

void tear_down() {
  TunOperation* op = TunOperation::getInstance().get();
  if (reader != nullptr) {
    op->stopThread_ = true;
    SetEvent(op->tt_->events[0]);
    SetEvent(op->tt_->events[1]);
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
    reader = nullptr;
  }
  op->releaseConnection();
  bench_net::run("ip link del tun0");
}

}  // namespace engine_tun
