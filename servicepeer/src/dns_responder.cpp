/*
 * Answers DNS queries over UDP from one background thread. The constructor parses both addresses,
 * binds the socket and starts serve(), which waits on the socket and an eventfd together and
 * passes each datagram to dnsReply(). The destructor writes to the eventfd to end that loop, then
 * joins the thread.
 */
#include "dns_responder.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace servicepeer {

namespace {

constexpr size_t kHeader = 12;

void putU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

uint16_t u16At(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]));
}

}  // namespace

std::string dnsReply(const std::string& query, uint32_t answerAddress) {
  if (query.size() < kHeader) return std::string();
  const uint16_t flags = u16At(query, 2);
  if ((flags & 0x8000) != 0 || u16At(query, 4) != 1) return std::string();  // a reply, or not one question
  // The question's name: labels up to the zero label, no compression in a query.
  size_t at = kHeader;
  while (at < query.size() && query[at] != 0) {
    const size_t label = static_cast<uint8_t>(query[at]);
    // A compression pointer has its top two bits set, so it also exceeds 63 and is refused here.
    if (label > 63) return std::string();
    at += label + 1;
  }
  // The zero label, type and class take 1 + 2 + 2 bytes. This also catches a label that ran past
  // the end. A single 3-byte label puts the zero label at 12 + 4 = 16 and questionEnd at 21.
  if (at + 5 > query.size()) return std::string();
  const size_t questionEnd = at + 5;
  const uint16_t type = u16At(query, at + 1);
  // Type 1 and class 1 are an IPv4 address on the Internet; other questions get a reply with zero
  // answer records.
  const bool answer = type == 1 && u16At(query, at + 3) == 1;

  std::string reply;
  reply.append(query, 0, 2);                             // id
  putU16(reply, static_cast<uint16_t>(0x8180 | (flags & 0x0100)));  // response, recursion as asked
  putU16(reply, 1);
  putU16(reply, answer ? 1 : 0);
  putU16(reply, 0);
  putU16(reply, 0);
  // Only the question is copied; records after it in the query are left out, matching the two zero
  // counts above.
  reply.append(query, kHeader, questionEnd - kHeader);
  if (answer) {
    // A compression pointer: 0xC000 plus offset 12, where the question starts right after the
    // header.
    putU16(reply, 0xC00C);  // the question's name
    putU16(reply, 1);
    putU16(reply, 1);
    putU16(reply, 0);
    putU16(reply, 60);
    putU16(reply, 4);
    // The address is already in network order, so its bytes go out as they lie in memory.
    reply.append(reinterpret_cast<const char*>(&answerAddress), 4);
  }
  return reply;
}

DnsResponder::DnsResponder(const std::string& address, const std::string& answer) : address_(address) {
  in_addr answerAddress{};
  if (inet_pton(AF_INET, answer.c_str(), &answerAddress) != 1) throw std::invalid_argument("bad answer " + answer);
  answer_ = answerAddress.s_addr;
  sockaddr_in bindAddress{};
  bindAddress.sin_family = AF_INET;
  bindAddress.sin_port = htons(53);
  if (inet_pton(AF_INET, address.c_str(), &bindAddress.sin_addr) != 1)
    throw std::invalid_argument("bad DNS address " + address);
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "DNS socket");
  if (bind(fd_, reinterpret_cast<sockaddr*>(&bindAddress), sizeof bindAddress) != 0) {
    // Saved first because close() may change errno. The descriptor is closed by hand, since no
    // destructor runs when a constructor throws.
    const int error = errno;
    close(fd_);
    throw std::system_error(error, std::generic_category(), "bind " + address + ":53");
  }
  wake_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { serve(); });
}

DnsResponder::~DnsResponder() {
  const uint64_t one = 1;
  while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  // The join must precede the closes, or serve() could still be using the descriptors.
  thread_.join();
  close(wake_);
  close(fd_);
}

void DnsResponder::serve() {
  char buffer[1500];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the socket, so queued queries cannot delay shutdown.
    if (fds[1].revents != 0) return;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0) continue;
    ++queries_;
    const std::string reply = dnsReply(std::string(buffer, static_cast<size_t>(n)), answer_);
    if (!reply.empty())
      sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
}

}  // namespace servicepeer
