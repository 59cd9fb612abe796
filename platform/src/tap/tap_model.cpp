/*
 * Holds the process-wide settings and records of the emulated driver: its version, control codes
 * to be refused, whether offloads are allowed, and the last state recorded for each adapter. The
 * functions share one model behind one mutex and pass values by copy, so no caller keeps a
 * reference into it. TapDevice asks it for refusals and the version, and records its state there
 * after changes.
 */
#include "tap_model.h"
#include <platform/never_destroyed.h>

#include <strings.h>

#include <map>
#include <mutex>

namespace tap_model {
namespace {

constexpr driver_version kDefaultVersion = {9, 24, 0};

// GUIDs that differ only in letter case name the same adapter, so {AB} and {ab} share one record.
struct case_insensitive_less {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct model {
  std::mutex lock;
  driver_version version = kDefaultVersion;
  std::map<DWORD, DWORD> rejections;
  bool offloads = true;
  std::map<std::string, driver_state, case_insensitive_less> states;
};

// The model is built on first use, which C++ makes thread-safe for a local static.
model& the_model() {
  static platform::NeverDestroyed<model> m;
  return m.get();
}

}  // namespace

driver_version version() {
  std::lock_guard<std::mutex> g(the_model().lock);
  return the_model().version;
}

void set_version(const driver_version& version) {
  std::lock_guard<std::mutex> g(the_model().lock);
  the_model().version = version;
}

void reject_control(DWORD code, DWORD error) {
  std::lock_guard<std::mutex> g(the_model().lock);
  // An error of 0 removes the refusal, matching rejection_of, where 0 means that the code is not
  // refused.
  if (error == 0) {
    the_model().rejections.erase(code);
  } else {
    the_model().rejections[code] = error;
  }
}

DWORD rejection_of(DWORD code) {
  std::lock_guard<std::mutex> g(the_model().lock);
  auto it = the_model().rejections.find(code);
  return it == the_model().rejections.end() ? 0 : it->second;
}

bool offloads_allowed() {
  std::lock_guard<std::mutex> g(the_model().lock);
  return the_model().offloads;
}

void allow_offloads(bool allowed) {
  std::lock_guard<std::mutex> g(the_model().lock);
  the_model().offloads = allowed;
}

void record_state(const std::string& guid, const driver_state& state) {
  std::lock_guard<std::mutex> g(the_model().lock);
  the_model().states[guid] = state;
}

// *out is left untouched when nothing was recorded for the GUID.
bool recorded_state(const std::string& guid, driver_state* out) {
  std::lock_guard<std::mutex> g(the_model().lock);
  auto it = the_model().states.find(guid);
  if (it == the_model().states.end()) return false;
  *out = it->second;
  return true;
}

// Open devices keep their own state and record it again at their next change.
void reset() {
  std::lock_guard<std::mutex> g(the_model().lock);
  the_model().version = kDefaultVersion;
  the_model().rejections.clear();
  the_model().states.clear();
  the_model().offloads = true;
}

}  // namespace tap_model
