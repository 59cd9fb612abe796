// A resolver for the tunnel tests: answers every A query with one fixed address, and every
// other query with no answer. It stands for a DNS server somewhere on the service's side.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace servicepeer {

class DnsResponder {
 public:
  // Binds ADDRESS:53 (UDP). Throws std::system_error when it cannot.
  DnsResponder(const std::string& address, const std::string& answer);
  ~DnsResponder();
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  uint64_t queries() const { return queries_.load(); }
  const std::string& address() const { return address_; }

 private:
  void serve();

  std::string address_;
  uint32_t answer_ = 0;  // network order
  int fd_ = -1;
  int wake_ = -1;
  std::atomic<uint64_t> queries_{0};
  std::thread thread_;
};

// The reply to one query, or empty for bytes that are not a query.
std::string dnsReply(const std::string& query, uint32_t answerAddress);

}  // namespace servicepeer
