// Good, bad and yield from production record rows, in all or per chip,
// bench or day: what a quality engineer asks of the record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "operations/record_reading.h"

namespace tessary {

enum class RecordGrouping : std::uint8_t { Total, Chip, Bench, Day };

struct YieldLine {
  std::string key;  // the chip, bench or day; empty for the total
  int good = 0;
  int bad = 0;
  // Good chips per hundred chips; 0 when there are none.
  [[nodiscard]] double Yield() const { return good + bad == 0 ? 0.0 : 100.0 * good / (good + bad); }
};

// Counts the chips of `rows` (record rows in file order: date, time,
// socket, chip, ..., result in the ninth cell, bench in the thirteenth when
// the row has it; the header and rows too short are passed over) whose date
// is `since` or later (YYYY-MM-DD; empty: all). A dual-socket result
// "good/bad" counts one chip each. Groups come in order of their keys; a
// row of the old layout has the bench "". The total is one line.
[[nodiscard]] std::vector<YieldLine> SummariseRecord(const std::vector<RecordCells>& rows,
                                                     std::string_view since, RecordGrouping by);

}  // namespace tessary
