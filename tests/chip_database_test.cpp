// The catalogue query helpers and statements on a small catalogue made from
// the real schema; chip type, voltage and capacity conversions; row to record.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_statements.h"
#include "catalogue/chip_database.h"
#include "catalogue/chip_listing.h"
#include "catalogue/chip_parameters.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
namespace sql = statements;

// One factory row for the ChipName table, in the order MakeCatalogue binds it: four texts, five
// integers, the hex code text, three more integers, then the adder text, which every fixture row
// shares through its default.
struct TestChip {
  std::string name, type, manuf, memory;
  int capacity, page, block, otp, voltage;
  std::string id;
  int para, para1, erase;
  std::string adder = "Halvern";
};

// A small catalogue: enough rows to tell orderings, filters and duplicate
// codes apart.
const std::vector<TestChip> kChips = {
    {"W25Q64", "25 FLASH", "WINBOND", "SPI FLASH", 8388608, 256, 65536, 768, 3300, "EF4017", 3, 0,
     100000},
    {"W25Q64JV", "25 FLASH", "WINBOND", "SPI FLASH", 8388608, 256, 65536, 768, 3300, "EF4017", 3, 0,
     100000},
    {"W25Q16", "25 FLASH", "WINBOND", "SPI FLASH", 2097152, 256, 65536, 768, 3300, "EF4015", 3, 0,
     25000},
    {"W25Q128FW", "25 FLASH", "WINBOND", "SPI FLASH", 16777216, 256, 65536, 768, 1800, "EF6018", 3,
     0, 200000},
    {"SST25VF016B", "25 FLASH", "SST", "SPI FLASH", 2097152, 256, 65536, 0, 3300, "BF2541", 3, 6,
     50},
    {"GD25Q32", "25 FLASH", "GIGADEVICE", "SPI FLASH", 4194304, 256, 65536, 1024, 3300, "C84016", 3,
     0, 32000},
    {"24C02", "24 EEPROM", "GENERIC", "I2C EEPROM", 256, 8, 256, 0, 5000, "002408", 1, 0, 160},
    {"24C16", "24 EEPROM", "GENERIC", "I2C EEPROM", 2048, 16, 2048, 0, 5000, "00240B", 1, 3, 640},
    {"AT24C64", "24 EEPROM", "ATMEL", "I2C EEPROM", 8192, 32, 8192, 0, 3300, "00240D", 2, 0, 1280},
    {"93C46", "93 EEPROM", "GENERIC", "MICROWIRE EEPROM", 128, 2, 128, 0, 5000, "009307", 6, 16,
     15},
    // Out-of-range values that the record narrows.
    {"ODD1", "SWD Flash", "TEST", "X", 70000, 70000, 65536, 65537, 2500, "000001", 300, 513, 7},
};

// Gives each test a fresh catalogue file built from the real schema. SetUp opens it in db, and
// TearDown closes and deletes it.
class Catalogue : public ::testing::Test {
 protected:
  // The file is named after the running test, so distinct tests never share one file.
  fs::path path =
      fs::path(::testing::TempDir()) /
      (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".dat");
  ChipDatabase db;

  void SetUp() override {
    // Clears a file left behind by an earlier run that stopped before TearDown, so the catalogue
    // is rebuilt from nothing.
    fs::remove(path);
    MakeCatalogue(path);
    std::string error;
    // A fatal failure here keeps the test body from running, so no test reads from an unopened
    // catalogue.
    ASSERT_TRUE(db.Open(path, error)) << error;
  }
  void TearDown() override {
    // The handle is closed before the file is deleted, so no open connection still refers to it.
    db.Close();
    fs::remove(path);
  }

