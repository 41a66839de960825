// The production record's rows and file, compared whole with the lines the
// README's format table describes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "operations/production_record.h"

namespace tessary {
namespace {

// The README's example row: 2026-12-10 19:37:46, W25X05 in CH1.
ProductionRow ExampleRow() {
  ProductionRow row;
  // std::tm counts years from 1900 and months from 0, so 2026 - 1900 and tm_mon 11 give the date
  // cell 2026-12-10; day, hour, minute and second are taken as they are.
  row.when.tm_year = 2026 - 1900;
  row.when.tm_mon = 11;
  row.when.tm_mday = 10;
  row.when.tm_hour = 19;
  row.when.tm_min = 37;
  row.when.tm_sec = 46;
  row.socket = "CH1";
  row.chip_name = "W25X05";
  // The id appears in the row as EF3010: upper-case hex with no 0x in front.
  row.chip_id = 0xEF3010;
  row.data_file = "a.bin";
  // The sum appears as eight hex digits, zero-padded in front, so this value reads 007FC2CE.
  row.byte_sum = 0x007FC2CE;
  row.steps = "write+verify";
  row.result = "good";
  // Seconds are printed with two decimals: 0.06 here, and ByteSumIsTheSum expects 12.345 to come
  // out as 12.35.
  row.seconds = 0.06;
  // Programmer and bench fill two of the three cells after the old ten; serial is left unset,
  // which gives the empty cell between them in kNewCells.
  row.programmer = "TSY-0000-0000-0001";
  row.bench = "bench-1";
  return row;
}

// The example row's cells after the ten of the old layout: programmer,
// serial (off) and bench.
constexpr char kNewCells[] = ",TSY-0000-0000-0001,,bench-1";

// Both headers are compared as whole strings, so renaming, adding or reordering a column fails
// here as well as in every row test below.
TEST(ProductionRecord, HeaderNamesTheColumnsInOrder) {
  EXPECT_STREQ(kProductionRecordHeader,
               "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds,"
               "programmer,serial,bench");
  EXPECT_STREQ(kOldProductionRecordHeader,
               "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds");
}

// Each case changes only programmer, serial or bench, so the first ten cells stay those of the
// example row in every case.
TEST(ProductionRecord, TheNewColumnsComeAfterThePresentOnes) {
  const struct {
    const char* name;
    void (*change)(ProductionRow&);
    const char* tail;
  } kCases[] = {
      {"serial off", [](ProductionRow&) {}, ",TSY-0000-0000-0001,,bench-1"},
      {"serial written", [](ProductionRow& r) { r.serial = "00FE"; },
       ",TSY-0000-0000-0001,00FE,bench-1"},
      {"programmer unknown", [](ProductionRow& r) { r.programmer = "XXX-XXX-XXX-XXX"; },
       ",XXX-XXX-XXX-XXX,,bench-1"},
      {"bench with a comma", [](ProductionRow& r) { r.bench = "line 2, left"; },
       ",TSY-0000-0000-0001,,\"line 2, left\""},
      {"bench like a formula", [](ProductionRow& r) { r.bench = "=1+1"; },
       ",TSY-0000-0000-0001,,'=1+1"},
  };
  // Each failure message carries c.name, so the failing case is named in the output.
  for (const auto& c : kCases) {
    ProductionRow row = ExampleRow();
    // The change is applied to a fresh copy of the example row, so the cases do not build on one
    // another.
    c.change(row);
    EXPECT_EQ(FormatProductionRow(row),
              std::string("2026-12-10,19:37:46,CH1,W25X05,EF3010,a.bin,007FC2CE,write+verify,"
                          "good,0.06") +
                  c.tail)
        << c.name;
    // The old layout drops programmer, serial and bench whatever they hold, so even a bench with a
    // comma or a leading '=' leaves this line unchanged.
    EXPECT_EQ(FormatOldProductionRow(row),
              "2026-12-10,19:37:46,CH1,W25X05,EF3010,a.bin,007FC2CE,write+verify,good,0.06")
        << c.name;
  }
}

// Each case changes some cells of the example row; the whole line is then
// as written here.
struct RowCase {
  const char* name;
  void (*change)(ProductionRow&);
  // Only the first ten cells: the test appends kNewCells, which stays the same because no case
  // touches the last three fields.
  const char* line;
};

class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, AreWrittenCellByCell) {
  ProductionRow row = ExampleRow();
  GetParam().change(row);
  // line is a const char*, so kNewCells is wrapped in std::string to make + join text rather than
  // add to a pointer.
  EXPECT_EQ(FormatProductionRow(row), GetParam().line + std::string(kNewCells));
}

// The last lambda turns each case's name into the test's name suffix, so names may hold only
// letters, digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Record, Rows,
    ::testing::Values(
        RowCase{"ReadmeExample", [](ProductionRow&) {},
                "2026-12-10,19:37:46,CH1,W25X05,EF3010,a.bin,007FC2CE,write+verify,good,0.06"},
        // byte_sum is the sum: 8 digits, zero-padded, apart from chip_id.
        RowCase{"ByteSumIsTheSum",
                [](ProductionRow& r) {
                  // 0x1 becomes 00000001: byte_sum is always eight digits, while chip_id 0xC22017
                  // is written as its own six digits, C22017.
                  r.byte_sum = 0x1;
                  r.chip_id = 0xC22017;
                  r.seconds = 12.345;
                },
                "2026-12-10,19:37:46,CH1,W25X05,C22017,a.bin,00000001,write+verify,good,12.35"},
        RowCase{"DualSocketRun",
                [](ProductionRow& r) {
                  // The ampersand, plus signs and slash are left unquoted; only a comma, a double
                  // quote or a line break makes a cell quoted in these cases.
                  r.socket = "CH1 & CH2";
                  r.steps = "erase+write+verify";
                  r.result = "good/bad";
                  // The largest 32-bit sum fills all eight digits, FFFFFFFF.
                  r.byte_sum = 0xFFFFFFFF;
                  // tm_mon 0 is January and hour 7 becomes 07, so every date and time field is
                  // zero-padded to two digits.
                  r.when.tm_mon = 0;
                  r.when.tm_mday = 2;
                  r.when.tm_hour = 7;
                },
                "2026-01-02,07:37:46,CH1 & CH2,W25X05,EF3010,a.bin,FFFFFFFF,erase+write+verify,"
                "good/bad,0.06"},
        RowCase{"CommaInAFileNameStaysOneCell", [](ProductionRow& r) { r.data_file = "a,b.bin"; },
                "2026-12-10,19:37:46,CH1,W25X05,EF3010,\"a,b.bin\",007FC2CE,write+verify,good,0.06"},
        RowCase{"QuotesAreDoubled", [](ProductionRow& r) { r.data_file = "my \"best\".bin"; },
                "2026-12-10,19:37:46,CH1,W25X05,EF3010,\"my \"\"best\"\".bin\",007FC2CE,"
                "write+verify,good,0.06"},
        RowCase{"LineBreaksAreQuoted", [](ProductionRow& r) { r.chip_name = "W25\r\nX05"; },
                "2026-12-10,19:37:46,CH1,\"W25\r\nX05\",EF3010,a.bin,007FC2CE,write+verify,good,"
                "0.06"},
        RowCase{"FormulaGetsAnApostrophe",
                [](ProductionRow& r) { r.data_file = "=HYPERLINK(\"x\")"; },
                "2026-12-10,19:37:46,CH1,W25X05,EF3010,\"'=HYPERLINK(\"\"x\"\")\",007FC2CE,"
                "write+verify,good,0.06"},
        RowCase{"PlusMinusAtAndTabGetAnApostrophe",
                [](ProductionRow& r) {
                  // A leading '-', '+', '@' or tab each gets an apostrophe in front; the cell is
                  // quoted only if it also holds a comma, a quote or a line break, so '\tgood
                  // stays bare.
                  r.data_file = "-2+3.bin";
                  r.chip_name = "+W25X05";
                  r.steps = "@SUM(A1)";
                  r.result = "\tgood";
                },
                "2026-12-10,19:37:46,CH1,'+W25X05,EF3010,'-2+3.bin,007FC2CE,'@SUM(A1),'\tgood,"
                "0.06"},
        RowCase{"LeadingCarriageReturnIsDefusedAndQuoted",
                [](ProductionRow& r) { r.data_file = "\r=1+1"; },
                "2026-12-10,19:37:46,CH1,W25X05,EF3010,\"'\r=1+1\",007FC2CE,write+verify,good,"
                "0.06"},
        RowCase{"OnlyTheFirstCharacterCounts",
                [](ProductionRow& r) { r.data_file = "a=b-c+d@e.bin"; },
                "2026-12-10,19:37:46,CH1,W25X05,EF3010,a=b-c+d@e.bin,007FC2CE,write+verify,good,"
                "0.06"}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return info.param.name; });

