// Kinds of virtual device the engine knows.
#pragma once

constexpr int DEV_TYPE_UNDEF = 0;
constexpr int DEV_TYPE_NULL = 1;
constexpr int DEV_TYPE_TUN = 2;
constexpr int DEV_TYPE_TAP = 3;
