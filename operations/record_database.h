// The production record on a PostgreSQL server, so that every bench of a
// floor writes into one table. A row that cannot reach the server waits in
// a spool file on the bench and goes with the next row that gets through;
// each row carries an id of its own, so a row sent twice is stored once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "operations/production_record.h"
#include "operations/record_reading.h"

namespace tessary {

// The table the rows go to; made by the program when it is missing. Its
// cells are the record file's texts (date YYYY-MM-DD and time hh:mm:ss as
// text too), so the server never refuses a row for what it holds: a row it
// refused would stay in the spool and hold up every later one.
inline constexpr char kRecordTableSql[] =
    "CREATE TABLE IF NOT EXISTS production_record ("
    "id uuid PRIMARY KEY, "
    "date text NOT NULL, "
    "time text NOT NULL, "
    "socket text NOT NULL, "
    "chip text NOT NULL, "
    "chip_id text NOT NULL, "
    "data_file text NOT NULL, "
    "byte_sum text NOT NULL, "
    "steps text NOT NULL, "
    "result text NOT NULL, "
    "seconds double precision NOT NULL, "
    "programmer text NOT NULL, "
    "serial text NOT NULL, "
    "bench text NOT NULL)";

// What waits for the server: the spool file beside the day files.
inline constexpr char kRecordSpoolName[] = "postgresql-spool.csv";

// A record target that names a PostgreSQL server: postgresql://… or
// postgres://… (a connection URI as libpq takes it).
[[nodiscard]] bool IsDatabaseRecord(std::string_view target);

// A random UUID (version 4), the row's id.
[[nodiscard]] std::string NewRowId();

struct DatabaseRowOutcome {
  bool kept = false;               // the row is on the server or safe in the spool file
  bool sent = false;               // the row, and every one spooled before it, reached the server
  std::size_t spooled_before = 0;  // rows that waited in the spool before this one
  std::string error;               // why the server was not reached, or the spool not written
};

// Puts the row (with `id`) into the spool file under its lock, flushed to
// the disk, then sends every spooled row to the server at `url` in one
// transaction (the table made when missing; a row whose id is there already
// is skipped) and empties the spool. The server is given 2 seconds to
// answer the connection and 5 seconds per statement.
[[nodiscard]] DatabaseRowOutcome RecordRowInDatabase(const std::string& url,
                                                     const std::filesystem::path& spool,
                                                     const std::string& id,
                                                     const ProductionRow& row);

// The rows of the server's table from `since` (YYYY-MM-DD; empty: all) on,
// in the cells and order of a record file, oldest first. False with the
// reason in `error`; a missing table is an empty record.
[[nodiscard]] bool ReadDatabaseRecord(const std::string& url, const std::string& since,
                                      std::vector<RecordCells>& rows, std::string& error);

}  // namespace tessary