// The file is read in binary so "\r\n" reaches the comparison as written; a file that cannot be
// opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folder records/ under folder does not exist yet: the first append creates it and the file,
// writes the header, then the row.
TEST(ProductionRecord, ANewFileStartsWithTheHeaderAndRowsAreAppended) {
  // The folder is named after googletest's random seed, and anything left there by an earlier run
  // with the same seed is removed first.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("tessary-record-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(folder);
  const std::filesystem::path file = folder / "records" / "2026-12-10.csv";
  ProductionRow second = ExampleRow();
  second.data_file = "a,b.bin";
  second.result = "bad";
  std::string error;
  // ASSERT stops the test at the first failed append; error holds the reason and is printed with
  // the failure.
  ASSERT_TRUE(AppendProductionRow(file, ExampleRow(), error)) << error;
  ASSERT_TRUE(AppendProductionRow(file, second, error)) << error;
  // The header is written once, before the first row only, and every line ends in "\n" alone; the
  // second row's file name is quoted for its comma.
  EXPECT_EQ(ReadAll(file),
            "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds,programmer,"
            "serial,bench\n"
            "2026-12-10,19:37:46,CH1,W25X05,EF3010,a.bin,007FC2CE,write+verify,good,0.06,"
            "TSY-0000-0000-0001,,bench-1\n"
            "2026-12-10,19:37:46,CH1,W25X05,EF3010,\"a,b.bin\",007FC2CE,write+verify,bad,0.06,"
            "TSY-0000-0000-0001,,bench-1\n");
  // This cleanup is skipped when an ASSERT above stops the test, which is why the folder is also
  // cleared before use.
  std::filesystem::remove_all(folder);
}

