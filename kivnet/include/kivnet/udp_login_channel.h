// The data-channel receiver the access client installs: it hands every
// packet to the application's receiver.
#pragma once

#include <memory>
#include <string>

#include "kivnet/callbacks.h"

namespace kiv {

class UdpLoginDefaultKivUdpChannel final : public KivDataChannelBase {
 public:
  explicit UdpLoginDefaultKivUdpChannel(std::shared_ptr<IAccessDataChannelProtocol> receiver)
      : receiver_(std::move(receiver)) {}

  uint8_t channelAttribute() const override { return 0; }
  // Without a receiver the packet is swallowed.
  void deliver(int channelId, const std::string& packet) override;

 private:
  std::shared_ptr<IAccessDataChannelProtocol> receiver_;
};

}  // namespace kiv
