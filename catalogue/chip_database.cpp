// The catalogue connection and its shared query on SQLite.
#include "catalogue/chip_database.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <limits>
#include <system_error>
#include <type_traits>

namespace tessary {
namespace {

// How long a statement waits for a lock another connection holds (the
// catalogue builder, a second copy of the program adding a user chip).
constexpr int kBusyTimeoutMs = 2000;

// Deleter for StatementHandle. The statement is finalized whenever the handle goes out of scope,
// including when Prepare, a bind or a step throws part way.
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Compares byte by byte through std::tolower on unsigned char values, so ASCII case is ignored.
// The lengths must match first: "ChipName" equals "chipname" but not "ChipName ".
bool SameColumnName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The message takes the connection's latest error text. Call it straight after the failing sqlite3
// call, before another call on db replaces that text.
[[noreturn]] void ThrowStatementError(sqlite3* db, std::string_view sql) {
  throw DatabaseError("Catalogue statement failed: " + std::string(sqlite3_errmsg(db)) +
                      "\nStatement: " + std::string(sql));
}

// Prepares exactly one statement and binds its parameters. Trailing text
// after the statement is refused: every caller passes one statement, and a
// second one would be silently skipped otherwise.
StatementHandle Prepare(sqlite3* db, std::string_view sql, std::span<const Value> params) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // The length is passed explicitly, so sql need not end in a zero byte. On success tail points at
  // the first byte after the statement that was parsed.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
    ThrowStatementError(db, sql);
  }
  StatementHandle statement(raw);
  // sqlite3_prepare_v2 reports SQLITE_OK with a null statement when the text holds only blanks or
  // comments, so this check is separate from the one above.
  if (statement == nullptr) {
    throw DatabaseError("Catalogue statement is empty");
  }
  // Only whitespace and semicolons may follow the statement. "select 1; " passes, while "select 1;
  // select 2" throws, and so does a trailing SQL comment.
  for (const char* p = tail; p != nullptr && p < sql.data() + sql.size(); ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
      throw DatabaseError("Catalogue statement holds more than one statement: " + std::string(sql));
    }
  }
  // The SQL's parameter count must equal params exactly. Values are bound by position, and SQLite
  // numbers the slots from 1, hence i + 1.
  const int wanted = sqlite3_bind_parameter_count(statement.get());
  if (wanted != static_cast<int>(params.size())) {
    throw DatabaseError("Catalogue statement expects " + std::to_string(wanted) + " values, got " +
                        std::to_string(params.size()) + ": " + std::string(sql));
  }
  for (int i = 0; i < wanted; ++i) {
    // An int64 alternative binds as an integer and a string binds as text. Every other alternative
    // binds as NULL.
    const auto& value = params[static_cast<std::size_t>(i)].Get();
    int rc = SQLITE_OK;
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(statement.get(), i + 1, *number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the binding stays valid
      // after an initializer-list params temporary is gone.
      rc = sqlite3_bind_text(statement.get(), i + 1, text->data(), static_cast<int>(text->size()),
                             SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_null(statement.get(), i + 1);
    }
    if (rc != SQLITE_OK) ThrowStatementError(db, sql);
  }
  return statement;
}

// Drops leading and trailing characters that std::isspace accepts. A string of blanks becomes
// empty.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// Accepts int32 min through uint32 max and keeps the low 32 bits. Values above int32 max come back
// as their bit pattern: 4294967295 gives -1 and 2147483648 gives INT32_MIN, so unsigned 32-bit
// fields survive an int32 return and a caller's cast back.
std::int32_t ToInt32(std::int64_t number, std::string_view column) {
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    throw DatabaseError("Field '" + std::string(column) + "' value " + std::to_string(number) +
                        " does not fit in 32 bits");
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

}  // namespace

// sqlite3_close_v2 is used for the owning pointer, so closing does not fail while a statement of
// this connection is still alive.
void ChipDatabase::DbCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

ChipDatabase::ChipDatabase() = default;
ChipDatabase::~ChipDatabase() = default;