// A folder of its own per test, removed at the end.
class RecordFile : public ::testing::Test {
 protected:
  // Process id and test name together give each test and each concurrent test process its own
  // folder; clearing and recreating it leaves an empty folder even after a run that was killed.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tessary-record-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path Path(const char* name) const { return folder_ / name; }
  // Truncates or creates the file and writes the bytes unchanged; binary mode keeps "\n" from
  // being translated.
  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  std::filesystem::path folder_;
};

// The exact bytes expected in a file for the new header and for the example row, each ended by a
// single "\n".
constexpr char kHeaderLine[] =
    "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds,programmer,serial,"
    "bench\n";
constexpr char kExampleLine[] =
    "2026-12-10,19:37:46,CH1,W25X05,EF3010,a.bin,007FC2CE,write+verify,good,0.06,"
    "TSY-0000-0000-0001,,bench-1\n";
// The same for the ten-column layout, used to build files begun before the last three columns
// existed.
constexpr char kOldHeaderLine[] =
    "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds\n";
constexpr char kOldExampleLine[] =
    "2026-12-10,19:37:46,CH1,W25X05,EF3010,a.bin,007FC2CE,write+verify,good,0.06\n";

// What the file held before the append, and what it holds after.
struct ExistingCase {
  const char* name;
  const char* before;
  // The whole file expected after the append, apart from the example line that comes last.
  const char* after_without_the_row;
};

// Combines the per-test folder of RecordFile with a parameter, so each case gets a folder of its
// own.
class ExistingRecords : public RecordFile, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingRecords, TheRowStartsOnALineOfItsOwn) {
  const std::filesystem::path file = Path("r.csv");
  Write(file, GetParam().before);
  std::string error;
  ASSERT_TRUE(AppendProductionRow(file, ExampleRow(), error)) << error;
  // The appended row is always last, so the expected text is the case's text followed by
  // kExampleLine.
  EXPECT_EQ(ReadAll(file), std::string(GetParam().after_without_the_row) + kExampleLine);
}

// A file with any text in it gets no header; an empty one gets the header. "\r\n" counts as a line
// end, but a lone "\r" does not, so "\n" is added after it: "row one\r" becomes "row one\r\n".
INSTANTIATE_TEST_SUITE_P(
    Record, ExistingRecords,
    ::testing::Values(
        ExistingCase{"EmptyFileGetsTheHeader", "", kHeaderLine},
        ExistingCase{"WholeLinesAreKept", "h\nrow one\n", "h\nrow one\n"},
        ExistingCase{"LastLineWithoutItsEndIsEnded", "h\nrow one", "h\nrow one\n"},
        ExistingCase{"HeaderAloneWithoutItsEnd", "h", "h\n"},
        ExistingCase{"CarriageReturnLineEndCounts", "h\r\nrow one\r\n", "h\r\nrow one\r\n"},
        ExistingCase{"LoneCarriageReturnIsNoLineEnd", "h\nrow one\r", "h\nrow one\r\n"}),
    [](const ::testing::TestParamInfo<ExistingCase>& info) { return info.param.name; });

