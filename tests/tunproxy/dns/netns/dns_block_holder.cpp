// A process that blocks DNS outside the tunnel and keeps the block until it is killed.
//   dns_block_holder INTERFACE_INDEX TUNNEL_ADDRESS (host order, in decimal)
// Says "blocked" once the block is in place, "failed" otherwise.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tunproxy/dns_block.h"
#include "tunproxy/log.h"

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  set_debug_level(15);
  const bool blocked = wfp_init() && wfp_block_dns(static_cast<uint32_t>(strtoul(argv[1], nullptr, 10)),
                                                 static_cast<uint32_t>(strtoul(argv[2], nullptr, 10)));
  puts(blocked ? "blocked" : "failed");
  fflush(stdout);
  if (!blocked) return 1;
  for (;;) pause();
}
