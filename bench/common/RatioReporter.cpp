#include "RatioReporter.h"

#include <unistd.h>

namespace bench {

// Colour only on a terminal, so that a saved report stays plain text.
RatioReporter::RatioReporter(Clock clock, Key key)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), clock_(clock), key_(key) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const std::string name = key_ == Key::kFunctionName ? run.run_name.function_name : run.run_name.str();
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Of repeated runs the median stands (it comes after them); a run not repeated stands alone.
        const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0 && !seconds_.count(name);
        if (!median && !single) continue;
        const double time = clock_ == Clock::kCpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        seconds_[name] = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
}

bool RatioReporter::Seconds(const std::string& name, double* seconds) const {
    auto found = seconds_.find(name);
    if (found == seconds_.end()) return false;
    *seconds = found->second;
    return true;
}

bool RatioReporter::Ratio(const std::string& numerator, const std::string& denominator, double* ratio) const {
    double over = 0, under = 0;
    if (!Seconds(numerator, &over) || !Seconds(denominator, &under) || under <= 0) return false;
    *ratio = over / under;
    return true;
}

}  // namespace bench
