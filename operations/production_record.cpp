// Appending rows to the production record.
#include "operations/production_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

namespace tessary {
namespace {

// A spreadsheet opening the record would run a cell that starts like a
// formula; the apostrophe makes it text there and is plain to read.
bool StartsLikeAFormula(const std::string& text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// One text cell: defused when it starts like a formula, then quoted when it
// holds a separator, a quote or a line break (inner quotes doubled).
std::string CsvField(const std::string& text) {
  const std::string cell = StartsLikeAFormula(text) ? "'" + text : text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Closes the descriptor on every way out; closing also drops the lock.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

int OpenForAppend(const std::filesystem::path& file, bool& created) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC;
  int fd = ::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(file.c_str(), kFlags);
  return fd;
}

int LockExclusive(int fd) {
  int status;
  do {
    status = ::flock(fd, LOCK_EX);
  } while (status != 0 && errno == EINTR);
  return status;
}

// The last byte of a file that is not empty: a record edited by hand or
// cut short by a crash may lack its final line end.
bool EndsWithLineEnd(const std::filesystem::path& file, off_t size) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // nothing known: the row goes on as it would
  const FileDescriptor reader(fd);
  char last = '\n';
  if (::pread(fd, &last, 1, size - 1) != 1) return true;
  return last == '\n';
}

// Whether the file's first line is the header of the old layout.
bool HasOldHeader(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const FileDescriptor reader(fd);
  const std::string_view old_header = kOldProductionRecordHeader;
  std::string first(old_header.size() + 2, '\0');
  const ssize_t got = ::pread(fd, first.data(), first.size(), 0);
  if (got < static_cast<ssize_t>(old_header.size())) return false;
  first.resize(static_cast<std::size_t>(got));
  if (first.compare(0, old_header.size(), old_header) != 0) return false;
  const std::string_view rest = std::string_view(first).substr(old_header.size());
  return rest.empty() || rest.front() == '\n' || rest.front() == '\r';
}

// A new file's name lives in its folder: without this, a power cut can lose
// the whole file even though its data reached the disk.
int SyncFolder(const std::filesystem::path& file, int (*sync)(int)) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const FileDescriptor holder(fd);
  return sync(fd) == 0 ? 0 : errno;
}

}  // namespace

std::filesystem::path DailyRecordFile(const std::filesystem::path& folder, const std::tm& when) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d.csv", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday);
  return folder / name;
}

std::string FormatProductionRow(const ProductionRow& row) {
  return FormatOldProductionRow(row) + "," + CsvField(row.programmer) + "," + CsvField(row.serial) +
         "," + CsvField(row.bench);
}

std::string FormatOldProductionRow(const ProductionRow& row) {
  char date[16];
  char time[16];
  char id[16];
  char seconds[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", row.when.tm_year + 1900, row.when.tm_mon + 1,
                row.when.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", row.when.tm_hour, row.when.tm_min,
                row.when.tm_sec);
  std::snprintf(id, sizeof id, "%06X", row.chip_id);
  std::snprintf(seconds, sizeof seconds, "%.2f", row.seconds);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08X", row.byte_sum);
  return std::string(date) + "," + time + "," + CsvField(row.socket) + "," +
         CsvField(row.chip_name) + "," + id + "," + CsvField(row.data_file) + "," + sum + "," +
         CsvField(row.steps) + "," + CsvField(row.result) + "," + seconds;
}

bool AppendProductionRow(const std::filesystem::path& file, const ProductionRow& row,
                         std::string& error, RecordFileCalls calls) {
  std::error_code ignored;
  // A folder that cannot be made shows in the open below, with its reason.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  bool created = false;
  const int fd = OpenForAppend(file, created);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const FileDescriptor record(fd);
  // Held until the descriptor closes: two programs appending to one record
  // decide on the header and write their rows one after the other.
  if (LockExclusive(fd) != 0) {
    error = std::string("cannot lock it: ") + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    error = std::strerror(errno);
    return false;
  }
  const off_t old_size = status.st_size;
  std::string text;
  if (old_size == 0) {
    text = std::string(kProductionRecordHeader) + "\n";
  } else if (!EndsWithLineEnd(file, old_size)) {
    text = "\n";
  }
  text += (old_size > 0 && HasOldHeader(file) ? FormatOldProductionRow(row)
                                              : FormatProductionRow(row)) +
          "\n";

  // One write, so that a reader or a program that does not take the lock
  // never sees the row in pieces.
  const ssize_t written = calls.write(fd, text.data(), text.size());
  if (written != static_cast<ssize_t>(text.size())) {
    int cause = errno;
    bool part_written = false;
    if (written >= 0) {
      // A short write does not say why; the rest, tried once, does (a full
      // disk, a size limit). The row is taken back all the same.
      const ssize_t rest = calls.write(fd, text.data() + written, text.size() - written);
      cause = rest < 0 ? errno : 0;
      part_written = written > 0 || rest > 0;
    }
    const bool taken_back = !part_written || ::ftruncate(fd, old_size) == 0;
    error = (cause != 0 ? std::string(std::strerror(cause))
                        : std::string("the row was written only in part")) +
            (taken_back ? "" : "; the part written could not be taken back");
    return false;
  }
  // Only a row on the disk counts: a power cut after "good" must not lose it.
  // A device (a terminal, /dev/null) has nothing to flush and may say so.
  if (calls.sync(fd) != 0 && (errno != EINVAL || S_ISREG(status.st_mode))) {
    error = std::strerror(errno);
    return false;
  }
  if (created) {
    if (const int cause = SyncFolder(file, calls.sync); cause != 0) {
      error = std::strerror(cause);
      return false;
    }
  }
  return true;
}

}  // namespace tessary
