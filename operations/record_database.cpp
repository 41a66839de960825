// Sending production rows to PostgreSQL through libpq, with the spool file
// for the times the server cannot be reached.
#include "operations/record_database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "operations/record_reading.h"

namespace tessary {
namespace {

// The spool's cells: the id, then the record's columns in file order.
constexpr std::size_t kSpoolCells = 14;

constexpr char kInsertSql[] =
    "INSERT INTO production_record (id, date, time, socket, chip, chip_id, data_file, byte_sum, "
    "steps, result, seconds, programmer, serial, bench) VALUES ($1::uuid, $2, $3, $4, $5, $6, "
    "$7, $8, $9, $10, $11::double precision, $12, $13, $14) "
    "ON CONFLICT (id) DO NOTHING";

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;
using Result = std::unique_ptr<PGresult, ResultClearer>;

// Closes the spool on every way out; closing drops its lock too.
class SpoolFile {
 public:
  explicit SpoolFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  ~SpoolFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
};

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool ReadAll(int fd, std::string& text) {
  text.clear();
  std::array<char, 65536> chunk{};
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(chunk.data(), static_cast<std::size_t>(got));
    at += got;
  }
}

// The first line of the libpq message: one log line says it (the next
// lines only suggest what to check).
std::string ServerError(const PGconn* connection) {
  std::string text = PQerrorMessage(connection);
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool Run(PGconn* connection, const char* sql, std::string& error) {
  const Result result(PQexec(connection, sql));
  if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return true;
  error = ServerError(connection);
  return false;
}

Connection Connect(const std::string& url, std::string& error) {
  const std::array<const char*, 5> keys{"dbname", "connect_timeout", "options", "application_name",
                                        nullptr};
  const std::array<const char*, 5> values{url.c_str(), "2", "-c statement_timeout=5000", "tessary",
                                          nullptr};
  Connection connection(PQconnectdbParams(keys.data(), values.data(), 1));
  if (connection != nullptr && PQstatus(connection.get()) == CONNECTION_OK) return connection;
  error = connection == nullptr ? "out of memory" : ServerError(connection.get());
  return nullptr;
}

// Sends the spooled rows in one transaction. True when all are on the
// server (stored now, or before under the same id).
bool SendRows(const std::string& url, const std::vector<RecordCells>& rows, std::string& error) {
  const Connection connection = Connect(url, error);
  if (connection == nullptr) return false;
  if (!Run(connection.get(), kRecordTableSql, error) || !Run(connection.get(), "BEGIN", error)) {
    return false;
  }
  for (const RecordCells& cells : rows) {
    std::array<const char*, kSpoolCells> params{};
    for (std::size_t i = 0; i < kSpoolCells; ++i) params[i] = cells[i].c_str();
    const Result result(PQexecParams(connection.get(), kInsertSql, static_cast<int>(kSpoolCells),
                                     nullptr, params.data(), nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
      error = ServerError(connection.get());
      return false;  // the transaction is dropped with the connection
    }
  }
  return Run(connection.get(), "COMMIT", error);
}

}  // namespace

bool ReadDatabaseRecord(const std::string& url, const std::string& since,
                        std::vector<RecordCells>& rows, std::string& error) {
  rows.clear();
  const Connection connection = Connect(url, error);
  if (connection == nullptr) return false;
  const Result exists(PQexec(connection.get(), "SELECT to_regclass('production_record')"));
  if (PQresultStatus(exists.get()) != PGRES_TUPLES_OK) {
    error = ServerError(connection.get());
    return false;
  }
  if (PQntuples(exists.get()) != 1 || PQgetisnull(exists.get(), 0, 0)) return true;
  // Dates as the record writes them (YYYY-MM-DD) compare as text.
  const char* params[] = {since.c_str()};
  const Result result(PQexecParams(
      connection.get(),
      "SELECT date, time, socket, chip, chip_id, data_file, byte_sum, steps, result, "
      "seconds::text, programmer, serial, bench FROM production_record WHERE date >= $1 "
      "ORDER BY date, time, id",
      1, nullptr, params, nullptr, nullptr, 0));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    error = ServerError(connection.get());
    return false;
  }
  const int columns = PQnfields(result.get());
  for (int r = 0; r < PQntuples(result.get()); ++r) {
    RecordCells cells;
    for (int c = 0; c < columns; ++c) cells.emplace_back(PQgetvalue(result.get(), r, c));
    rows.push_back(std::move(cells));
  }
  return true;
}

bool IsDatabaseRecord(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string NewRowId() {
  std::random_device source;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t word = source();
    for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

DatabaseRowOutcome RecordRowInDatabase(const std::string& url, const std::filesystem::path& spool,
                                       const std::string& id, const ProductionRow& row) {
  DatabaseRowOutcome outcome;
  std::error_code ignored;
  if (spool.has_parent_path()) std::filesystem::create_directories(spool.parent_path(), ignored);
  const SpoolFile file(spool);
  if (file.fd() < 0) {
    outcome.error = SystemError(spool.string());
    return outcome;
  }
  // Held to the end: two programs sharing a spool neither send a row twice
  // at once nor empty a row the other has just put in.
  int locked;
  do {
    locked = ::flock(file.fd(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    outcome.error = SystemError(spool.string());
    return outcome;
  }
  std::string text;
  if (!ReadAll(file.fd(), text)) {
    outcome.error = SystemError(spool.string());
    return outcome;
  }
  std::vector<RecordCells> rows = ParseRecordText(text);
  outcome.spooled_before = rows.size();
  // The row is on the disk before the server is tried: a crash or a power
  // cut while it is sent loses nothing.
  const std::string line = (text.empty() || text.back() == '\n' ? "" : "\n") + id + "," +
                           FormatProductionRow(row) + "\n";
  if (!WriteAll(file.fd(), line) || ::fsync(file.fd()) != 0) {
    outcome.error = SystemError(spool.string());
    if (::ftruncate(file.fd(), static_cast<off_t>(text.size())) != 0) {
      outcome.error += "; the part written could not be taken back";
    }
    return outcome;
  }
  outcome.kept = true;
  rows = ParseRecordText(text + line);
  // A row cut apart by hand cannot be sent. The spool is then not emptied,
  // so that the row stays for a person to see; its whole rows go again
  // each time and are stored once.
  std::vector<RecordCells> whole;
  for (RecordCells& cells : rows) {
    if (cells.size() == kSpoolCells) whole.push_back(std::move(cells));
  }
  if (!SendRows(url, whole, outcome.error)) return outcome;
  outcome.sent = true;
  if (whole.size() != rows.size()) return outcome;
  if (::ftruncate(file.fd(), 0) != 0 || ::fsync(file.fd()) != 0) {
    // Sent all the same; the rows go again with the next one and are
    // skipped there by their ids.
    outcome.error = SystemError(spool.string());
  }
  return outcome;
}

}  // namespace tessary
