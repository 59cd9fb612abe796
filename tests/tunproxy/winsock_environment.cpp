// The application starts WinSock before the engine parses any address; the
// test binaries do the same.
#include <winsock2.h>

#include <gtest/gtest.h>

namespace {

class WinsockEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new WinsockEnvironment);

}  // namespace
