// The production record on a real PostgreSQL server, started by the test
// fixture (postgres_fixture.sh; TESSARY_TEST_POSTGRES=DIR:PORT): rows reach
// the table, wait in the spool while the server is away, go with the next
// row when it is back, and are never stored twice. Without the variable
// these tests are skipped.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/operation_handlers.h"
#include "app/program_paths.h"
#include "operations/chip_commands.h"
#include "operations/record_database.h"
#include "operations/record_reading.h"
#include "operations/record_summary.h"
#include "support/program_folder.h"
#include "support/sim_context.h"

namespace tessary {
namespace {

using testing::ProgramFolder;
using testing::SimContext;

// The server of the fixture, or nothing (the test is skipped).
struct TestServer {
  std::string dir;
  std::string port;

  static std::optional<TestServer> FromEnvironment() {
    const char* value = std::getenv("TESSARY_TEST_POSTGRES");
    if (value == nullptr) return std::nullopt;
    const std::string text = value;
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    return TestServer{text.substr(0, colon), text.substr(colon + 1)};
  }
  [[nodiscard]] std::string Url(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + dir + "&port=" + port + "&user=tessary";
  }
  // The server going away and coming back.
  void Run(const char* action) const {
    const std::string command = std::string(TESSARY_SOURCE_DIR) + "/tests/postgres_fixture.sh " +
                                action + " " + dir + " " + port;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ProductionRow Row(int second, const std::string& result, const std::string& serial) {
  ProductionRow row;
  row.when.tm_year = 2026 - 1900;
  row.when.tm_mon = 11;
  row.when.tm_mday = 13;
  row.when.tm_hour = 9;
  row.when.tm_min = 30;
  row.when.tm_sec = second;
  row.socket = "CH1";
  row.chip_name = "W25Q64";
  row.chip_id = 0xEF4017;
  row.data_file = "a,b.bin";
  row.byte_sum = 0x1234;
  row.steps = "erase+write+verify";
  row.result = result;
  row.seconds = 1.5;
  row.programmer = "TSY-0000-0000-0001";
  row.serial = serial;
  row.bench = "bench-1";
  return row;
}

class RecordDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<TestServer> found = TestServer::FromEnvironment();
    if (!found) GTEST_SKIP() << "no test server (run through ctest: record_database_tests)";
    server = *found;
    // A database of its own per test, so the tests do not see each other's rows.
    database = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : database) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string make = "psql -q -h " + server.dir + " -p " + server.port +
                             " -U tessary -d postgres -c 'DROP DATABASE IF EXISTS " + database +
                             "' -c 'CREATE DATABASE " + database + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    url = server.Url(database);
    spool = folder.path() / "records" / kRecordSpoolName;
  }
  std::vector<RecordCells> Stored() {
    std::vector<RecordCells> rows;
    std::string error;
    EXPECT_TRUE(ReadDatabaseRecord(url, "", rows, error)) << error;
    return rows;
  }

  TestServer server;
  std::string database;
  std::string url;
  ProgramFolder folder{false};
  std::filesystem::path spool;
};

TEST_F(RecordDatabase, ARowMakesTheTableAndIsStoredCellForCell) {
  const DatabaseRowOutcome outcome =
      RecordRowInDatabase(url, spool, NewRowId(), Row(7, "good", "00FE"));
  EXPECT_TRUE(outcome.kept);
  EXPECT_TRUE(outcome.sent) << outcome.error;
  EXPECT_EQ(outcome.spooled_before, 0u);
  EXPECT_EQ(ReadAll(spool), "") << "the spool is empty once the row is on the server";
  const std::vector<RecordCells> rows = Stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (RecordCells{"2026-12-13", "09:30:07", "CH1", "W25Q64", "EF4017", "a,b.bin",
                                  "00001234", "erase+write+verify", "good", "1.5",
                                  "TSY-0000-0000-0001", "00FE", "bench-1"}));
}

