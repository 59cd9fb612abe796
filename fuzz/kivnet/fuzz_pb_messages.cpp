// Parsing of the messages the client reads from the service: the RPC
// envelope (both directions), the tunnel access login reply and the
// allocation reply.
//
// Input: byte 0 % 4 chooses the message type, the rest is its wire bytes.
// A checked parse succeeds exactly when the partial one does and the required
// fields are there; whatever parses is written again, and the written bytes
// parse to a message that writes the same bytes.
#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "allot.pb.h"
#include "fuzz_check.h"
#include "message_bytes.h"
#include "rpcproxy.pb.h"
#include "udplogin.pb.h"

namespace {

// The runtime logs every refused parse; millions of those lines would bury
// the fuzzer's own output.
void quietLog(google::protobuf::LogLevel, const char*, int, const std::string&) {}
[[maybe_unused]] const bool kQuiet = (google::protobuf::SetLogHandler(quietLog), true);

template <typename Message>
bool checkParse(const void* data, size_t size) {
  Message partial;
  bool parsed = partial.ParsePartialFromArray(data, int(size));
  Message checked;
  bool complete = checked.ParseFromArray(data, int(size));
  FUZZ_CHECK(complete == (parsed && partial.IsInitialized()));
  if (!parsed) return false;

  std::string once = serializeMessage(partial);
  FUZZ_CHECK(once.size() == partial.ByteSizeLong());
  Message again;
  FUZZ_CHECK(again.ParsePartialFromString(once));
  FUZZ_CHECK(again.IsInitialized() == partial.IsInitialized());
  FUZZ_CHECK(serializeMessage(again) == once);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  const uint8_t* bytes = input + 1;
  size_t length = size - 1;
  switch (input[0] % 4) {
    case 0: {
      if (!checkParse<com::kiv::rpcproxy::proto::RpcProxyResponse>(bytes, length)) break;
      // A successful call's data is the method's reply, here the allocation's.
      com::kiv::rpcproxy::proto::RpcProxyResponse response;
      response.ParsePartialFromArray(bytes, int(length));
      if (response.has_data())
        checkParse<app::AllotResponse>(response.data().data(), response.data().size());
      break;
    }
    case 1: checkParse<com::kiv::rpcproxy::proto::RpcProxyRequest>(bytes, length); break;
    case 2: checkParse<com::kiv::im::proto::DevUserLoginResponse>(bytes, length); break;
    case 3: checkParse<app::AllotResponse>(bytes, length); break;
  }
  return 0;
}
