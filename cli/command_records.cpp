// tessary-cli records: good, bad and yield from the production record (a
// CSV file, the day files of the records folder, or a PostgreSQL server),
// in all or per chip, bench or day; --json gives the same for scripts.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_paths.h"
#include "base/json_writer.h"
#include "cli/commands.h"
#include "operations/record_database.h"
#include "operations/record_reading.h"
#include "operations/record_summary.h"

namespace tessary::cli {
namespace {

// An empty record reads the records folder, an empty since sets no lower date, and an empty by
// gives a single total line.
struct RecordsOptions {
  std::string record;
  std::string since;
  std::string by;
  bool json = false;
};

bool ReadFile(const std::filesystem::path& file, std::vector<RecordCells>& rows,
              std::string& error) {
  // Binary mode passes the file's line endings unchanged to ParseRecordText.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the production record " + file.string() + ".";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Rows are appended, so the day files accumulate into one vector in the order they are read.
  for (RecordCells& row : ParseRecordText(text.str())) rows.push_back(std::move(row));
  return true;
}

// The day files (YYYY-MM-DD.csv) of the records folder, in date order.
bool ReadRecordsFolder(std::vector<RecordCells>& rows, std::string& error) {
  // When DecidePaths fails, its message is left in error.
  std::optional<ProgramPaths> paths = DecidePaths(ExecutableFolder(), ProcessEnvironment(), error);
  if (!paths) return false;
  std::vector<std::filesystem::path> files;
  std::error_code failed;
  // A folder that cannot be listed sets failed and yields no entries, so the command goes on with
  // zero rows rather than failing.
  for (const auto& entry : std::filesystem::directory_iterator(paths->RecordsFolder(), failed)) {
    const std::string name = entry.path().filename().string();
    // Only the name's length of 14, the ".csv" ending and dashes at positions 4 and 7 are checked;
    // the digits are not.
    if (name.size() == 14 && name.ends_with(".csv") && name[4] == '-' && name[7] == '-') {
      files.push_back(entry.path());
    }
  }
  // Sorting the paths orders the names by date, since YYYY-MM-DD text compares character by
  // character.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    if (!ReadFile(file, rows, error)) return false;
  }
  return true;
}

bool ValidDate(const std::string& text) {
  // Checks the shape only: eight digits and two dashes, so a month of 13 passes.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::string Percent(double value) {
  char text[16];
  // One decimal place: 87.26 becomes "87.3". snprintf truncates anything that would overflow the
  // 16-byte buffer.
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// One object per line for scripts: {"chip": "W25Q64", "good": 3, ...}; the
// total carries no key.
void PrintJson(const std::vector<YieldLine>& lines, const std::string& by) {
  // Builds the array by hand: a comma precedes every object after the first, and yield is printed
  // as a bare number.
  std::printf("[");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const YieldLine& line = lines[i];
    std::printf("%s{", i == 0 ? "" : ",");
    // The key's name is the --by text itself, such as "chip". Without --by, only good, bad and
    // yield are printed.
    if (!by.empty()) std::printf("%s: %s, ", JsonQuoted(by).c_str(), JsonQuoted(line.key).c_str());
    std::printf("\"good\": %d, \"bad\": %d, \"yield\": %s}", line.good, line.bad,
                Percent(line.Yield()).c_str());
  }
  std::printf("]\n");
}

void PrintTable(const std::vector<YieldLine>& lines, const std::string& by) {
  // The width starts at the heading's length and grows to the longest key. With by "chip" and keys
  // "W25Q64" and "AT24C02", the width is 7.
  std::size_t width = by.size();
  for (const YieldLine& line : lines) width = std::max(width, line.key.size());
  if (!by.empty()) std::printf("%-*s  ", static_cast<int>(width), by.c_str());
  std::printf("%8s %8s %7s\n", "good", "bad", "yield");
  for (const YieldLine& line : lines) {
    if (!by.empty()) {
      // An empty key is shown as "-" so the column is never blank.
      std::printf("%-*s  ", static_cast<int>(width), line.key.empty() ? "-" : line.key.c_str());
    }
    // The yield field is six characters wide, followed by a literal percent sign.
    std::printf("%8d %8d %6s%%\n", line.good, line.bad, Percent(line.Yield()).c_str());
  }
}

int RunRecords(const RecordsOptions& options) {
  RecordGrouping grouping = RecordGrouping::Total;
  // An empty --by keeps Total; any other unknown value is a usage error.
  if (options.by == "chip")
    grouping = RecordGrouping::Chip;
  else if (options.by == "bench")
    grouping = RecordGrouping::Bench;
  else if (options.by == "day")
    grouping = RecordGrouping::Day;
  else if (!options.by.empty())
    return ReportFailure("--by: \"" + options.by + "\" is not chip, bench or day.", kExitUsage);
  // --since is checked before any record is read.
  if (!options.since.empty() && !ValidDate(options.since)) {
    return ReportFailure("--since: \"" + options.since + "\" is not a date YYYY-MM-DD.",
                         kExitUsage);
  }
  std::vector<RecordCells> rows;
  std::string error;
  bool read = false;
  // The source is a server when IsDatabaseRecord holds, otherwise a named CSV file, otherwise the
  // records folder. The server also receives since, and SummariseRecord applies it to every
  // source.
  if (IsDatabaseRecord(options.record)) {
    read = ReadDatabaseRecord(options.record, options.since, rows, error);
    if (!read) error = "cannot read the production record from the server: " + error;
  } else if (!options.record.empty()) {
    read = ReadFile(options.record, rows, error);
  } else {
    read = ReadRecordsFolder(rows, error);
  }
  if (!read) return ReportFailure(error, kExitFailure);
  const std::vector<YieldLine> lines = SummariseRecord(rows, options.since, grouping);
  if (options.json) {
    PrintJson(lines, options.by);
  } else {
    PrintTable(lines, options.by);
  }
  return kExitOk;
}

}  // namespace

void AddRecordsCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<RecordsOptions>();
  CLI::App* command = app.add_subcommand(
      "records",
      "Good, bad and yield from the production record, in all or per chip, bench or "
      "day");
  command
      ->add_option("--record", options->record,
                   "The record to read: a CSV file or a postgresql:// server (default: the day "
                   "files of the program's records folder)")
      ->type_name("CSV|URL");
  command->add_option("--since", options->since, "Only rows of this day and later")
      ->type_name("YYYY-MM-DD");
  command->add_option("--by", options->by, "One line per chip, bench or day")
      ->type_name("chip|bench|day");
  command->add_flag("--json", options->json,
                    "Print a JSON array of {good, bad, yield} objects (with the chip, bench or "
                    "day under the name given to --by)");
  command->callback([&context, options] { context.exit_code = RunRecords(*options); });
}

}  // namespace tessary::cli