  // The ASSERTs in this helper return only from the helper, so after a failure SetUp goes on to
  // Open and reports a second error.
  static void MakeCatalogue(const fs::path& file) {
    // If the schema file cannot be read, the stream stays empty and the schema step runs nothing.
    // The failure then shows at the first INSERT, as a missing table.
    std::ifstream in(fs::path(TESSARY_SOURCE_DIR) / "resources/catalogue/schema.sql");
    std::stringstream schema;
    schema << in.rdbuf();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &raw), SQLITE_OK);
    // Closes the scratch connection on every return from this helper, including an ASSERT that
    // returns early.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> handle(raw, &sqlite3_close);
    // One transaction without syncs: the file is scratch.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // sqlite3_exec runs the schema's statements one after another, so one call creates every
    // table.
    ASSERT_EQ(sqlite3_exec(raw, schema.str().c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(raw);
    // SWD ARM is enabled only in the last flag column, and partner Beta has an empty flag. The
    // start-up test expects both to be left out of the enabled lists.
    const char* fixed =
        "INSERT INTO [ChipType] VALUES ('25 FLASH','Enable','Enable','Enable'),"
        "('24 EEPROM','Enable','Enable','Enable'),('NAND FLASH','','Enable','Enable'),"
        "('SWD ARM','','','Enable');"
        "INSERT INTO [DevInfo] VALUES ('V1.0.0');"
        "INSERT INTO [Parterner] VALUES ('Partners','Alpha','https://alpha.example','Enable'),"
        "('Partners','Beta','https://beta.example',''),"
        "('Partners','Gamma','https://gamma.example','Enable');";
    ASSERT_EQ(sqlite3_exec(raw, fixed, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_stmt* insert = nullptr;
    // Placeholders are numbered in order and skip the three literals. The ninth ? (voltage) fills
    // the column after '001000', and erase, adder and note fill the last three. ParaNote reads
    // back as 'Address bytes' for every row.
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "INSERT INTO [ChipName] VALUES "
                                 "(?,?,?,?,?,?,?,?,'001000',?,?,?,?,'Address bytes','Flags',?,?,?)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    // i runs from 1 to 15 across the groups, so each group continues where the previous one
    // stopped.
    for (const TestChip& c : kChips) {
      int i = 1;
      for (const std::string* text : {&c.name, &c.type, &c.manuf, &c.memory}) {
        // SQLITE_TRANSIENT makes SQLite copy each text. The note below is a local that dies at the
        // end of every loop pass.
        sqlite3_bind_text(insert, i++, text->c_str(), -1, SQLITE_TRANSIENT);
      }
      for (int number : {c.capacity, c.page, c.block, c.otp, c.voltage}) {
        sqlite3_bind_int(insert, i++, number);
      }
      sqlite3_bind_text(insert, i++, c.id.c_str(), -1, SQLITE_TRANSIENT);
      for (int number : {c.para, c.para1, c.erase}) sqlite3_bind_int(insert, i++, number);
      sqlite3_bind_text(insert, i++, c.adder.c_str(), -1, SQLITE_TRANSIENT);
      // The Note column comes from the same conversion the tests check below, so a lookup of
      // W25Q64 shows CapacityText(8388608), that is "8MB". Every fixture capacity is positive, so
      // the cast keeps its value.
      const std::string note = CapacityText(static_cast<std::uint32_t>(c.capacity));
      sqlite3_bind_text(insert, i++, note.c_str(), -1, SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(raw);
      // Reset lets the one prepared statement run again for the next chip. Every pass binds all 15
      // placeholders anew.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // All rows become visible together at COMMIT, before the fixture opens the file through
    // ChipDatabase.
    ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  }

  // Reads one column from the current record to the end, in query order. Call it right after
  // RunQuery, while the cursor is still on the first record; it leaves the cursor at the end.
  std::vector<std::string> Column(std::string_view column) {
    std::vector<std::string> values;
    for (int n = db.RecordCount(); n > 0; --n) {
      values.push_back(db.FieldAsText(column));
      db.NextRecord();
    }
    return values;
  }

  using Names = std::vector<std::string>;
};

// --- opening -----------------------------------------------------------------

TEST(CatalogueFile, MissingFileIsReportedAndNeverCreated) {
  // The parent folder does not exist either, so any attempt to create the file would have to fail.
  const fs::path missing = fs::path(::testing::TempDir()) / "no_such_catalogue" / "login.dat";
  ChipDatabase db;
  std::string error;
  EXPECT_FALSE(db.Open(missing, error));
  // The error text must name the path the caller asked for.
  EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
  // Open must not create an empty catalogue where none existed.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(db.IsOpen());
}

TEST(CatalogueFile, AFileThatIsNoDatabaseIsRefused) {
  const fs::path junk = fs::path(::testing::TempDir()) / "junk_login.dat";
  // Four kilobytes of 'x' do not form an SQLite header, so Open has to find the file unusable
  // during the open or its first read.
  std::ofstream(junk, std::ios::binary) << std::string(4096, 'x');
  ChipDatabase db;
  std::string error;
  EXPECT_FALSE(db.Open(junk, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(db.IsOpen());
  fs::remove(junk);
}

TEST_F(Catalogue, AnOpenWaitsForALockAnotherConnectionHoldsForAMoment) {
  // Another program holds the whole file (an exclusive transaction keeps
  // readers out too) and lets go after half a second: the open's first
  // read must wait for it, not fail with "database is locked".
  db.Close();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &raw), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> other(raw, &sqlite3_close);
  // BEGIN EXCLUSIVE takes the write lock at once and keeps other connections from reading.
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The other connection lets go after 500 ms, so Open succeeds only if it keeps waiting at least
  // that long.
  std::thread holder([raw] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  });
  std::string error;
  const bool opened = db.Open(path, error);
  // Joined before the ASSERT below, because a fatal failure would otherwise destroy a joinable
  // thread and end the program.
  holder.join();
  ASSERT_TRUE(opened) << error;
  // After the lock is released, the single version row is readable.
  EXPECT_EQ(db.RunQuery(sql::kCatalogueVersion), 1);
}

TEST(CatalogueFile, EveryHelperOnAClosedCatalogueThrows) {
  ChipDatabase db;
  // With no open file, every reading or writing helper throws DatabaseError. The record count
  // reads 0, and NextRecord does nothing.
  EXPECT_THROW(db.RunQuery(sql::kCatalogueVersion), DatabaseError);
  EXPECT_THROW(db.ExecStatement(sql::kDeleteUserChip, {"a", "b", "c"}), DatabaseError);
  EXPECT_THROW((void)db.FieldAsText("Version"), DatabaseError);
  EXPECT_THROW((void)db.FieldAsInteger("Version"), DatabaseError);
  EXPECT_EQ(db.RecordCount(), 0);
  db.NextRecord();  // harmless
}

// --- query helpers -------------------------------------------------------------

TEST_F(Catalogue, RunQueryCountsFirstAndReadsFromTheFirstRecordOn) {
  // WINBOND has four 25 FLASH rows. By capacity they are W25Q16 (2 MB), the two W25Q64 rows (8 MB)
  // and W25Q128FW (16 MB).
  const int n = db.RunQuery(sql::kChipNamesByCapacity, {"25 FLASH", "WINBOND"});
  ASSERT_EQ(n, 4);
  EXPECT_EQ(db.RecordCount(), 4);
  EXPECT_EQ(db.FieldAsText("ChipName"), "W25Q16");  // positioned on the first record
  EXPECT_EQ(db.FieldAsText("ChipName"), "W25Q16");  // reading does not move
  db.NextRecord();
  // The two 8 MB rows tie on capacity, so only their shared prefix is checked.
  EXPECT_EQ(db.FieldAsText("ChipName").substr(0, 6), "W25Q64");  // two of 8 MB: either first
  db.NextRecord();
  // Moves past the second 8 MB row, whichever of the two it is.
  db.NextRecord();
  EXPECT_EQ(db.FieldAsText("ChipName"), "W25Q128FW");
  EXPECT_FALSE(db.AtEnd());
  db.NextRecord();
  // AtEnd turns true only after moving past the fourth record, not while standing on it.
  EXPECT_TRUE(db.AtEnd());
  db.NextRecord();  // stays at the end
  EXPECT_TRUE(db.AtEnd());
  // At the end a read throws rather than giving back the last record's value.
  EXPECT_THROW((void)db.FieldAsText("ChipName"), DatabaseError);
}

TEST_F(Catalogue, FieldsAreFoundByNameWhateverTheCase) {
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"W25Q64"}), 1);
  // The Note column holds "8MB" because MakeCatalogue filled it from CapacityText(8388608).
  EXPECT_EQ(db.FieldAsText("NOTE"), "8MB");
  EXPECT_EQ(db.FieldAsText("chipid"), "EF4017");
  EXPECT_EQ(db.FieldAsInteger("capacity"), 8388608);
  EXPECT_EQ(db.FieldAsText("Capacity"), "8388608");  // integers read as text too
  // An unknown column name throws from both the text and the integer reader.
  EXPECT_THROW((void)db.FieldAsText("Colour"), DatabaseError);
  EXPECT_THROW((void)db.FieldAsInteger("Colour"), DatabaseError);
}

TEST_F(Catalogue, ALookupWithoutMatchIsNoError) {
  // No match gives a count of 0, and the cursor is already at the end.
  EXPECT_EQ(db.RunQuery(sql::kChipByName, {"W25Q999"}), 0);
  EXPECT_TRUE(db.AtEnd());
  // No fixture row has the type 45 EEPROM, so it has no manufacturers.
  EXPECT_EQ(db.RunQuery(sql::kManufacturersOfType, {"45 EEPROM"}), 0) << "a type with no chips";
}

TEST_F(Catalogue, ARejectedStatementThrowsAndLeavesNoResult) {
  // This gives one live record first, to show that the failed query below discards it.
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"W25Q64"}), 1);
  try {
    db.RunQuery("select * from [NoSuchTable]");
    FAIL() << "no error";
  } catch (const DatabaseError& e) {
    // The exception text names the unknown table.
    EXPECT_NE(std::string(e.what()).find("NoSuchTable"), std::string::npos) << e.what();
  }
  // After a failed query no earlier result remains to be read.
  EXPECT_EQ(db.RecordCount(), 0);
  EXPECT_THROW((void)db.FieldAsText("ChipName"), DatabaseError);
  EXPECT_THROW(db.RunQuery("select from where"), DatabaseError);
  EXPECT_THROW(db.ExecStatement("UPDATE [ChipName] SET Nope = 1"), DatabaseError);
  // A statement that smuggles in a second one is refused whole.
  EXPECT_THROW(db.ExecStatement("DELETE FROM [DevInfo]; DELETE FROM [ChipName]"), DatabaseError);
  // Neither DELETE ran, so all eleven fixture rows remain.
  EXPECT_EQ(db.RunQuery("select * from [ChipName]"), static_cast<int>(kChips.size()));
}

