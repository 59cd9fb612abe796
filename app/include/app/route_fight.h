// Counts how often each of the tunnel's routes had to be made again: another program that keeps
// removing them is fighting for the table, and the connection ends rather than fight back,
// since each round lets traffic out between a removal and the making again. Counted per route,
// so that one removal of all of them is made good however many passes it takes. The clock is
// the caller's (milliseconds, any start), so that tests say when each making-again happens.
// UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class RouteFight {
 public:
  // The making-again past this count, of one route within the window, ends the connection.
  static constexpr size_t kRemadeLimit = 2;
  static constexpr uint64_t kWindowMs = 5000;

  // Counts the routes made again at nowMs; true when one of them was made again more than
  // kRemadeLimit times within kWindowMs (the one now included).
  bool remade(const std::vector<std::string>& routes, uint64_t nowMs);
  // A new connection: nothing counted.
  void clear() { remadeAt_.clear(); }

 private:
  // When each route was made again, by route, the recent ones only.
  std::map<std::string, std::deque<uint64_t>> remadeAt_;
};
