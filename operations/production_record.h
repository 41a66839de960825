// The production record: one CSV row per auto-sequence run, so a production
// line can trace every chip it programmed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace tessary {

struct ProductionRow {
  std::tm when{};            // local time of the end of the run
  std::string socket;        // "CH1", "CH2" or "CH1 & CH2"
  std::string chip_name;
  std::uint32_t chip_id = 0;
  std::string data_file;
  std::uint32_t byte_sum = 0;
  std::string steps;         // e.g. "erase+write+verify"
  std::string result;        // "good", "bad" or "good/bad" per socket
  double seconds = 0;
  std::string programmer;  // the programmer's serial number
  std::string serial;      // the serial number written into the chip; empty when off
  std::string bench;       // the bench's name (settings; the host name by default)
};

// The header line of a new record file.
inline constexpr char kProductionRecordHeader[] =
    "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds,programmer,serial,"
    "bench";
// The header of files written before the programmer, serial and bench
// columns came. Such a file keeps getting rows of its own ten columns, so
// every row of a file matches its header; a new file (the next day's, or
// another --record) gets the new columns.
inline constexpr char kOldProductionRecordHeader[] =
    "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds";

// The record of the day in `folder`: folder/YYYY-MM-DD.csv.
[[nodiscard]] std::filesystem::path DailyRecordFile(const std::filesystem::path& folder,
                                                    const std::tm& when);

// One CSV line (no line end). A text cell that holds a comma, a double quote,
// CR or LF is quoted with its quotes doubled; one that starts with =, +, -,
// @, a tab or CR gets a leading apostrophe, so a spreadsheet shows it as text.
[[nodiscard]] std::string FormatProductionRow(const ProductionRow& row);
// The same row in the layout of kOldProductionRecordHeader.
[[nodiscard]] std::string FormatOldProductionRow(const ProductionRow& row);

// The system calls that put the row on the disk; tests put in stand-ins that
// fail as a full disk or a failing drive does.
struct RecordFileCalls {
  ssize_t (*write)(int fd, const void* data, std::size_t length) = ::write;
  int (*sync)(int fd) = ::fsync;
};

// Appends the row to `file` (its folder is created) under an exclusive lock
// of the file: the header first when the file is empty, the row in the old
// layout when the file starts with the old header, a line end first
// when its last line has none, then the row in one write; a write that
// comes short is taken back, so no half row stays. The file (and, when it
// was created, its folder) is flushed to the disk before it returns true.
// False with the system's reason in `error` (e.g. "No space left on device").
[[nodiscard]] bool AppendProductionRow(const std::filesystem::path& file, const ProductionRow& row,
                                       std::string& error, RecordFileCalls calls = {});

}  // namespace tessary
