// The tunnel access login call "qauth": its request, as the access client
// serialises it. A free function of no state but the process-wide login
// counter, which any thread may take from.
#pragma once

#include <cstdint>
#include <string>

// The serialised DevUserLoginRequest of `uid` and `token`, numbered with the
// next value of the process's login counter (it starts at the wall clock in
// milliseconds when the first request is built).
std::string buildLoginRequest(int64_t uid, const std::string& token);
