// The device key and the description of the client that every request to the
// service carries.
#pragma once

#include <string>

namespace com {
namespace kiv {
namespace im {
namespace proto {
class ClientInfo;
}
}  // namespace im
}  // namespace kiv
}  // namespace com

namespace kiv {

// The process-wide device key. The application stores the device id once at
// start-up, before any session exists; afterwards it is only read.
std::string& deviceKeyHolder();

// Assigns every field the library sends (device id, versions, fixed codes);
// the others stay unset.
void fillClientInfo(com::kiv::im::proto::ClientInfo* info);

}  // namespace kiv
