// The production record's rows and file, compared whole with the lines the
// README's format table describes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "operations/production_record.h"

namespace tessary {
namespace {

// The README's example row: 2026-12-10 19:37:46, W25X05 in CH1.
ProductionRow ExampleRow() {
  ProductionRow row;
  row.when.tm_year = 2026 - 1900;
  row.when.tm_mon = 11;
  row.when.tm_mday = 10;
  row.when.tm_hour = 19;
  row.when.tm_min = 37;
  row.when.tm_sec = 46;
  row.socket = "CH1";
  row.chip_name = "W25X05";
  row.chip_id = 0xEF3010;
  row.data_file = "a.bin";
  row.byte_sum = 0x007FC2CE;
  row.steps = "write+verify";
  row.result = "good";
  row.seconds = 0.06;
  return row;
}

TEST(ProductionRecord, HeaderNamesTheColumnsInOrder) {
  EXPECT_STREQ(kProductionRecordHeader,
               "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds");
}

// Each case changes some cells of the example row; the whole line is then
// as written here.
struct RowCase {
  const char* name;
  void (*change)(ProductionRow&);
  const char* line;
};

class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, AreWrittenCellByCell) {
  ProductionRow row = ExampleRow();
  GetParam().change(row);
  EXPECT_EQ(FormatProductionRow(row), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Record, Rows,
    ::testing::Values(
        RowCase{"ReadmeExample", [](ProductionRow&) {},
                "2026-12-10,19:37:46,CH1,W25X05,EF3010,a.bin,007FC2CE,write+verify,good,0.06"},
        // byte_sum is the sum: 8 digits, zero-padded, apart from chip_id.
        RowCase{"ByteSumIsTheSum",
                [](ProductionRow& r) {
                  r.byte_sum = 0x1;
                  r.chip_id = 0xC22017;
                  r.seconds = 12.345;
                },
                "2026-12-10,19:37:46,CH1,W25X05,C22017,a.bin,00000001,write+verify,good,12.35"},
        RowCase{"DualSocketRun",
                [](ProductionRow& r) {
                  r.socket = "CH1 & CH2";
                  r.steps = "erase+write+verify";
                  r.result = "good/bad";
                  r.byte_sum = 0xFFFFFFFF;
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

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProductionRecord, ANewFileStartsWithTheHeaderAndRowsAreAppended) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("tessary-record-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(folder);
  const std::filesystem::path file = folder / "records" / "2026-12-10.csv";
  ProductionRow second = ExampleRow();
  second.data_file = "a,b.bin";
  second.result = "bad";
  std::string error;
  ASSERT_TRUE(AppendProductionRow(file, ExampleRow(), error)) << error;
  ASSERT_TRUE(AppendProductionRow(file, second, error)) << error;
  EXPECT_EQ(ReadAll(file),
            "date,time,socket,chip,chip_id,data_file,byte_sum,steps,result,seconds\n"
            "2026-12-10,19:37:46,CH1,W25X05,EF3010,a.bin,007FC2CE,write+verify,good,0.06\n"
            "2026-12-10,19:37:46,CH1,W25X05,EF3010,\"a,b.bin\",007FC2CE,write+verify,bad,0.06\n");
  std::filesystem::remove_all(folder);
}

TEST(ProductionRecord, TheDailyFileIsNamedAfterTheDate) {
  std::tm when{};
  when.tm_year = 2027 - 1900;
  when.tm_mon = 1;
  when.tm_mday = 3;
  EXPECT_EQ(DailyRecordFile("records", when), std::filesystem::path("records") / "2027-02-03.csv");
}

}  // namespace
}  // namespace tessary
