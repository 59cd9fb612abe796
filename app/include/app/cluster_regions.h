// The cluster list as the service sends it, turned into what the connect button needs: one
// server URL per address and the clusters in the service's order.
#pragma once

#include <string>

#include "allot.pb.h"
#include "app/app_context.h"

// "udp://ip:udpport" when the address names a UDP port, else "tcp://ip:tcpport" when it names a
// TCP port, else "udp://ip:443".
std::string serverUrlOf(const app::AllotedAddress& address);

// The stored region with the reply's clusters in place of its list and URLs. The choice stays
// when the new list holds it or when the reply lists nothing; an empty choice becomes the first
// cluster. Clusters the reply no longer lists keep their details.
ClusterRegion mergeClusterRegions(const ClusterRegion& stored, const app::GetClusterRegionsResponse& reply,
                                  const AppContext& names);

// The number of clusters in the reply, over all its regions.
int clusterCountOf(const app::GetClusterRegionsResponse& reply);