bool ChipDatabase::Open(const std::filesystem::path& file, std::string& error) {
  // The old connection and result are dropped first. A failed Open therefore leaves the object
  // closed, never still on the previous catalogue.
  Close();
  std::error_code ec;
  // The error_code form does not throw. A missing path, a folder or a failed status check all give
  // false and the same message.
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "Catalogue file " + file.string() + " does not exist";
    return false;
  }
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE no new file is made. The regular-file check above has already
  // refused missing paths.
  const int rc = sqlite3_open_v2(file.string().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // Ownership is taken before rc is checked, because sqlite3_open_v2 may hand back a handle even
  // when it fails, and that handle still needs closing.
  std::unique_ptr<sqlite3, DbCloser> db(raw);
  if (rc != SQLITE_OK) {
    // With a handle, its own message is used. Without one, only the generic text for the code is
    // available.
    error = "Cannot open catalogue " + file.string() + ": " +
            (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
    return false;
  }
  // Another copy of the program (or the catalogue builder) may hold a lock
  // for a moment; the wait must cover the very first statement too, which
  // is the one most likely to meet it.
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // A file that is not a database only shows itself on the first read.
  if (sqlite3_exec(db.get(), "select count(*) from sqlite_master", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    error = "Cannot read catalogue " + file.string() + ": " + sqlite3_errmsg(db.get());
    return false;
  }
  // The connection becomes the member only after every check passed, so each early return leaves
  // db_ empty and file_ unchanged from Close.
  db_ = std::move(db);
  file_ = file;
  return true;
}

// Result, connection and file path are all cleared. Field reads and queries then throw until the
// next successful Open.
void ChipDatabase::Close() {
  ClearResult();
  db_.reset();
  file_.clear();
}

// Drops the held result. ColumnIndex then throws for any name, and current_ returns to the first
// position.
void ChipDatabase::ClearResult() {
  columns_.clear();
  rows_.clear();
  current_ = 0;
}

void ChipDatabase::RequireOpen(std::string_view sql) const {
  if (!db_) {
    throw DatabaseError("The catalogue is not open; cannot run: " + std::string(sql));
  }
}

// Forwards as a span. The initializer list lives until the end of the full expression, which
// covers the whole call.
int ChipDatabase::RunQuery(std::string_view sql, std::initializer_list<Value> params) {
  return RunQuery(sql, std::span<const Value>(params.begin(), params.size()));
}

int ChipDatabase::RunQuery(std::string_view sql, std::span<const Value> params) {
  // The previous result is cleared before anything can throw. A failed query therefore never
  // leaves an earlier query's rows readable as its answer.
  ClearResult();
  RequireOpen(sql);
  StatementHandle statement = Prepare(db_.get(), sql, params);
  const int column_count = sqlite3_column_count(statement.get());
  // Statements without result columns, such as inserts and updates, are refused here;
  // ExecStatement runs them.
  if (column_count == 0) {
    throw DatabaseError("Catalogue statement returns no columns: " + std::string(sql));
  }
  std::vector<std::string> columns;
  for (int c = 0; c < column_count; ++c) {
    const char* name = sqlite3_column_name(statement.get(), c);
    // Names are copied now, because SQLite's name pointers stay valid only while the statement
    // lives.
    columns.emplace_back(name != nullptr ? name : "");
  }
  std::vector<std::vector<Cell>> rows;
  // Steps until SQLITE_DONE and holds every row in memory. Any other code, such as busy after the
  // timeout, throws, and the rows read so far are discarded.
  for (;;) {
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) ThrowStatementError(db_.get(), sql);
    std::vector<Cell>& row = rows.emplace_back();
    row.reserve(static_cast<std::size_t>(column_count));
    for (int c = 0; c < column_count; ++c) {
      // Each cell takes the storage class of this row's value, so one column may hold an integer
      // in one row and text in another. FieldAsText and FieldAsInteger convert either.
      switch (sqlite3_column_type(statement.get(), c)) {
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement.get(), c)));
          break;
        case SQLITE_FLOAT:
          row.emplace_back(sqlite3_column_double(statement.get(), c));
          break;
        case SQLITE_NULL:
          row.emplace_back(std::monostate{});
          break;
        // Text and blobs both land here and are kept as bytes of the reported length, so zero
        // bytes inside a value are kept.
        default: {
          // The text is fetched before its byte count, the order in which the count matches the
          // pointer returned.
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), c));
          const int length = sqlite3_column_bytes(statement.get(), c);
          row.emplace_back(
              std::string(text != nullptr ? text : "", static_cast<std::size_t>(length)));
          break;
        }
      }
    }
  }
  // Members are assigned only after all rows were read, so an exception inside the loop leaves the
  // empty result from ClearResult.
  columns_ = std::move(columns);
  rows_ = std::move(rows);
  current_ = 0;
  // The first row is current after a query. With zero rows there is no current record and field
  // reads throw.
  return RecordCount();
}

