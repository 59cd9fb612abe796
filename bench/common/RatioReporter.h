// The console report of a bench, with the time of every benchmark kept so that the bench can set
// one path against another once all have run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { kReal, kCpu };
    // kFullName: the name the console shows ("BM_Bare/1"); kFunctionName: the registered name
    // alone, for benches whose runs carry repetitions, minimum times or arguments in their names.
    enum class Key { kFullName, kFunctionName };

    explicit RatioReporter(Clock clock = Clock::kReal, Key key = Key::kFullName);

    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds per iteration: the median of repeated runs, else the single run; false when the
    // benchmark did not run or failed.
    bool Seconds(const std::string& name, double* seconds) const;
    // The time of numerator over the time of denominator; false when either is missing or the
    // denominator took no time.
    bool Ratio(const std::string& numerator, const std::string& denominator, double* ratio) const;

private:
    Clock clock_;
    Key key_;
    std::map<std::string, double> seconds_;
};

}  // namespace bench
