#include <functional>
#include <string>

#include "app/app_context.h"

namespace {

// Lines end at "\n" only (a "\r" before it stays in the value); the key is the text before
// the first "=", the value everything after it. Lines without "=" are skipped.
void forEachSetting(const std::string& text, const std::function<void(const std::string&, const std::string&)>& use) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) use(line.substr(0, equals), line.substr(equals + 1));
    start = end + 1;
  }
}

}  // namespace

void UpdateConfig::parse(const std::string& text) {
  forEachSetting(text, [this](const std::string& key, const std::string& value) {
    if (key == "minVersion") minVersion = value;
    else if (key == "maxVersion") maxVersion = value;
    else if (key == "updateInfo") updateInfo = value;
    else if (key == "downloadUrl") downloadUrl = value;
  });
}

void VpnConfig::parse(const std::string& text) {
  forEachSetting(text, [this](const std::string& key, const std::string& value) {
    if (key == "win_tip_text") win_tip_text = value;
    else if (key == "win_tip_url") win_tip_url = value;
    else if (key == "winfree_flow_text") winfree_flow_text = value;
    else if (key == "winfree_flow_text_url") winfree_flow_text_url = value;
    else if (key == "winpay_url") winpay_url = value;
  });
}

// The first value for a key wins, also over one the record already held.
void ClusterNameConfig::parse(const std::string& text) {
  forEachSetting(text, [this](const std::string& key, const std::string& value) { clusterNameMap.emplace(key, value); });
}
