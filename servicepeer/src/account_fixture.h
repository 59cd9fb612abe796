// Reading the account store's JSON fixture.
#pragma once

#include <string>

#include "servicepeer/account_store.h"

namespace servicepeer {

// Throws std::runtime_error "<origin>: <member path>: <problem>".
AccountStore::Content parseAccountFixture(const std::string& text, const std::string& origin);

}  // namespace servicepeer
