/*
 * Tells whether one of the given routes was remade more than kRemadeLimit times within kWindowMs.
 */
#include "app/route_fight.h"

bool RouteFight::remade(const std::vector<std::string>& routes, uint64_t nowMs) {
  bool tooOften = false;
  for (const std::string& route : routes) {
    std::deque<uint64_t>& times = remadeAt_[route];
    times.push_back(nowMs);
    while (!times.empty() && nowMs - times.front() > kWindowMs) times.pop_front();
    // No early return, so the remaining routes are recorded too.
    tooOften = tooOften || times.size() > kRemadeLimit;
  }
  return tooOften;
}
