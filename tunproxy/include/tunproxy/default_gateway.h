// The default gateway as it is before the tunnel takes over the routes.
#pragma once

#include "tunproxy/route.h"

void capture_default_gateway(route_gateway_info* rgi);
