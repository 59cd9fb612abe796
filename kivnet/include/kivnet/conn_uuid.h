// The 32-character texts a session names itself with: its key in the resend
// manager, its connection tags, and the session key it seals with.
// Thread: any; no state, no lock.
#pragma once

#include <string>

namespace kiv {
namespace udpcomm {

// A fresh GUID in hexadecimal, 32 characters; unpredictable even when the
// system's GUID source fails, since it may become a key.
std::string makeConnUuid();

}  // namespace udpcomm
}  // namespace kiv
