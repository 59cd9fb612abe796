#include "machine_id.h"

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/machine_id.h"

namespace platform {
namespace volume {

namespace {

std::mutex filesLock;
std::vector<std::string> chosenFiles;

std::vector<std::string> machineIdFiles() {
  std::lock_guard<std::mutex> g(filesLock);
  if (!chosenFiles.empty()) return chosenFiles;
  return {"/etc/machine-id", "/var/lib/dbus/machine-id"};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void setMachineIdFiles(const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> g(filesLock);
  chosenFiles = paths;
}

// A machine id is 32 hexadecimal digits; anything else (an empty file of a container that
// has none yet, say) is no id.
bool machineSerial(uint32_t& serial) {
  for (const std::string& path : machineIdFiles()) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) continue;
    if (line.size() < 32) continue;
    uint32_t value = 0;
    bool valid = true;
    for (size_t i = 0; i < 32 && valid; ++i) {
      const int digit = hexValue(line[i]);
      valid = digit >= 0;
      if (i < 8) value = (value << 4) | static_cast<uint32_t>(digit);
    }
    if (!valid) continue;
    serial = value;
    return true;
  }
  return false;
}

}  // namespace volume
}  // namespace platform