// A file begun before the new columns came keeps rows that match its header;
// any other first line gets rows of the new layout.
TEST_F(RecordFile, AFileWithTheOldHeaderKeepsTheOldLayout) {
  // The first line chooses the layout: the exact old header (with "\n", "\r\n" or no end) gives
  // ten-cell rows, and any other first line, even one that starts with the old header, gives the
  // new layout.
  const struct {
    const char* name;
    std::string before;
    std::string added;
  } kCases[] = {
      {"old header", std::string(kOldHeaderLine) + kOldExampleLine, kOldExampleLine},
      {"old header with CR LF",
       "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,"
       "seconds\r\n",
       kOldExampleLine},
      {"old header without its end",
       "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds",
       std::string("\n") + kOldExampleLine},
      {"new header", std::string(kHeaderLine) + kExampleLine, kExampleLine},
      {"old header as a prefix of another",
       "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds,x\n", kExampleLine},
  };
  // Every case reuses old.csv; Write truncates it, so each case starts from its own before text.
  for (const auto& c : kCases) {
    const std::filesystem::path file = Path("old.csv");
    Write(file, c.before);
    std::string error;
    ASSERT_TRUE(AppendProductionRow(file, ExampleRow(), error)) << error;
    // With the old header that has no end, "\n" is added before the row, the same rule
    // ExistingRecords checks.
    EXPECT_EQ(ReadAll(file), c.before + c.added) << c.name;
  }
}

// Stand-ins for write(): a disk that takes part of the row, or nothing.
ssize_t TakesHalfThenFull(int fd, const void* data, std::size_t length) {
  // Static state shared across calls: the first call writes half the requested length and the
  // second fails with ENOSPC and resets the flag, so every new append starts again with a half
  // write. For a 100-byte row: 50 bytes are written, then the retry fails.
  static bool first = true;
  if (first) {
    first = false;
    return ::write(fd, data, length / 2);
  }
  first = true;
  errno = ENOSPC;
  return -1;
}
// Fails at the first call, so not one byte reaches the file.
ssize_t TakesNothing(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}
// Every call succeeds but writes one byte at most; no errno is set, which is why the expected
// reason is the program's own text and not the system's.
ssize_t TakesOneByteAtATime(int fd, const void* data, std::size_t length) {
  return ::write(fd, data, length == 0 ? 0 : 1);
}
// Alternates between writing one byte and writing all that is asked; the expected reason shows
// that a row finishing only at the second call still counts as failed.
ssize_t TakesOneByteThenTheRest(int fd, const void* data, std::size_t length) {
  static bool first = true;
  const std::size_t now = first ? 1 : length;
  first = !first;
  return ::write(fd, data, now);
}

struct ShortWriteCase {
  const char* name;
  // A nullptr is compared below as "", the same text ReadAll gives for a missing file.
  const char* before;  // nullptr: no file yet
  // Takes the place of write() inside AppendProductionRow through its options argument.
  ssize_t (*write)(int, const void*, std::size_t);
  const char* reason;
  const char* then_before_the_row;  // the next append's file, up to its row
};

class ShortWrites : public RecordFile, public ::testing::WithParamInterface<ShortWriteCase> {};

// Nothing of a row that did not go whole stays, and the next row is whole
// on a line of its own.
TEST_P(ShortWrites, LeaveTheFileAsItWas) {
  const ShortWriteCase& c = GetParam();
  const std::filesystem::path file = Path("r.csv");
  if (c.before != nullptr) Write(file, c.before);
  std::string error;
  // The designated initializer sets only the write member of the options, so every other member
  // keeps its default.
  EXPECT_FALSE(AppendProductionRow(file, ExampleRow(), error, {.write = c.write}));
  EXPECT_EQ(error, c.reason);
  const std::string before = c.before == nullptr ? "" : c.before;
  // Whatever part of the row or header was written has been taken away again: the file holds its
  // old text, or nothing.
  EXPECT_EQ(ReadAll(file), before);

  // This append uses the real write(); it must add the header to a file left empty and end a last
  // line that had no end, as then_before_the_row shows.
  ASSERT_TRUE(AppendProductionRow(file, ExampleRow(), error)) << error;
  EXPECT_EQ(ReadAll(file), std::string(c.then_before_the_row) + kExampleLine);
}

