#include "kivnet/receive_batch.h"

#include <algorithm>
#include <vector>

namespace kiv {

namespace {

struct OpenBatch {
  int depth = 0;
  std::vector<std::shared_ptr<IAccessDataChannelProtocol>> receivers;
};

thread_local OpenBatch openBatch;

}  // namespace

ReceiveBatch::ReceiveBatch() { ++openBatch.depth; }

ReceiveBatch::~ReceiveBatch() {
  if (--openBatch.depth == 0) endReceivers();
}

void ReceiveBatch::cut() {
  if (openBatch.depth != 0) endReceivers();
}

void ReceiveBatch::endReceivers() {
  std::vector<std::shared_ptr<IAccessDataChannelProtocol>> receivers;
  receivers.swap(openBatch.receivers);
  for (const auto& receiver : receivers) receiver->OnRecvBatchEnd();
  // Keeps the vector's room for the next batch.
  receivers.clear();
  openBatch.receivers.swap(receivers);
}

void ReceiveBatch::join(const std::shared_ptr<IAccessDataChannelProtocol>& receiver) {
  if (openBatch.depth == 0 || !receiver) return;
  std::vector<std::shared_ptr<IAccessDataChannelProtocol>>& receivers = openBatch.receivers;
  if (std::find(receivers.begin(), receivers.end(), receiver) != receivers.end()) return;
  receivers.push_back(receiver);
  receiver->OnRecvBatchBegin();
}

}  // namespace kiv
