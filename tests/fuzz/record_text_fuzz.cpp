// Production records read back from anywhere (a file another bench wrote, a
// file cut short or edited by hand): the reader never reads past the text,
// and the summary of whatever rows come out counts no chip twice.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "operations/record_reading.h"
#include "operations/record_summary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tessary::fuzz::Require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<tessary::RecordCells> rows = tessary::ParseRecordText(text);
  std::size_t cell_bytes = 0;
  for (const tessary::RecordCells& row : rows) {
    Require(!row.empty(), "a row has at least one cell");
    for (const std::string& cell : row) cell_bytes += cell.size();
  }
  Require(cell_bytes <= size, "cells hold no more bytes than the text");

  const auto total = tessary::SummariseRecord(rows, "", tessary::RecordGrouping::Total);
  Require(total.size() == 1, "the total is one line");
  // A row counts at most two chips (a dual-socket result).
  Require(static_cast<std::size_t>(total[0].good) + total[0].bad <= 2 * rows.size(),
          "no more chips than the rows can hold");
  for (const auto by : {tessary::RecordGrouping::Chip, tessary::RecordGrouping::Bench,
                        tessary::RecordGrouping::Day}) {
    long good = 0;
    long bad = 0;
    for (const auto& line : tessary::SummariseRecord(rows, "", by)) {
      good += line.good;
      bad += line.bad;
    }
    Require(good == total[0].good && bad == total[0].bad, "the groups add up to the total");
  }
  (void)tessary::SummariseRecord(rows, "2026-01-01", tessary::RecordGrouping::Day);
  return 0;
}