TEST_F(Catalogue, TheNumberOfValuesMustMatchThePlaceholders) {
  // kChipByName has one placeholder, so both zero values and two values are refused before the
  // query runs.
  EXPECT_THROW(db.RunQuery(sql::kChipByName), DatabaseError);
  EXPECT_THROW(db.RunQuery(sql::kChipByName, {"a", "b"}), DatabaseError);
}

TEST_F(Catalogue, FieldAsIntegerConvertsNumbersAndNumericTextOnly) {
  // Four texts and a NULL are added next to the fixture's V1.0.0 row. The checks below assume they
  // come back in the order they were inserted.
  db.ExecStatement("INSERT INTO [DevInfo] VALUES (?)", {"256"});
  db.ExecStatement("INSERT INTO [DevInfo] VALUES (?)", {" -42 "});
  db.ExecStatement("INSERT INTO [DevInfo] VALUES (?)", {"V1.0.0x"});
  db.ExecStatement("INSERT INTO [DevInfo] VALUES (?)", {""});
  db.ExecStatement("INSERT INTO [DevInfo] VALUES (NULL)");
  ASSERT_EQ(
      db.RunQuery("select Version from [DevInfo] where Version <> 'V1.0.0' OR Version IS NULL"), 5);
  // "256" converts as it stands.
  EXPECT_EQ(db.FieldAsInteger("Version"), 256);
  db.NextRecord();
  // The spaces around " -42 " are accepted.
  EXPECT_EQ(db.FieldAsInteger("Version"), -42);
  db.NextRecord();
  // Trailing letters after a number make "V1.0.0x" throw.
  EXPECT_THROW((void)db.FieldAsInteger("Version"), DatabaseError);
  db.NextRecord();
  // Empty text is not read as zero.
  EXPECT_THROW((void)db.FieldAsInteger("Version"), DatabaseError) << "empty text";
  db.NextRecord();
  // NULL reads as 0 from the integer reader and as "" from the text reader.
  EXPECT_EQ(db.FieldAsInteger("Version"), 0) << "NULL";
  EXPECT_EQ(db.FieldAsText("Version"), "");
}

