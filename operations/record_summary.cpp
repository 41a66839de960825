// Counting good and bad chips in production record rows.
#include "operations/record_summary.h"

#include <map>

namespace tessary {
namespace {

// Tallies good and bad verdicts per group key in a std::map, so lines come back sorted by key; the
// cell positions below are fixed by the record's column order.
constexpr std::size_t kDateCell = 0;
constexpr std::size_t kChipCell = 3;
constexpr std::size_t kResultCell = 8;
constexpr std::size_t kBenchCell = 12;

// Chip and Day index directly because the caller has already checked that the row reaches the
// result cell; Bench may be absent in shorter rows.
std::string KeyOf(const RecordCells& row, RecordGrouping by) {
  switch (by) {
    case RecordGrouping::Total:
      return {};
    case RecordGrouping::Chip:
      return row[kChipCell];
    case RecordGrouping::Bench:
      return row.size() > kBenchCell ? row[kBenchCell] : std::string();
    case RecordGrouping::Day:
      return row[kDateCell];
  }
  return {};
}

}  // namespace

std::vector<YieldLine> SummariseRecord(const std::vector<RecordCells>& rows, std::string_view since,
                                       RecordGrouping by) {
  std::map<std::string, YieldLine> groups;
  // Makes the total line exist even with no matching rows, so the result is one line with zero
  // counts.
  if (by == RecordGrouping::Total) groups[""];
  for (const RecordCells& row : rows) {
    // Skips rows without a result cell and the header row, whose date cell is "date".
    if (row.size() <= kResultCell || row[kDateCell] == "date") continue;
    // Dates as the record writes them (YYYY-MM-DD) sort as text.
    if (!since.empty() && row[kDateCell] < since) continue;
    YieldLine& line = groups[KeyOf(row, by)];
    line.key = KeyOf(row, by);
    std::string_view result = row[kResultCell];
    // One verdict per socket: "good", "bad" or "good/bad".
    while (!result.empty()) {
      // "good/bad" gives good 1, bad 1; a verdict other than good or bad counts toward neither.
      const std::size_t slash = result.find('/');
      const std::string_view verdict = result.substr(0, slash);
      if (verdict == "good") ++line.good;
      if (verdict == "bad") ++line.bad;
      if (slash == std::string_view::npos) break;
      result.remove_prefix(slash + 1);
    }
  }
  std::vector<YieldLine> lines;
  for (auto& [key, line] : groups) lines.push_back(line);
  return lines;
}

}  // namespace tessary
