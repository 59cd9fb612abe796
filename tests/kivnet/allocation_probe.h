// Watches what a piece of code asks of operator new and gives back to
// operator delete: a test can show that a damaged record is refused before
// room is made for it, and that a secret is wiped before its memory goes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kivtest {

// The bytes this thread requested from operator new while `run` ran.
size_t bytesAllocatedBy(const std::function<void()>& run);

// The blocks this thread gave back to operator delete while `run` ran that
// still held `secret` (kept alive by the caller) somewhere in them.
size_t freedBlocksHolding(const std::string& secret, const std::function<void()>& run);

}  // namespace kivtest