TEST_F(Catalogue, UnsignedThirtyTwoBitValuesSurviveAndLargerOnesThrow) {
  // The values are passed as long long, so they are stored as integers, not as text. 4294967295 is
  // 2^32 − 1, the largest value of a uint32.
  db.ExecStatement("UPDATE [ChipName] SET Capacity = ? where ChipName = ?",
                   {4294967295LL, "W25Q16"});
  db.ExecStatement("UPDATE [ChipName] SET Capacity = ? where ChipName = ?",
                   {4294967296LL, "W25Q64"});
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"W25Q16"}), 1);
  // The full unsigned 32-bit range comes back intact after the cast.
  EXPECT_EQ(static_cast<std::uint32_t>(db.FieldAsInteger("Capacity")), 4294967295u);
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"W25Q64"}), 1);
  // 4294967296 is one past the 32-bit range, so the integer reader throws.
  EXPECT_THROW((void)db.FieldAsInteger("Capacity"), DatabaseError);
}

TEST_F(Catalogue, MoveToAndSetFieldServeAGridWithoutTouchingTheFile) {
  // EF4017 is shared by two rows, so this query gives indices 0 and 1.
  ASSERT_EQ(db.RunQuery(sql::kChipsById, {"EF4017"}), 2);
  db.MoveTo(1);
  EXPECT_EQ(db.FieldAsText("ChipName"), "W25Q64JV");
  // SetField changes only the result held in memory. The new query below reads "8MB" again from
  // the file.
  db.SetField("Note", "shown");
  EXPECT_EQ(db.FieldAsText("Note"), "shown");
  // With two records, index 2 is out of range and throws.
  EXPECT_THROW(db.MoveTo(2), DatabaseError);
  EXPECT_EQ(db.ColumnNames().front(), "ChipName");
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"W25Q64JV"}), 1);
  EXPECT_EQ(db.FieldAsText("Note"), "8MB");
}

