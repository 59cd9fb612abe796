// Which packets read from the device are IPv4.
#pragma once

#include "tunproxy/buffer.h"
#include "tunproxy/dev_type.h"

// For a tap device the Ethernet header is removed from the buffer as well.
bool is_ipv4_packet(int dev_type, buffer* buf);