// The cases cover a failed row, a failed header of a new file, nothing written, a last line
// without its end, and both kinds of short write that set no errno.
INSTANTIATE_TEST_SUITE_P(
    Record, ShortWrites,
    ::testing::Values(
        ShortWriteCase{"HalfARowOnAFullDisk", "h\nrow one\n", TakesHalfThenFull,
                       "No space left on device", "h\nrow one\n"},
        ShortWriteCase{"HalfTheHeaderOfANewFile", nullptr, TakesHalfThenFull,
                       "No space left on device", kHeaderLine},
        ShortWriteCase{"NothingTaken", "h\nrow one\n", TakesNothing, "No space left on device",
                       "h\nrow one\n"},
        ShortWriteCase{"AfterALastLineWithoutItsEnd", "h\nrow one", TakesHalfThenFull,
                       "No space left on device", "h\nrow one\n"},
        ShortWriteCase{"CutShortWithNoReason", "h\n", TakesOneByteAtATime,
                       "the row was written only in part", "h\n"},
        ShortWriteCase{"RestGoesThroughAtTheSecondTry", "h\n", TakesOneByteThenTheRest,
                       "the row was written only in part", "h\n"}),
    [](const ::testing::TestParamInfo<ShortWriteCase>& info) { return info.param.name; });

// Places that cannot hold the record, with the system's own words for why.
TEST_F(RecordFile, UnwritablePlacesGiveTheSystemsReason) {
  // A regular file used as a folder makes opening anything below it fail with "Not a directory"; a
  // real folder opened as the record fails with "Is a directory"; /dev/full accepts the open but
  // fails every write with ENOSPC.
  Write(Path("a-file"), "x");
  std::filesystem::create_directories(Path("a-folder"));
  const struct {
    std::filesystem::path file;
    const char* reason;
  } cases[] = {
      {Path("a-file") / "records" / "r.csv", "Not a directory"},
      {Path("a-file") / "r.csv", "Not a directory"},
      {Path("a-folder"), "Is a directory"},
      {"/dev/full", "No space left on device"},
  };
  // Each expected reason is the system's text for the errno, as strerror gives it on Linux.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(AppendProductionRow(c.file, ExampleRow(), error)) << c.file;
    EXPECT_EQ(error, c.reason) << c.file;
  }
  // The failed appends below a-file left that file as it was.
  EXPECT_EQ(ReadAll(Path("a-file")), "x");
}