// --- the statements ------------------------------------------------------------

TEST_F(Catalogue, StartUpStatementsReadVersionTypesAndPartners) {
  ASSERT_EQ(db.RunQuery(sql::kCatalogueVersion), 1);
  EXPECT_EQ(db.FieldAsText("Version"), "V1.0.0");
  // Chip types come back in their insertion order. SWD ARM, whose flags are empty in the first two
  // columns, is left out.
  db.RunQuery(sql::kEnabledChipTypes);
  EXPECT_EQ(Column("TypeName"), (Names{"25 FLASH", "24 EEPROM", "NAND FLASH"}));
  // Partners with an empty flag (Beta) are dropped. Alpha and Gamma keep their insertion order.
  db.RunQuery(sql::kEnabledPartners);
  EXPECT_EQ(Column("pName"), (Names{"Alpha", "Gamma"}));
}

TEST_F(Catalogue, SelectionListsManufacturersOnceAndNamesByCapacity) {
  db.RunQuery(sql::kManufacturersOfType, {"25 FLASH"});
  Names manufacturers = Column("ManufName");
  // Sorted before comparing, because only the distinct set is checked here. WINBOND appears once
  // although it has four rows.
  std::sort(manufacturers.begin(), manufacturers.end());
  EXPECT_EQ(manufacturers, (Names{"GIGADEVICE", "SST", "WINBOND"}));

  // GENERIC makes two 24 EEPROMs, 24C02 (256 bytes) and 24C16 (2048). ATMEL's AT24C64 has the same
  // type but falls outside the filter.
  db.RunQuery(sql::kChipNamesByCapacityAfterMatch, {"24 EEPROM", "GENERIC"});
  EXPECT_EQ(Column("ChipName"), (Names{"24C02", "24C16"}));
  EXPECT_EQ(db.RunQuery(sql::kChipNamesOfManufacturer, {"25 FLASH", "WINBOND"}), 4);
  // No fixture row is made by MACRONIX.
  EXPECT_EQ(db.RunQuery(sql::kChipNamesByCapacity, {"25 FLASH", "MACRONIX"}), 0);
}

TEST_F(Catalogue, TwoChipsWithOneCodeAreBothFoundByCode) {
  db.RunQuery(sql::kChipsById, {"EF4017"});
  // Both rows with code EF4017 are returned, in insertion order.
  EXPECT_EQ(Column("ChipName"), (Names{"W25Q64", "W25Q64JV"}));
  EXPECT_EQ(db.RunQuery(sql::kChipsById, {"EF4016"}), 0);
}

TEST_F(Catalogue, TemplatesAreTheWinbondAndSstSerialFlashes) {
  // Of the 25 FLASH rows, GIGADEVICE's GD25Q32 is the only one left out of the templates. The
  // names are sorted because the statement's order is not checked.
  db.RunQuery(sql::kTemplateChips);
  Names names = Column("ChipName");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"SST25VF016B", "W25Q128FW", "W25Q16", "W25Q64", "W25Q64JV"}));
}

