/*
 * Groups deliveries to receivers into batches, per thread. A receiver hears the begin when it
 * first joins; when the outermost ReceiveBatch ends, or on a cut, it hears the end and then the
 * done call. HoldDone puts off only the done call, so several batches can share one. The state is
 * thread-local, so these objects must be destroyed on the thread that made them.
 */
#include "kivnet/receive_batch.h"

#include <algorithm>
#include <vector>

namespace kiv {

namespace {

struct OpenBatch {
  int depth = 0;
  std::vector<std::shared_ptr<IAccessDataChannelProtocol>> receivers;
  int holdDone = 0;
  // Receivers whose batches ended while done was held.
  std::vector<std::shared_ptr<IAccessDataChannelProtocol>> ended;
};

thread_local OpenBatch openBatch;

}  // namespace

ReceiveBatch::ReceiveBatch() { ++openBatch.depth; }

ReceiveBatch::~ReceiveBatch() {
  if (--openBatch.depth == 0) endReceivers();
}

// Leaves the depth alone, so the batch stays open and a receiver that joins afterwards gets a new
// begin.
void ReceiveBatch::cut() {
  if (openBatch.depth != 0) endReceivers();
}

void ReceiveBatch::endReceivers() {
  std::vector<std::shared_ptr<IAccessDataChannelProtocol>> receivers;
  receivers.swap(openBatch.receivers);
  for (const auto& receiver : receivers) receiver->OnRecvBatchEnd();
  std::vector<std::shared_ptr<IAccessDataChannelProtocol>>& ended = openBatch.ended;
  for (auto& receiver : receivers) {
    if (std::find(ended.begin(), ended.end(), receiver) == ended.end()) ended.push_back(std::move(receiver));
  }
  // Keeps the vector's room for the next batch.
  receivers.clear();
  openBatch.receivers.swap(receivers);
  if (openBatch.holdDone == 0) doneReceivers();
}

void ReceiveBatch::doneReceivers() {
  std::vector<std::shared_ptr<IAccessDataChannelProtocol>> ended;
  ended.swap(openBatch.ended);
  for (const auto& receiver : ended) receiver->OnRecvBatchesDone();
  ended.clear();
  openBatch.ended.swap(ended);
}

ReceiveBatch::HoldDone::HoldDone() { ++openBatch.holdDone; }

ReceiveBatch::HoldDone::~HoldDone() {
  // If a batch is still open, its own end makes the done calls, finding the hold count at zero.
  if (--openBatch.holdDone == 0 && openBatch.depth == 0) doneReceivers();
}

void ReceiveBatch::join(const std::shared_ptr<IAccessDataChannelProtocol>& receiver) {
  if (openBatch.depth == 0 || !receiver) return;
  std::vector<std::shared_ptr<IAccessDataChannelProtocol>>& receivers = openBatch.receivers;
  if (std::find(receivers.begin(), receivers.end(), receiver) != receivers.end()) return;
  receivers.push_back(receiver);
  receiver->OnRecvBatchBegin();
}

}  // namespace kiv
