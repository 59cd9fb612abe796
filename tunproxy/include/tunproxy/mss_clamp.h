// Rewrites the MSS option of IPv4 TCP SYN packets that cross the device.
#pragma once

#include "tunproxy/buffer.h"

// Works in place on the buffer's content; anything but a complete,
// unfragmented IPv4 TCP SYN with an MSS above the limit is left untouched.
void clamp_tcp_mss(buffer* buf, int limit);