// The user-chip round trip, with a quote in every text the operator types:
// values are bound, so the quote is stored as it stands and changes nothing
// else.
TEST_F(Catalogue, UserChipsAreAddedChangedAndDeletedWithQuotesInTheirTexts) {
  // The fixture holds only factory rows, so it has no user chips.
  EXPECT_EQ(db.RunQuery(sql::kUserChips), 0);
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"W25Q64"}), 1);
  // The template's values are copied as text, as the user-chip window does.
  std::vector<Value> values = {"Bob's 25Q64",
                               db.FieldAsText("Capacity"),
                               db.FieldAsText("PageSize"),
                               db.FieldAsText("MemoryType"),
                               db.FieldAsText("ChipType"),
                               "O'Brien Semi",
                               db.FieldAsText("BlockSize"),
                               db.FieldAsText("OTPSize"),
                               db.FieldAsText("OTPAddr"),
                               db.FieldAsText("Voltage"),
                               "AB'CDE",
                               db.FieldAsText("ChipPara"),
                               db.FieldAsText("ChipPara1"),
                               db.FieldAsText("Para1Note") + " ",
                               db.FieldAsText("ParaNote") + " ",
                               db.FieldAsText("EraseTime"),
                               "USER"};
  // Guards the placeholder count of kInsertUserChip: a seventeenth value added or removed fails
  // here, not inside ExecStatement.
  ASSERT_EQ(values.size(), sql::kInsertUserChipValueCount);
  db.ExecStatement(sql::kInsertUserChip, values);
  // A statement run through ExecStatement leaves no result set behind.
  EXPECT_EQ(db.RecordCount(), 0);

  ASSERT_EQ(db.RunQuery(sql::kUserChips), 1);
  ASSERT_EQ(db.RunQuery(sql::kUserChipByName, {"Bob's 25Q64"}), 1);
  EXPECT_EQ(db.FieldAsText("ManufName"), "O'Brien Semi");
  EXPECT_EQ(db.FieldAsText("ChipID"), "AB'CDE");
  // The trailing space appended above is stored as given.
  EXPECT_EQ(db.FieldAsText("ParaNote"), "Address bytes ");
  EXPECT_EQ(db.FieldAsInteger("Capacity"), 8388608);
  EXPECT_EQ(db.FieldAsInteger("Voltage"), 3300);
  EXPECT_EQ(db.FieldAsText("Adder"), "USER");

  // The values are the new name, capacity, manufacturer and code, then the old name that finds the
  // row. Here the code changes from AB'CDE to AB'CDF.
  db.ExecStatement(sql::kUpdateUserChip,
                   {"Bob's 25Q64", "2097152", "O'Brien Semi", "AB'CDF", "Bob's 25Q64"});
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"Bob's 25Q64"}), 1);
  EXPECT_EQ(db.FieldAsInteger("Capacity"), 2097152);
  EXPECT_EQ(db.FieldAsText("ChipID"), "AB'CDF");

  // The delete has to match name, manufacturer and code together, so the stale code AB'CDE finds
  // nothing.
  db.ExecStatement(sql::kDeleteUserChip, {"Bob's 25Q64", "O'Brien Semi", "AB'CDE"});
  EXPECT_EQ(db.RunQuery(sql::kUserChips), 1) << "the code no longer matches: nothing deleted";
  db.ExecStatement(sql::kDeleteUserChip, {"Bob's 25Q64", "O'Brien Semi", "AB'CDF"});
  EXPECT_EQ(db.RunQuery(sql::kUserChips), 0);
  // The factory rows are untouched by the whole round trip.
  EXPECT_EQ(db.RunQuery("select * from [ChipName]"), static_cast<int>(kChips.size()));
}

TEST_F(Catalogue, DeleteNeverTouchesFactoryRows) {
  // The name, manufacturer and code match the factory row exactly, yet the row stays.
  db.ExecStatement(sql::kDeleteUserChip, {"W25Q64", "WINBOND", "EF4017"});
  EXPECT_EQ(db.RunQuery(sql::kChipByName, {"W25Q64"}), 1);
}

// --- chip search -----------------------------------------------------------------

TEST(ChipSearchStatement, TypeConditionHasOnePlaceholderPerTypeAndIsFalseWithoutTypes) {
  // With no types, the condition is always false. A search then returns nothing instead of being
  // built with empty parentheses.
  EXPECT_EQ(sql::SearchTypeCondition(0), "(1 = 0)");
  EXPECT_EQ(sql::SearchTypeCondition(1), "(ChipType = ?)");
  EXPECT_EQ(sql::SearchTypeCondition(3), "(ChipType = ? OR ChipType = ? OR ChipType = ?)");
  const std::vector<std::string> types = {"25 FLASH", "NAND FLASH"};
  // The search text becomes the first bound value, followed by one value per type, in the order
  // the placeholders appear.
  const sql::BoundStatement s = sql::ChipSearch("25Q", types);
  EXPECT_EQ(s.sql,
            "select * from [ChipName] where ChipName like ? ESCAPE '\\' AND "
            "(ChipType = ? OR ChipType = ?) ORDER BY Capacity ASC");
  ASSERT_EQ(s.values.size(), 3u);
  EXPECT_EQ(std::get<std::string>(s.values[0].Get()), "%25Q%");
  // Backslash, % and _ are each escaped with a backslash, and the text is wrapped in %. So
  // "a%b_c\d" becomes "%a\%b\_c\\d%".
  EXPECT_EQ(sql::ContainsPattern("a%b_c\\d"), "%a\\%b\\_c\\\\d%");
}

