#include "kivnet/fec_loss_meter.h"

#include <algorithm>

#include "kivnet/fec_packet.h"

namespace btp {

namespace {

// Counters and the 32-bit clock wrap: they are compared by difference.
int32_t since(uint32_t now, uint32_t then) { return int32_t(now - then); }

}  // namespace

void FecLossMeter::count(uint32_t seq) {
  // The sender's counter may wrap inside a window: lowest and highest are
  // kept in serial order rather than by plain value.
  if (receivedCount_ == 0) {
    lowestSeq_ = highestSeq_ = seq;
  } else {
    if (since(seq, lowestSeq_) < 0) lowestSeq_ = seq;
    if (since(seq, highestSeq_) > 0) highestSeq_ = seq;
  }
  if (receivedCount_ != UINT32_MAX) ++receivedCount_;
}

void FecLossMeter::report(uint32_t nowMs, std::vector<std::string>& out) {
  if (since(nowMs, reportTime_) < int32_t(kReportIntervalMs)) return;

  if (receivedCount_ >= 3 && highestSeq_ != lowestSeq_) {
    // 64-bit: the span is never 0, and duplicates (more packets than the
    // span) count as no loss instead of wrapping.
    uint64_t span = uint64_t(uint32_t(highestSeq_ - lowestSeq_)) + 1;
    uint64_t received = std::min<uint64_t>(receivedCount_, span);
    FecPacket report;
    report.seq = reportCounter_++;
    report.type = FecPacket::kTypeLossReport;
    report.payload.assign(1, char(uint8_t((span - received) * 100 / span)));
    out.push_back(report.encode());
  }
  lowestSeq_ = 0xFFFFFFFFu;
  highestSeq_ = 0;
  receivedCount_ = 0;
  reportTime_ = nowMs;
}

}  // namespace btp
