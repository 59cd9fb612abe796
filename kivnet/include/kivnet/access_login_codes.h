// Results of the tunnel access login (the `ret` of its reply) that have a meaning of their own
// to both ends: the service refuses with them and the main window explains them to the user.
// Any other value that is not 0 is a refusal without explanation.
#pragma once

#include <cstdint>

namespace kiv {

constexpr int32_t kAccessLoginInvalidAccount = 208;  // the user account is not valid
constexpr int32_t kAccessLoginAccountExpired = 210;  // the user account has expired

}  // namespace kiv
