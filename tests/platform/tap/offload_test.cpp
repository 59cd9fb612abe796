// The adapter's offloads against the kernel's own segmentation. A large TCP segment is written
// into one TUN device and forwarded by the kernel out of another: read without offloads, the
// kernel cuts it into frames itself; those frames are what our splitter must make of the same
// segment, byte for byte, and what the adapter's reads deliver with offloads on. Joining frames
// for a write and splitting the result gives back the frames.
#include <windows.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "adapter_guid.h"
#include "frame_coalescer.h"
#include "inet_checksum.h"
#include "installed_adapter.h"
#include "link_ready.h"
#include "netns_scope.h"
#include "segment_splitter.h"
#include "tap_model.h"

namespace {

using netns::must;
using netns::wait_until_up;
using tap_offload::device_write;
using tap_offload::frame_view;
using tap_offload::virtio_header;
using Frame = std::vector<uint8_t>;

constexpr DWORD kMediaStatus = 0x220018;
constexpr uint8_t kAck = 0x10, kPsh = 0x08, kFin = 0x01, kCwr = 0x80, kEce = 0x40, kSyn = 0x02;

struct segment_case {
  const char* name;
  size_t payload;
  uint16_t mss;
  uint8_t flags;
  bool timestamps;
};

// A TCP segment from 10.1.0.2:40000 to 10.2.0.2:5001 with `payload` bytes, as a stack hands it
// to a device with segmentation offload: the TCP checksum holds the pseudo-header's sum only.
Frame large_segment(const segment_case& c, uint8_t ttl, uint32_t seed) {
  const size_t tcp = c.timestamps ? 32 : 20;
  Frame p(20 + tcp + c.payload);
  p[0] = 0x45;
  tap_offload::store16(&p[2], static_cast<uint16_t>(p.size()));
  tap_offload::store16(&p[4], 0xFFFE);  // the ids wrap inside the segment
  p[6] = 0x40;                          // DF
  p[8] = ttl;
  p[9] = 6;
  const uint32_t source = inet_addr("10.1.0.2"), destination = inet_addr("10.2.0.2");
  memcpy(&p[12], &source, 4);
  memcpy(&p[16], &destination, 4);
  tap_offload::store16(&p[10], tap_offload::checksum_finish(tap_offload::checksum_add(0, p.data(), 20)));
  uint8_t* t = &p[20];
  tap_offload::store16(t, 40000);
  tap_offload::store16(t + 2, 5001);
  tap_offload::store32(t + 4, 0xFFFFF000u + seed);  // the sequence wraps too
  tap_offload::store32(t + 8, 0x01020304);
  t[12] = static_cast<uint8_t>((tcp / 4) << 4);
  t[13] = c.flags;
  tap_offload::store16(t + 14, 502);
  if (c.timestamps) {
    const uint8_t options[12] = {1, 1, 8, 10, 0, 0, 0x12, 0x34, 0, 0, 0x56, 0x78};
    memcpy(t + 20, options, sizeof(options));
  }
  std::mt19937 random(seed);
  for (size_t i = 20 + tcp; i < p.size(); ++i) p[i] = static_cast<uint8_t>(random());
  tap_offload::store16(t + 16, tap_offload::checksum_fold(tap_offload::pseudo_header_sum(
                                   p.data(), 6, static_cast<uint32_t>(p.size() - 20))));
  return p;
}

virtio_header gso_header(const segment_case& c) {
  virtio_header h{};
  h.flags = tap_offload::kNeedsChecksum;
  h.gso_type = static_cast<uint8_t>(tap_offload::kGsoTcpV4 | ((c.flags & kCwr) ? tap_offload::kGsoEcn : 0));
  h.header_length = static_cast<uint16_t>(c.timestamps ? 52 : 40);
  h.gso_size = c.mss;
  h.checksum_start = 20;
  h.checksum_offset = 16;
  return h;
}

int attach(const char* name, bool offloads) {
  const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq request{};
  snprintf(request.ifr_name, IFNAMSIZ, "%s", name);
  request.ifr_flags = IFF_TUN | IFF_NO_PI | (offloads ? IFF_VNET_HDR : 0);
  // The device keeps the offloads of an earlier descriptor unless they are set again.
  if (ioctl(fd, TUNSETIFF, &request) < 0 ||
      ioctl(fd, TUNSETOFFLOAD, offloads ? TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO_ECN : 0) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool is_flow_frame(const Frame& f) { return f.size() >= 40 && f[0] == 0x45 && f[9] == 6 && f[19] == 2; }

// TCP frames of the flow that come out of fd within a second, until `wanted` have come.
std::vector<Frame> read_frames(int fd, size_t wanted) {
  std::vector<Frame> frames;
  uint8_t buffer[70000];
  while (frames.size() < wanted) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) continue;
    Frame f(buffer, buffer + n);
    if (is_flow_frame(f)) frames.push_back(f);
  }
  return frames;
}

std::vector<Frame> split(const virtio_header& header, Frame packet) {
  tap_offload::SegmentSplitter splitter;
  splitter.load(header, packet.data(), packet.size());
  std::vector<Frame> frames;
  uint8_t out[65535];
  while (!splitter.empty()) {
    const size_t n = splitter.take(out, sizeof(out));
    frames.emplace_back(out, out + n);
  }
  return frames;
}

// Splits what the coalescer would write, as the kernel would take it.
std::vector<Frame> split_writes(const std::vector<device_write>& writes) {
  std::vector<Frame> frames;
  for (const device_write& w : writes) {
    Frame packet(w.head.data, w.head.data + w.head.length);
    for (const frame_view& p : w.payloads) packet.insert(packet.end(), p.data, p.data + p.length);
    for (Frame& f : split(w.header, packet)) frames.push_back(std::move(f));
  }
  return frames;
}

std::vector<frame_view> views(const std::vector<Frame>& frames) {
  std::vector<frame_view> v;
  for (const Frame& f : frames) v.push_back({f.data(), f.size()});
  return v;
}

const segment_case kSegments[] = {
    {"ShortLastSegmentWithPush", 10 * 1310 + 333, 1310, kAck | kPsh, true},
    {"ExactMultipleWithFin", 8 * 1000, 1000, kAck | kPsh | kFin, false},
    {"EcnCongestionWindowReducedOnTheFirstOnly", 5 * 1300 + 1, 1300, kAck | kCwr | kEce, true},
    {"OneSegmentOnly", 900, 1310, kAck, true},
    {"LargestSegment", 65535 - 52, 1448, kAck | kPsh, true},
};

class OffloadTest : public netns::NetnsTest {
 protected:
  void SetUp() override {
    NetnsTest::SetUp();
    if (IsSkipped()) return;
    if (access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "this machine has no /dev/net/tun";
    tap_model::reset();
    ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunIn"));
    ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunOut"));
    ASSERT_NO_FATAL_FAILURE(must("sysctl -qw net.ipv4.ip_forward=1 net.ipv4.conf.all.rp_filter=0 "
                                 "net.ipv4.conf.default.rp_filter=0"));
    ASSERT_NO_FATAL_FAILURE(must("ip addr add 10.1.0.1/24 dev tunIn && ip link set tunIn up && "
                                 "ip addr add 10.2.0.1/24 dev tunOut && ip link set tunOut up"));
    in_ = attach("tunIn", true);
    if (in_ < 0) GTEST_SKIP() << "this kernel's TUN devices have no offloads";
    wait_until_up("tunIn");
  }

  void TearDown() override {
    if (in_ >= 0) close(in_);
    tap_model::reset();
    NetnsTest::TearDown();
  }

  void inject(const segment_case& c, const Frame& segment) {
    const virtio_header h = gso_header(c);
    Frame packet(sizeof(h));
    memcpy(packet.data(), &h, sizeof(h));
    packet.insert(packet.end(), segment.begin(), segment.end());
    ASSERT_EQ(write(in_, packet.data(), packet.size()), static_cast<ssize_t>(packet.size())) << strerror(errno);
  }

  size_t count(const segment_case& c) const { return c.payload == 0 ? 1 : (c.payload + c.mss - 1) / c.mss; }

  // The kernel's frames of a segment, forwarded out of tunOut without offloads.
  std::vector<Frame> kernel_frames(const segment_case& c, const Frame& segment) {
    const int out = attach("tunOut", false);
    EXPECT_GE(out, 0);
    wait_until_up("tunOut");
    inject(c, segment);
    std::vector<Frame> frames = read_frames(out, count(c));
    close(out);
    return frames;
  }

  // What the adapter's reads deliver of a segment forwarded out of its device.
  std::vector<Frame> adapter_frames(const segment_case& c, const Frame& segment) {
    char guid[ADAPTER_GUID_TEXT_SIZE];
    adapter_guid_text("tunOut", guid);
    HANDLE device = CreateFileA((std::string("\\\\.\\Global\\") + guid + ".tap").c_str(), GENERIC_READ | GENERIC_WRITE,
                                0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM | FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_NE(device, INVALID_HANDLE_VALUE);
    if (device == INVALID_HANDLE_VALUE) return {};
    const uint32_t connected = 1;
    DWORD n = 0;
    EXPECT_TRUE(DeviceIoControl(device, kMediaStatus, const_cast<uint32_t*>(&connected), 4, nullptr, 0, &n, nullptr));
    wait_until_up("tunOut");
    must("ip route replace 10.2.0.0/24 dev tunOut");
    inject(c, segment);
    std::vector<Frame> delivered;
    static uint8_t buffer[65535];
    OVERLAPPED ov{};
    ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    while (delivered.size() < count(c)) {
      if (!ReadFile(device, buffer, sizeof(buffer), &n, &ov)) {
        if (GetLastError() != ERROR_IO_PENDING || WaitForSingleObject(ov.hEvent, 2000) != WAIT_OBJECT_0 ||
            !GetOverlappedResult(device, &ov, &n, FALSE)) {
          break;
        }
      }
      Frame f(buffer, buffer + n);
      if (is_flow_frame(f)) delivered.push_back(f);
    }
    CloseHandle(ov.hEvent);
    CloseHandle(device);
    return delivered;
  }

  int in_ = -1;
};

class SplitterTest : public OffloadTest, public ::testing::WithParamInterface<segment_case> {};

TEST_P(SplitterTest, FramesAreTheKernelsOwnSegmentsByteForByte) {
  const segment_case& c = GetParam();
  const Frame segment = large_segment(c, 64, 7);
  const std::vector<Frame> kernel = kernel_frames(c, segment);
  ASSERT_EQ(kernel.size(), count(c)) << "the kernel's segmentation of the segment";

  // What the forwarding kernel hands a device with offloads: the same segment, one hop older.
  Frame forwarded = segment;
  forwarded[8] = 63;
  tap_offload::store16(&forwarded[10], 0);
  tap_offload::store16(&forwarded[10], tap_offload::checksum_finish(tap_offload::checksum_add(0, forwarded.data(), 20)));
  const std::vector<Frame> ours = split(gso_header(c), forwarded);
  ASSERT_EQ(ours.size(), kernel.size());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], kernel[i]) << "frame " << i;