TEST_F(Catalogue, SearchListsMatchingChipsOfAvailableTypesSmallestFirst) {
  const std::vector<std::string> types = {"25 FLASH", "24 EEPROM"};
  // "q1" matches W25Q16 (2 MB) and W25Q128FW (16 MB) regardless of case, listed smallest first.
  sql::BoundStatement s = sql::ChipSearch("q1", types);  // LIKE ignores case
  db.RunQuery(s.sql, s.values);
  EXPECT_EQ(Column("ChipName"), (Names{"W25Q16", "W25Q128FW"}));

  s = sql::ChipSearch("Q", types);
  // Five names contain Q: two W25Q64 rows, W25Q16, W25Q128FW and GD25Q32. Only the order of
  // capacities is checked, because the two 8 MB rows tie.
  ASSERT_EQ(db.RunQuery(s.sql, s.values), 5);
  std::vector<std::uint32_t> capacities;
  // The comma part moves to the next record after each read.
  for (int n = db.RecordCount(); n > 0; --n, db.NextRecord()) {
    capacities.push_back(static_cast<std::uint32_t>(db.FieldAsInteger("Capacity")));
  }
  EXPECT_TRUE(std::is_sorted(capacities.begin(), capacities.end()));

  // Only 24 EEPROM is kept. All three of its rows contain "2", ordered 256, 2048 and 8192 bytes.
  s = sql::ChipSearch("2", {types.begin() + 1, types.end()});
  db.RunQuery(s.sql, s.values);
  EXPECT_EQ(Column("ChipName"), (Names{"24C02", "24C16", "AT24C64"}));
}

TEST_F(Catalogue, SearchTextWithQuotesOrWildcardsIsJustText) {
  const std::vector<std::string> types = {"25 FLASH"};
  // Each text is escaped and bound, so it is compared as plain characters. No 25 FLASH name
  // contains a quote, a wildcard or a backslash, so nothing matches.
  for (const char* text : {"'", "W25Q64'", "%", "_", "Q%4", "' OR '1'='1", "\\"}) {
    const sql::BoundStatement s = sql::ChipSearch(text, types);
    EXPECT_EQ(db.RunQuery(s.sql, s.values), 0) << text;
  }
  const sql::BoundStatement none = sql::ChipSearch("W25", {});
  EXPECT_EQ(db.RunQuery(none.sql, none.values), 0) << "no type available";
}

// --- listing for the command line ---------------------------------------------------

TEST_F(Catalogue, ListChipsFiltersByTypeMakerAndTextSmallestFirst) {
  // With no filters every fixture row is listed. The smallest is 93C46, whose 128 bytes read as
  // "128B".
  std::vector<ChipListing> all = ListChips(db, std::nullopt, std::nullopt, "");
  ASSERT_EQ(all.size(), kChips.size());
  EXPECT_EQ(all.front().name, "93C46");
  EXPECT_EQ(all.front().capacity_text, "128B");

  // Type and manufacturer match here regardless of case, and "64" keeps the two W25Q64 rows. The
  // fields come back exactly as stored.
  std::vector<ChipListing> winbond = ListChips(db, "25 flash", "winbond", "64");
  ASSERT_EQ(winbond.size(), 2u);
  EXPECT_EQ(winbond[0].name, "W25Q64");
  EXPECT_EQ(winbond[0].type, "25 FLASH");
  EXPECT_EQ(winbond[0].manufacturer, "WINBOND");
  EXPECT_EQ(winbond[0].capacity, 8388608u);
  EXPECT_EQ(winbond[0].capacity_text, "8MB");
  EXPECT_EQ(winbond[0].id, "EF4017");
  EXPECT_EQ(winbond[1].name, "W25Q64JV");

  EXPECT_EQ(ListChips(db, "24 EEPROM", std::nullopt, "").size(), 3u);
  EXPECT_TRUE(ListChips(db, std::nullopt, "Nobody", "").empty());
  // "%" is matched as a literal character, and no name contains it.
  EXPECT_TRUE(ListChips(db, std::nullopt, std::nullopt, "%").empty());
}

// --- codes and texts ------------------------------------------------------------------

TEST(ChipTypeCodes, ExactCaseSensitiveNamesGiveOneToEight) {
  // Only the exact names give the codes 1 to 8. A different case, a trailing space, "SWD Flash" or
  // an empty name gives 0.
  const std::vector<std::pair<std::string, int>> cases = {
      {"25 FLASH", 1},  {"24 EEPROM", 2}, {"25 EEPROM", 3}, {"45 EEPROM", 4},
      {"93 EEPROM", 5}, {"95 EEPROM", 6}, {"SWD ARM", 7},   {"NAND FLASH", 8},
      {"SWD Flash", 0}, {"25 flash", 0},  {"25 FLASH ", 0}, {"", 0}};
  for (const auto& [name, code] : cases) {
    EXPECT_EQ(TypeCodeByte(ChipTypeCode(name)), code) << name;
    if (code != 0) {
      // For each named code, ChipTypeName turns it back into the same name.
      EXPECT_EQ(ChipTypeName(static_cast<ChipTypeId>(code)), name);
    }
  }
  EXPECT_EQ(ChipTypeName(ChipTypeId::Other), "");
}

TEST(VoltageCodes, OnlyOnePointEightAndFiveVoltsHaveCodes) {
  EXPECT_EQ(VoltageCode(1800), 1);
  EXPECT_EQ(VoltageCode(5000), 2);
  // Only exactly 1800 and exactly 5000 have codes. Neighbours such as 1801, 3300 and negative
  // values give 0.
  for (int other : {3300, 0, 2500, 1801, -1800}) EXPECT_EQ(VoltageCode(other), 0) << other;
}

