/*
 * Turns a reply that lists clusters by section into the ClusterRegion the client keeps. The merge
 * works on a copy of the stored region, flattens the sections into one list in reply order, and
 * gives each cluster its URLs, its details and a display name looked up through the context. Last
 * it settles which cluster is selected. Neither input is changed, so the result takes effect only
 * where the caller stores it.
 */
#include "app/cluster_regions.h"

#include "mainwnd_log.h"

namespace {

// The has_ checks are not consulted, so an absent field gets whatever its getter returns; the
// addresses are left for the merge to append.
ClusterInfo clusterInfoOf(const app::AllotedCluster& cluster) {
  ClusterInfo info;
  info.tunsockport = cluster.tunsockport();
  info.socks5port = cluster.socks5port();
  info.freeuse = cluster.freeuse();
  info.clusterid = cluster.clusterid();
  info.domain = cluster.domain();
  info.showname = cluster.showname();
  return info;
}

// Logs only the fields the reply has set, so that an absent port is not mistaken for a port of 0.
void logClusterDetails(const app::AllotedCluster& cluster) {
  if (cluster.has_tunsockport()) APP_LOG(kMainWndLogDetail, "[MainWnd]   - tunsockport: %d", cluster.tunsockport());
  if (cluster.has_socks5port()) APP_LOG(kMainWndLogDetail, "[MainWnd]   - socks5port: %d", cluster.socks5port());
  if (cluster.has_domain()) APP_LOG(kMainWndLogDetail, "[MainWnd]   - domain: %s", cluster.domain().c_str());
  if (cluster.has_freeuse()) APP_LOG(kMainWndLogDetail, "[MainWnd]   - freeuse: %d", cluster.freeuse() ? 1 : 0);
  if (cluster.has_clusterid()) APP_LOG(kMainWndLogDetail, "[MainWnd]   - clusterid: %d", cluster.clusterid());
  if (cluster.has_showname()) APP_LOG(kMainWndLogDetail, "[MainWnd]   - showname: %s", cluster.showname().c_str());
}

}  // namespace

std::string serverUrlOf(const app::AllotedAddress& address) {
  if (address.has_udpport()) return "udp://" + address.ip() + ":" + std::to_string(address.udpport());
  if (address.has_tcpport()) return "tcp://" + address.ip() + ":" + std::to_string(address.tcpport());
  return "udp://" + address.ip() + ":443";
}

int clusterCountOf(const app::GetClusterRegionsResponse& reply) {
  int count = 0;
  // Sections of 3, 0 and 2 clusters add up to 5; a reply made of empty sections counts 0, like one
  // without sections.
  for (const app::SectionRegion& section : reply.sections()) count += section.clusters_size();
  return count;
}

ClusterRegion mergeClusterRegions(const ClusterRegion& stored, const app::GetClusterRegionsResponse& reply,
                                  const AppContext& names) {
  ClusterRegion region = stored;
  // A reply without a single cluster says nothing about the servers: the stored list stays
  // usable rather than being replaced by nothing.
  if (clusterCountOf(reply) == 0) {
    APP_LOG(kAppLogWarning, "[MainWnd] The cluster reply lists no cluster; keeping the %zu stored clusters",
            stored.clusterList.size());
    return region;
  }
  // Both are rebuilt from the reply; without the clearing, the loop below would append to the old
  // list.
  region.clusterList.clear();
  region.clusterMap.clear();
  int sectionIndex = 0;
  for (const app::SectionRegion& section : reply.sections()) {
    APP_LOG(kMainWndLogDetail, "[MainWnd] Section %d - region: %s, clusters count: %d", sectionIndex++,
            section.region().c_str(), section.clusters_size());
    int clusterIndex = 0;
    for (const app::AllotedCluster& cluster : section.clusters()) {
      APP_LOG(kMainWndLogDetail, "[MainWnd] Cluster %d - name: %s, addresses count: %d", clusterIndex++,
              cluster.name().c_str(), cluster.addresses_size());
      logClusterDetails(cluster);
      ClusterInfo info = clusterInfoOf(cluster);
      std::vector<std::string> urls;
      int serverIndex = 0;
      for (const app::AllotedAddress& address : cluster.addresses()) {
        if (address.has_udpportstart() && address.has_udpportend())
          APP_LOG(kMainWndLogDetail, "[MainWnd]   - UDP port range: %d-%d", address.udpportstart(), address.udpportend());
        const std::string url = serverUrlOf(address);
        urls.push_back(url);
        info.addresses.push_back(url);
        APP_LOG(kMainWndLogDetail, "[MainWnd] Server %d: %s", serverIndex++, url.c_str());
      }
      // A name repeated in the reply keeps its last URLs here, while clusterList gets an entry for
      // each occurrence.
      region.clusterMap[cluster.name()] = urls;
      region.clusterInfoMap[cluster.name()] = info;
      const std::string display = names.clusterDisplayName(cluster.name());
      region.clusterList.emplace_back(cluster.name(), display);
      APP_LOG(kMainWndLogDetail, "[MainWnd] Added cluster: id=%s, name=%s", cluster.name().c_str(), display.c_str());
    }
  }

  if (!region.default_.empty() && region.clusterMap.count(region.default_) != 0) {
    APP_LOG(kMainWndLogDetail, "[MainWnd] Preserving user's selection: %s", region.default_.c_str());
  } else {
    APP_LOG(kMainWndLogDetail, "[MainWnd] Current selection '%s' not found in new list", region.default_.c_str());
    // A selection that has left the list is kept, so default_ may name a cluster that clusterMap
    // does not hold; only an empty selection is filled in.
    if (!region.default_.empty()) {
      APP_LOG(kMainWndLogDetail, "[MainWnd] User's selection '%s' no longer available, keeping current selection",
              region.default_.c_str());
    } else {
      // front() is valid here because the early return has ruled out a reply without clusters.
      region.default_ = region.clusterList.front().first;
      APP_LOG(kMainWndLogDetail, "[MainWnd] Set default cluster to: %s", region.default_.c_str());
    }
  }
  APP_LOG(kMainWndLogDetail, "[MainWnd] Total clusters loaded: %zu", region.clusterList.size());
  return region;
}