// The server goes away between chips and comes back: the rows made
// meanwhile wait in the spool and go with the next one, each stored once.
TEST_F(RecordDatabase, RowsWaitInTheSpoolWhileTheServerIsAway) {
  ASSERT_TRUE(RecordRowInDatabase(url, spool, NewRowId(), Row(1, "good", "01")).sent);
  server.Run("pause");
  const DatabaseRowOutcome away1 = RecordRowInDatabase(url, spool, NewRowId(), Row(2, "bad", "02"));
  const DatabaseRowOutcome away2 =
      RecordRowInDatabase(url, spool, NewRowId(), Row(3, "good", "02"));
  server.Run("resume");
  EXPECT_TRUE(away1.kept);
  EXPECT_FALSE(away1.sent);
  EXPECT_FALSE(away1.error.empty());
  EXPECT_EQ(away1.spooled_before, 0u);
  EXPECT_TRUE(away2.kept);
  EXPECT_FALSE(away2.sent);
  EXPECT_EQ(away2.spooled_before, 1u);
  EXPECT_EQ(ParseRecordText(ReadAll(spool)).size(), 2u);

  const DatabaseRowOutcome back = RecordRowInDatabase(url, spool, NewRowId(), Row(4, "good", "03"));
  EXPECT_TRUE(back.sent) << back.error;
  EXPECT_EQ(back.spooled_before, 2u);
  EXPECT_EQ(ReadAll(spool), "");
  std::vector<std::string> order;
  for (const RecordCells& row : Stored()) order.push_back(row[1] + " " + row[8] + " " + row[11]);
  EXPECT_EQ(order, (std::vector<std::string>{"09:30:01 good 01", "09:30:02 bad 02",
                                             "09:30:03 good 02", "09:30:04 good 03"}));
}

// A program that stopped after the server took the rows but before the
// spool was emptied sends them again: the ids keep them single.
TEST_F(RecordDatabase, ARowSentAgainIsStoredOnce) {
  const std::string id = NewRowId();
  ASSERT_TRUE(RecordRowInDatabase(url, spool, id, Row(1, "good", "")).sent);
  std::ofstream(spool, std::ios::binary)
      << id << "," << FormatProductionRow(Row(1, "good", "")) << "\n";
  ASSERT_TRUE(RecordRowInDatabase(url, spool, NewRowId(), Row(2, "good", "")).sent);
  EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(RecordDatabase, IdsAreVersionFourUuids) {
  const std::string a = NewRowId();
  const std::string b = NewRowId();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  for (const std::size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[dash], '-');
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

// The whole bench: auto runs on the simulated programmer write to the
// server; it goes away after the first chip and comes back before the
// third. The operator sees one line for each change, and the record counts
// every chip once.
TEST_F(RecordDatabase, AutoRunsOnTheBenchKeepEveryRowThroughAnOutage) {
  sim::SimulatorConfig config = sim::DefaultSimulatorConfig();
  sim::ChipConfig chip;
  chip.id_code = 0xEF4010;
  chip.capacity = 64 * 1024;
  chip.cells = sim::CellKind::Flash;
  config.sockets = {chip, std::nullopt};
  SimContext sim(config);
  ASSERT_TRUE(sim.Connect());
  AppContext& ctx = sim.ctx;
  ctx.Paths = PortablePaths(folder.path());
  ctx.RecordFile = url;
  ctx.Bench = "bench-7";
  ctx.DeviceInfo.DevSN = "TSY-0000-0000-0001";  // as the scan reads it
  Prj_Info_Struct& prj = ctx.CurrentPrj;
  prj.ChipType = ChipTypeId::Flash25;
  prj.ChipSize = chip.capacity;
  prj.PageSize = 256;
  prj.BlockSize = 0x10000;
  prj.ChipName = "TEST";
  static_cast<void>(SendChipParameters(ctx.link, prj));
  ctx.RamFile.Data.assign(chip.capacity, 0x5A);
  ctx.RamFile.DataLen = 4096;
  prj.OprWrite = prj.OprVerify = 1;

  const auto count_lines = [&ctx](const std::string& text) {
    int found = 0;
    for (const LogEntry& line : ctx.log.Lines()) found += line.text.find(text) != std::string::npos;
    return found;
  };
  EXPECT_TRUE(RunAutoSequence(ctx).recorded);
  server.Run("pause");
  EXPECT_TRUE(RunAutoSequence(ctx).recorded);
  EXPECT_TRUE(RunAutoSequence(ctx).recorded);
  server.Run("resume");
  EXPECT_TRUE(RunAutoSequence(ctx).recorded);
  EXPECT_EQ(count_lines("记录服务器无法连接"), 1);
  EXPECT_EQ(count_lines("记录服务器已恢复，暂存的记录已全部发送，条数：3"), 1);

  const std::vector<RecordCells> rows = Stored();
  ASSERT_EQ(rows.size(), 4u);
  for (const RecordCells& row : rows) {
    EXPECT_EQ(row[10], "TSY-0000-0000-0001");
    EXPECT_EQ(row[12], "bench-7");
  }
  const std::vector<YieldLine> total = SummariseRecord(rows, "", RecordGrouping::Total);
  ASSERT_EQ(total.size(), 1u);
  EXPECT_EQ(total[0].good, 4);
  EXPECT_EQ(total[0].bad, 0);
}

}  // namespace
}  // namespace tessary