void ChipDatabase::ExecStatement(std::string_view sql, std::initializer_list<Value> params) {
  ExecStatement(sql, std::span<const Value>(params.begin(), params.size()));
}

// For statements whose rows, if any, are not wanted. It also clears the held result, so a later
// field read throws instead of returning stale rows.
void ChipDatabase::ExecStatement(std::string_view sql, std::span<const Value> params) {
  ClearResult();
  RequireOpen(sql);
  StatementHandle statement = Prepare(db_.get(), sql, params);
  int rc = sqlite3_step(statement.get());
  while (rc == SQLITE_ROW) rc = sqlite3_step(statement.get());
  if (rc != SQLITE_DONE) ThrowStatementError(db_.get(), sql);
}

// Linear search in column order; the first case-insensitive match wins. An unknown name throws
// instead of returning a sentinel index.
std::size_t ChipDatabase::ColumnIndex(std::string_view column) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (SameColumnName(columns_[i], column)) return i;
  }
  throw DatabaseError("Field '" + std::string(column) + "' not found in the catalogue result");
}

// Checks in order: connection open, column known, then a current row. After NextRecord has passed
// the last row, every read throws.
const ChipDatabase::Cell& ChipDatabase::CurrentCell(std::string_view column) const {
  if (!db_) throw DatabaseError("The catalogue is not open");
  const std::size_t index = ColumnIndex(column);
  if (current_ >= rows_.size()) {
    throw DatabaseError("No current record to read field '" + std::string(column) + "' from");
  }
  return rows_[current_][index];
}

// A NULL cell reads as an empty string. An integer is printed in decimal. A double is printed by
// std::to_chars in its shortest round-trip form, for example 2.5 gives "2.5", and 32 chars hold
// any such form.
std::string ChipDatabase::FieldAsText(std::string_view column) const {
  const Cell& cell = CurrentCell(column);
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&cell)) return std::to_string(*number);
  if (const auto* real = std::get_if<double>(&cell)) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *real);
    return std::string(buffer, result.ptr);
  }
  return {};
}

// Integer cells go through ToInt32, NULL gives 0, and a double only when whole: 2.0 gives 2 while
// 2.5 throws. Any other cell is text and is parsed below.
std::int32_t ChipDatabase::FieldAsInteger(std::string_view column) const {
  const Cell& cell = CurrentCell(column);
  if (const auto* number = std::get_if<std::int64_t>(&cell)) return ToInt32(*number, column);
  if (std::holds_alternative<std::monostate>(cell)) return 0;
  if (const auto* real = std::get_if<double>(&cell)) {
    const auto whole = static_cast<std::int64_t>(*real);
    if (static_cast<double>(whole) != *real) {
      throw DatabaseError("Field '" + std::string(column) + "' is not a whole number");
    }
    return ToInt32(whole, column);
  }
  const std::string& text = std::get<std::string>(cell);
  // Text is trimmed and one leading '+' is dropped, because std::from_chars accepts '-' but not
  // '+'. " +42 " gives 42, while "42abc", "" and "+" throw.
  std::string_view digits = Trim(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t number = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
    throw DatabaseError("'" + text + "' of field '" + std::string(column) +
                        "' is not a valid integer value");
  }
  return ToInt32(number, column);
}

// Stops one past the last row. From there field reads throw until MoveTo or a new query.
void ChipDatabase::NextRecord() {
  if (current_ < rows_.size()) ++current_;
}

// Only an existing row is accepted. Unlike NextRecord, MoveTo cannot reach the end position.
void ChipDatabase::MoveTo(std::size_t record) {
  if (record >= rows_.size()) {
    throw DatabaseError("Record " + std::to_string(record) + " is past the end of the result");
  }
  current_ = record;
}

// Changes only the held copy of the result; nothing is written to the catalogue file. A monostate
// Value becomes a NULL cell, and the other alternatives are stored as given.
void ChipDatabase::SetField(std::string_view column, Value value) {
  const std::size_t index = ColumnIndex(column);
  if (current_ >= rows_.size()) {
    throw DatabaseError("No current record to set field '" + std::string(column) + "' in");
  }
  Cell& cell = rows_[current_][index];
  std::visit(
      [&cell](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          cell = std::monostate{};
        } else {
          cell = v;
        }
      },
      value.Get());
}

}  // namespace tessary