  // Joining the kernel's frames for a write, and splitting that, gives them back.
  tap_offload::FrameCoalescer coalescer;
  std::vector<device_write> writes;
  coalescer.coalesce(views(kernel), &writes);
  // A frame with CWR set is not joined (the receive offload does not either): it goes alone.
  EXPECT_EQ(writes.size(), (c.flags & kCwr) != 0 && kernel.size() > 1 ? 2u : 1u);
  EXPECT_EQ(split_writes(writes), kernel);
}

// The adapter delivers the kernel's frames, with offloads (then it cuts them itself) and with
// them refused (the kernel cuts them).
TEST_P(SplitterTest, AdapterReadsDeliverTheKernelsFrames) {
  const segment_case& c = GetParam();
  const Frame segment = large_segment(c, 64, 11);
  const std::vector<Frame> kernel = kernel_frames(c, segment);
  ASSERT_EQ(kernel.size(), count(c));
  for (bool offloads : {true, false}) {
    SCOPED_TRACE(offloads ? "with offloads" : "without offloads");
    tap_model::allow_offloads(offloads);
    EXPECT_EQ(adapter_frames(c, segment), kernel);
  }
}

INSTANTIATE_TEST_SUITE_P(Segments, SplitterTest, ::testing::ValuesIn(kSegments),
                         [](const auto& info) { return std::string(info.param.name); });



// Frames of several flows, and frames that must not be joined: each flow's frames come back in
// their order, and only what the kernel's receive offload would join is joined.
// The sum word by word, as the definition reads: 16-bit big-endian words, an odd last byte
// padded with zero.
uint16_t reference_checksum(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint64_t>(p[i] << 8 | p[i + 1]);
  if (n % 2 == 1) sum += static_cast<uint64_t>(p[n - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

// Every length around the block sizes the sum works in, at every alignment, whole and in two
// pieces, and bytes that carry on every add.
TEST(InetChecksumTest, SumsAreTheWordByWordSum) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(65536 + 8);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  const std::vector<uint8_t> ones(65535, 0xFF);
  for (size_t length : {0, 1, 2, 3, 19, 20, 31, 32, 33, 63, 64, 65, 95, 96, 100, 1338, 1500, 9001, 65535}) {
    for (size_t offset = 0; offset < 4; ++offset) {
      const uint8_t* p = bytes.data() + offset;
      const uint16_t expected = reference_checksum(p, length);
      EXPECT_EQ(tap_offload::checksum_fold(tap_offload::checksum_add(0, p, length)), expected)
          << "length " << length << " offset " << offset;
      const size_t half = length / 2 & ~size_t(1);  // a piece before the last is of even length
      EXPECT_EQ(tap_offload::checksum_fold(
                    tap_offload::checksum_add(tap_offload::checksum_add(0, p, half), p + half, length - half)),
                expected)
          << "length " << length << " offset " << offset << " in two pieces";
    }
    EXPECT_EQ(tap_offload::checksum_fold(tap_offload::checksum_add(0, ones.data(), length)),
              reference_checksum(ones.data(), length))
        << "length " << length << " of 0xFF";
  }
}

TEST(FrameCoalescerTest, JoinsOnlyConsecutiveSegmentsOfOneFlow) {
  // Frames as the kernel cuts a segment, here by the splitter (checked against the kernel above).
  auto frames_of = [](segment_case c, uint32_t seed, uint16_t source_port) {
    Frame s = large_segment(c, 64, seed);
    tap_offload::store16(&s[20], source_port);
    tap_offload::store16(&s[36], tap_offload::checksum_fold(tap_offload::pseudo_header_sum(
                                     s.data(), 6, static_cast<uint32_t>(s.size() - 20))));
    return split(gso_header(c), s);
  };
  const std::vector<Frame> a = frames_of({"", 4 * 1000 + 10, 1000, kAck | kPsh, true}, 1, 40000);
  const std::vector<Frame> b = frames_of({"", 3 * 1000, 1000, kAck, false}, 2, 40001);
  ASSERT_EQ(a.size(), 5u);
  ASSERT_EQ(b.size(), 3u);
  // A changed header byte, with both checksums made right again.
  auto with = [](Frame f, size_t at, uint8_t value) {
    f[at] = value;
    tap_offload::store16(&f[10], 0);
    tap_offload::store16(&f[10], tap_offload::checksum_finish(tap_offload::checksum_add(0, f.data(), 20)));
    tap_offload::store16(&f[36], 0);
    tap_offload::store16(&f[36], tap_offload::checksum_finish(tap_offload::checksum_add(
                                     tap_offload::pseudo_header_sum(f.data(), 6, static_cast<uint32_t>(f.size() - 20)),
                                     f.data() + 20, f.size() - 20)));
    return f;
  };
  Frame bad_checksum = a[1];
  bad_checksum[60] ^= 0xFF;
  Frame udp = a[0];
  udp[9] = 17;

  struct join_case {
    const char* name;
    std::vector<Frame> frames;
    size_t writes;
  };
  const join_case cases[] = {
      {"one flow in order", a, 1},
      {"two flows interleaved", {a[0], b[0], a[1], b[1], a[2], b[2]}, 2},
      {"a gap in the sequence", {a[0], a[2], a[3]}, 2},
      {"push ends the write", {with(a[0], 33, kAck | kPsh), a[1], a[2]}, 2},
      {"a wrong checksum goes alone", {a[0], bad_checksum, a[2]}, 3},
      {"another time to live", {a[0], with(a[1], 8, 63), a[2]}, 3},
      {"a SYN is never joined", {with(a[0], 33, kSyn), a[1]}, 2},
      {"not TCP", {udp, a[1]}, 2},
      {"short segment ends the write", {a[4], a[0]}, 2},
      // Reserved bits and AE share byte 32 with the header length: a join would lose them.
      {"another flag word", {a[0], with(a[1], 32, static_cast<uint8_t>(a[1][32] | 0x01)), a[2]}, 3},
      // The flow's open write is closed before the frame that cannot join it goes out.
      {"an unjoinable frame of the flow keeps its place", {a[0], udp, a[1], a[2]}, 3},
  };
  tap_offload::FrameCoalescer coalescer;
  for (const join_case& c : cases) {
    std::vector<device_write> writes;
    coalescer.coalesce(views(c.frames), &writes);
    EXPECT_EQ(writes.size(), c.writes) << c.name;
    size_t frames = 0;
    for (const device_write& w : writes) frames += w.frames;
    EXPECT_EQ(frames, c.frames.size()) << c.name;
    // Every frame comes back once, and each flow's frames in their order.
    const std::vector<Frame> back = split_writes(writes);
    for (uint16_t port : {40000, 40001}) {
      std::vector<Frame> sent, got;
      for (const Frame& f : c.frames) if (tap_offload::load16(&f[20]) == port) sent.push_back(f);
      for (const Frame& f : back) if (tap_offload::load16(&f[20]) == port) got.push_back(f);
      EXPECT_EQ(got, sent) << c.name << ", port " << port;
    }
  }
}

// A segment longer than an IPv4 packet (a raised GSO limit) splits into frames that each fit
// one; a segment whose frames could not be IPv4 packets is refused, not split.
TEST(SegmentSplitterTest, FramesNeverExceedAnIpv4Packet) {
  struct over_long_case {
    const char* name;
    segment_case segment;
    size_t frames;  // 0: refused
  };
  const over_long_case cases[] = {
      {"70000 bytes in frames of 1448", {"", 70000, 1448, kAck, true}, (70000 + 1447) / 1448},
      {"frames of 65483 bytes and the headers", {"", 70000, 65535 - 52, kAck, true}, 2},
      {"frames one byte too large", {"", 70000, 65535 - 51, kAck, true}, 0},
      {"frames of 65535 bytes of data", {"", 140000, 65535, kAck, false}, 0},
  };
  for (const over_long_case& c : cases) {
    Frame segment = large_segment(c.segment, 64, 3);
    tap_offload::SegmentSplitter splitter;
    EXPECT_EQ(splitter.load(gso_header(c.segment), segment.data(), segment.size()), c.frames != 0) << c.name;
    EXPECT_EQ(splitter.remaining(), c.frames) << c.name;
    uint8_t out[65535];
    size_t payload = 0;
    while (!splitter.empty()) {
      const size_t n = splitter.take(out, sizeof(out));
      EXPECT_EQ(tap_offload::load16(out + 2), n) << c.name;
      payload += n - 52 + (c.segment.timestamps ? 0 : 12);
    }
    if (c.frames != 0) EXPECT_EQ(payload, c.segment.payload) << c.name;
  }
}

// Frames the product writes in a burst reach the stack as the frames they were, whether the
// adapter joined them or not; with offloads refused the adapter works frame by frame.
class AdapterWriteTest : public OffloadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AdapterWriteTest, BurstOfWritesLeavesTheStackAsTheSameFrames) {
  tap_model::allow_offloads(GetParam());
  const segment_case c{"", 12 * 1310 + 7, 1310, kAck | kPsh, true};
  std::vector<Frame> frames = split(gso_header(c), large_segment(c, 64, 5));
  // Written into tunOut by the adapter, forwarded by the kernel out of tunIn, read there
  // without offloads: the route back goes through tunIn.
  close(in_);
  in_ = attach("tunIn", false);
  ASSERT_GE(in_, 0);
  wait_until_up("tunIn");
  for (Frame& f : frames) {
    // From the tunOut side to the tunIn side.
    const uint32_t source = inet_addr("10.2.0.2"), destination = inet_addr("10.1.0.2");
    memcpy(&f[12], &source, 4);
    memcpy(&f[16], &destination, 4);
    tap_offload::store16(&f[10], 0);
    tap_offload::store16(&f[10], tap_offload::checksum_finish(tap_offload::checksum_add(0, f.data(), 20)));
    tap_offload::store16(&f[36], 0);
    tap_offload::store16(&f[36], tap_offload::checksum_finish(tap_offload::checksum_add(
                                     tap_offload::pseudo_header_sum(f.data(), 6, static_cast<uint32_t>(f.size() - 20)),
                                     f.data() + 20, f.size() - 20)));
  }
  char guid[ADAPTER_GUID_TEXT_SIZE];
  adapter_guid_text("tunOut", guid);
  HANDLE device = CreateFileA((std::string("\\\\.\\Global\\") + guid + ".tap").c_str(), GENERIC_READ | GENERIC_WRITE,
                              0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM | FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  const uint32_t connected = 1;
  DWORD n = 0;
  ASSERT_TRUE(DeviceIoControl(device, kMediaStatus, const_cast<uint32_t*>(&connected), 4, nullptr, 0, &n, nullptr));
  wait_until_up("tunOut");
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  for (const Frame& f : frames) {
    if (!WriteFile(device, f.data(), static_cast<DWORD>(f.size()), &n, &ov)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
      ASSERT_TRUE(GetOverlappedResult(device, &ov, &n, TRUE));
    }
  }
  std::vector<Frame> received;
  uint8_t buffer[70000];
  while (received.size() < frames.size()) {
    pollfd p{in_, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    const ssize_t got = read(in_, buffer, sizeof(buffer));
    if (got >= 40 && buffer[9] == 6) received.emplace_back(buffer, buffer + got);
  }
  CloseHandle(ov.hEvent);
  CloseHandle(device);
  ASSERT_EQ(received.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    // One hop later: the time to live one less and the header's checksum with it.
    Frame expected = frames[i];
    expected[8] = 63;
    tap_offload::store16(&expected[10], 0);
    tap_offload::store16(&expected[10], tap_offload::checksum_finish(tap_offload::checksum_add(0, expected.data(), 20)));
    EXPECT_EQ(received[i], expected) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Offloads, AdapterWriteTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "WithOffloads" : "WithoutOffloads"); });

}  // namespace
