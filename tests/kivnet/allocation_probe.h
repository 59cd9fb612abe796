// Measures what a piece of code asks operator new for, so that a test can
// show that a damaged record is refused before room is made for it.
#pragma once

#include <cstddef>
#include <functional>

namespace kivtest {

// The bytes this thread requested from operator new while `run` ran.
size_t bytesAllocatedBy(const std::function<void()>& run);

}  // namespace kivtest