TEST(CapacityTexts, WholeUnitsWithTruncatingShifts) {
  // The cases show bytes below 1024, kilobytes below 1048576 and megabytes above, each truncated
  // by a shift. For example 1536 >> 10 = 1, 3145729 >> 20 = 3 and 4294967295 >> 20 = 4095.
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {{0, "0B"},
                                                                    {1, "1B"},
                                                                    {1023, "1023B"},
                                                                    {1024, "1KB"},
                                                                    {1536, "1KB"},
                                                                    {1048575, "1023KB"},
                                                                    {1048576, "1MB"},
                                                                    {3145729, "3MB"},
                                                                    {8388608, "8MB"},
                                                                    {134217728, "128MB"},
                                                                    {4294967295u, "4095MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(CapacityText(bytes), text) << bytes;
}

// --- row to record ----------------------------------------------------------------------

TEST_F(Catalogue, ReadChipRowFillsTheChipFieldsAndLeavesTheNameToTheCaller) {
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"GD25Q32"}), 1);
  // The record is given a name and a voltage code of 9 first, so the checks show which fields
  // ReadChipRow overwrites.
  Prj_Info_Struct record;
  record.ChipName = "held";
  record.ChipVolt = 9;
  ReadChipRow(db, record);
  EXPECT_EQ(record.ChipType, ChipTypeId::Flash25);
  EXPECT_EQ(record.ChipSize, 4194304u);
  EXPECT_EQ(record.BlockSize, 65536u);
  EXPECT_EQ(record.EraseTime, 32000u);
  EXPECT_EQ(record.PageSize, 256);
  EXPECT_EQ(record.OTPSize, 1024);
  // 3300 mV has no voltage code, so the 9 set above becomes 0.
  EXPECT_EQ(record.ChipVolt, 0) << "3300 mV";
  EXPECT_EQ(record.ChipPara, 3);
  EXPECT_EQ(record.ChipPara1, 0);
  // The hex text C84016 becomes the number 0xC84016.
  EXPECT_EQ(record.ChipID, 0xC84016u) << "the production record names it";
  // The name stays whatever the caller had put there.
  EXPECT_EQ(record.ChipName, "held");
  EXPECT_TRUE(record.ChipSelected());

  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"W25Q128FW"}), 1);
  ReadChipRow(db, record);
  // 1800 mV gives code 1. The next row's 5000 mV gives code 2.
  EXPECT_EQ(record.ChipVolt, 1);
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"24C02"}), 1);
  ReadChipRow(db, record);
  EXPECT_EQ(record.ChipVolt, 2);
  EXPECT_EQ(record.ChipType, ChipTypeId::Eeprom24);
  EXPECT_EQ(record.PageSize, 8);
}

TEST_F(Catalogue, ReadChipRowNarrowsEachValueToItsField) {
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"ODD1"}), 1);
  Prj_Info_Struct record;
  ReadChipRow(db, record);
  EXPECT_EQ(record.ChipType, ChipTypeId::Other) << "\"SWD Flash\" is no chip type";
  // 70000 keeps its low 16 bits, 70000 & 0xFFFF = 4464.
  EXPECT_EQ(record.PageSize, 70000 & 0xFFFF);
  // 65537 keeps its low 16 bits, which give 1.
  EXPECT_EQ(record.OTPSize, 1);
  EXPECT_EQ(record.ChipVolt, 0);
  // 300 & 0xFF = 44. 513 & 0xFF = 1.
  EXPECT_EQ(record.ChipPara, 300 & 0xFF);
  EXPECT_EQ(record.ChipPara1, 513 & 0xFF);
  EXPECT_EQ(record.ChipID, 1u);
}

TEST_F(Catalogue, ReadChipRowWithABadFieldLeavesTheRecordAlone) {
  // 'slow' is text with no number in it, so reading EraseTime as an integer throws.
  db.ExecStatement("UPDATE [ChipName] SET EraseTime = 'slow' where ChipName = ?", {"W25Q16"});
  ASSERT_EQ(db.RunQuery(sql::kChipByName, {"W25Q16"}), 1);
  Prj_Info_Struct record;
  EXPECT_THROW(ReadChipRow(db, record), DatabaseError);
  // ChipSize and ChipType both keep their defaults, so the error came before any field was
  // written.
  EXPECT_EQ(record.ChipSize, 0u);
  EXPECT_EQ(record.ChipType, ChipTypeId::Other);
}

}  // namespace
}  // namespace tessary