// What was flushed, in order: "file" or "folder"; the next sync fails when
// `failing` names its kind.
std::vector<std::string> g_synced;
// The cases set this to "file" or "folder" to make the next sync of that kind fail; any other
// value lets every sync through.
std::string g_failing_sync;
// Uses fstat to tell whether the descriptor is a folder or a file, records the kind, then either
// fails with EIO without flushing or passes the call to the real fsync.
int RecordingSync(int fd) {
  struct stat status {};
  ::fstat(fd, &status);
  const std::string kind = S_ISDIR(status.st_mode) ? "folder" : "file";
  g_synced.push_back(kind);
  if (kind == g_failing_sync) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

// All three cases use the same path: the first creates new/r.csv, so the file and then its folder
// are synced; the second appends to the file that now exists, so only the file is synced; the
// third fails at the file sync and reports the failure.
TEST_F(RecordFile, TheRowIsOnTheDiskBeforeItCounts) {
  const std::filesystem::path file = Path("new") / "r.csv";
  std::string error;
  const struct {
    const char* failing;
    bool ok;
    std::vector<std::string> synced;
  } cases[] = {
      {"", true, {"file", "folder"}},  // a new file: its name in the folder too
      {"", true, {"file"}},            // an existing one: its data
      {"file", false, {"file"}},
  };
  for (const auto& c : cases) {
    g_synced.clear();
    g_failing_sync = c.failing;
    EXPECT_EQ(AppendProductionRow(file, ExampleRow(), error, {.sync = RecordingSync}), c.ok);
    // In the failing case the list holds only "file": no folder sync follows a failed file sync.
    EXPECT_EQ(g_synced, c.synced);
    EXPECT_EQ(error, c.ok ? "" : "Input/output error");
    // Cleared so each case checks only the text its own append left.
    error.clear();
  }
  // A new file whose folder entry cannot be flushed does not count either.
  g_synced.clear();
  // other.csv is new, so its folder is synced after the file; a failure there fails the append
  // even though the data itself was flushed.
  g_failing_sync = "folder";
  EXPECT_FALSE(
      AppendProductionRow(Path("other.csv"), ExampleRow(), error, {.sync = RecordingSync}));
  EXPECT_EQ(g_synced, (std::vector<std::string>{"file", "folder"}));
  EXPECT_EQ(error, "Input/output error");
}

// The row reaches the file while this process holds the file's lock: a
// second open of the file cannot take it meanwhile.
std::filesystem::path g_locked_file;
bool g_lock_was_held = false;
// Opens the record a second time and tries a non-blocking exclusive flock on that open; flock
// locks belong to the open file, so this conflicts with the append's lock even in the same
// process, and EWOULDBLOCK shows the lock was held while the row was being written.
ssize_t WriteCheckingTheLock(int fd, const void* data, std::size_t length) {
  const int other = ::open(g_locked_file.c_str(), O_RDONLY | O_CLOEXEC);
  // other >= 0 is tested first, so flock is never called on a failed open.
  g_lock_was_held = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (other >= 0) ::close(other);
  return ::write(fd, data, length);
}

TEST_F(RecordFile, TheRowIsWrittenUnderTheFilesLock) {
  g_locked_file = Path("r.csv");
  std::string error;
  // Run 0 creates the file and run 1 appends to it, covering both paths through the append.
  for (int run = 0; run < 2; ++run) {  // a new file, then an existing one
    g_lock_was_held = false;
    ASSERT_TRUE(
        AppendProductionRow(g_locked_file, ExampleRow(), error, {.write = WriteCheckingTheLock}))
        << error;
    EXPECT_TRUE(g_lock_was_held) << "run " << run;
  }
  const int fd = ::open(g_locked_file.c_str(), O_RDONLY | O_CLOEXEC);
  // A fresh open can take the exclusive lock at once, so the append released its lock before
  // returning.
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "released after the append";
  ::close(fd);
}

// Programs starting a new record at once: one header, every row whole.
TEST_F(RecordFile, ProcessesAppendingAtOnceWriteOneHeaderAndWholeRows) {
  // Six processes of forty rows each: 240 rows and one header are expected, with no line torn or
  // mixed.
  constexpr int kProcesses = 6;
  constexpr int kRows = 40;
  const std::filesystem::path file = Path("shared") / "r.csv";
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child appends its rows with socket P0 to P5 and leaves with _exit, so googletest's exit
    // handling and the destructors copied from the parent do not run; exit status 1 marks a failed
    // append.
    if (child == 0) {
      ProductionRow row = ExampleRow();
      row.socket = "P" + std::to_string(p);
      std::string error;
      for (int r = 0; r < kRows; ++r) {
        if (!AppendProductionRow(file, row, error)) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // Every child must have exited normally with status 0, that is, every one of its appends
    // succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(ReadAll(file));
  std::string line;
  std::getline(lines, line);
  // The first line is the header, and any second header would be counted below as a line that is
  // not a whole row.
  EXPECT_EQ(line + "\n", kHeaderLine);
  std::vector<int> rows(kProcesses, 0);
  int other = 0;
  while (std::getline(lines, line)) {
    // The example line from index 23 on: "2026-12-10,19:37:46," is 20 characters and "CH1" fills
    // 20 to 22, so this is ",W25X05,EF3010,..." up to and including "\n".
    const std::string expected_end = std::string(kExampleLine).substr(23);  // after "CH1"
    // A whole row is the 21-character prefix ending in "P", one digit at index 21, then exactly
    // the rest of the example line; this needs one-digit process numbers, which holds while
    // kProcesses is at most 10.
    const bool whole = line.size() > 22 && line.compare(0, 21, "2026-12-10,19:37:46,P") == 0 &&
                       line.substr(22) + "\n" == expected_end;
    if (!whole) {
      ++other;
      continue;
    }
    // The digit gives the process index 0 to 5, whose count of rows goes up by one.
    ++rows[line[21] - '0'];
  }
  EXPECT_EQ(other, 0);
  // Each process's rows all arrived whole: 40 for each of the 6.
  EXPECT_EQ(rows, std::vector<int>(kProcesses, kRows));
}

// tm_mon 1 is February and day 3 is zero-padded, so the file below records is 2027-02-03.csv.
TEST(ProductionRecord, TheDailyFileIsNamedAfterTheDate) {
  std::tm when{};
  when.tm_year = 2027 - 1900;
  when.tm_mon = 1;
  when.tm_mday = 3;
  EXPECT_EQ(DailyRecordFile("records", when), std::filesystem::path("records") / "2027-02-03.csv");
}

}  // namespace
}  // namespace tessary
