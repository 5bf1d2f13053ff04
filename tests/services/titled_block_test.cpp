/*
 * Tests for READ_TITLED_BLOCK, which finds a section by its title key and reads it into caller
 * arrays in one of several modes, and for READ_CATEGORY_GRID, which fills per-element values from
 * such sections. Each test hands data text to the fixture, calls a reader, then compares the
 * arrays and the print file's lines; fatal_report gathers the lines of a fatal report. The
 * fixture's TitledBlockState carries the last item read from one call to the next and is quoted in
 * end-of-file reports. Loops over cases therefore reset it, reopen the print unit to empty it,
 * and, where needed, close the data unit between cases.
 */
#include "services/titled_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "section_fixture.h"

namespace quendal {
namespace {

// Wrappers that pass the fixture's io, state, DATA_UNIT and PRINT_UNIT, so each test names only
// the mode, key, counts and targets.
struct TitledBlockTest : SectionFixture {
  // The meaning of na, nb and nc depends on the mode, as the tests use them. For integers and
  // reals the count is na x nb. Grids have na columns and nb rows, and nc is the category count of
  // an integer grid. Items and soils take na as the leading dimension and nc as the item or soil
  // count. Only text mode uses `text`.
  void read(int mode, std::string_view key, int na, int nb, int nc, std::string* text,
            std::span<int> ints, std::span<double> reals) {
    READ_TITLED_BLOCK(io, state, mode, DATA_UNIT, PRINT_UNIT, key, na, nb, nc, text, ints, reals);
  }
  // Integer mode with no text and an empty real span; na x nb values go into `ints`.
  void read_ints(std::string_view key, int na, int nb, std::span<int> ints) {
    read(TITLED_INTEGERS, key, na, nb, 0, nullptr, ints, {});
  }
};

// ---- title lines ---------------------------------------------------------------------

TEST_F(TitledBlockTest, KeyAnywhereInTheTitleLineMatchesSilently) {
  // The key sits mid-line, after other words, and still matches: no warning is printed and no
  // error is counted.
  data("  soils and layers :VS03 (counts)\n4 5\n");
  std::vector<int> v(2);
  read_ints(":VS03", 2, 1, v);
  EXPECT_EQ(v, (std::vector<int>{4, 5}));
  EXPECT_EQ(print_text(), "");
  EXPECT_EQ(io.errors.ERROR_TOTAL, 0);
}

// Only the contaminant section readers ask for the key on its own; the other data files
// keep being read as before.
TEST_F(TitledBlockTest, KeyFollowedByALetterStillMatches) {
  // ":SY41" matches ":SY41a" because the letter after the key does not stop the match, so sections
  // whose keys share a prefix are told apart only by the order they are read in.
  data(":SY41a sections\n4 5\n");
  std::vector<int> v(2);
  read_ints(":SY41", 2, 1, v);
  EXPECT_EQ(print_text(), "");
}

TEST_F(TitledBlockTest, TitleWithoutKeyWarnsAndTheSectionIsStillRead) {
  // A wrong title is only a warning: the block below it is still read as the section asked for, so
  // v becomes 7.
  data(":VS04 wrong section\n7\n");
  int v = 0;
  read_ints(":VS03", 1, 1, std::span<int>(&v, 1));
  EXPECT_EQ(v, 7);
  // the line found is quoted at its full 80 characters
  const std::string found = padded(":VS04 wrong section", 80);
  EXPECT_EQ(print_lines(),
            (std::vector<std::string>{
                "", " !!!    WARNING 0002 at time =        0.00 hours",
                "        Title line mismatch: expected \":VS03\" but found \"" + found + "\""}));
  // The mismatch counts once as a warning of number 2 and not as an error.
  EXPECT_EQ(io.errors.ERROR_COUNTS(2, 0), 1);
}

TEST_F(TitledBlockTest, EndOfFileAtATitleNamesTheHeadingAndTheLastItemRead) {
  // First call of the run: nothing read yet.
  data("");
  // An empty file and a fresh state: end of file at the title is fatal error 3, and with nothing
  // read yet the report shows a placeholder for the last item.
  auto lines = fatal_report([&] { read_ints(":VS03", 1, 1, {}); });
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], fatal_heading(3));
  EXPECT_EQ(lines[1], "        Reading heading: :VS03; last item was: ( nothing read yet )");
}

TEST_F(TitledBlockTest, EndOfFileAfterASectionShowsThatSectionsTitle) {
  // After the first section the state remembers its title line, which the report for the second
  // section's end of file quotes as the last item read.
  data(":VS03 counts\n1\n");
  int v = 0;
  read_ints(":VS03", 1, 1, std::span<int>(&v, 1));
  auto lines = fatal_report([&] { read_ints(":VS04", 1, 1, std::span<int>(&v, 1)); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "        Reading heading: :VS04; last item was: :VS03 counts");
  // the record reader's account of the failure follows as a continuation line
  EXPECT_NE(lines[2].find("data.txt"), std::string::npos) << lines[2];
}

TEST_F(TitledBlockTest, EndOfFileAfterTheFileCheckShowsTheStatusLine) {
  data("");
  // A file check with key "VSD" writes the open status line, and that line becomes the last item
  // named in the report that follows.
  read(TITLED_CHECK_OPEN, "VSD", 0, 0, 0, nullptr, {}, {});
  auto lines = fatal_report([&] { read_ints(":VS01", 1, 1, {}); });
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "        Reading heading: :VS01; last item was: VSD data file open: unit 11; " +
                          data_path);
}

// ---- data file status -------------------------------------------------------------------

TEST_F(TitledBlockTest, OpenAndCloseEchoTheFileOnThePrintFile) {
  data("");
  // Open then close: each writes a status line followed by a blank, and the close leaves the data
  // unit shut.
  read(TITLED_CHECK_OPEN, "SYD", 0, 0, 0, nullptr, {}, {});
  read(TITLED_CLOSE, "SYD", 0, 0, 0, nullptr, {}, {});
  EXPECT_FALSE(io.units.is_open(DATA_UNIT));
  EXPECT_EQ(print_lines(),
            (std::vector<std::string>{" SYD data file open: unit 11; " + data_path, "",
                                      " SYD data file closed: unit 11; " + data_path, ""}));
  // the status line is written at its full 80 characters after the blank
  io.units.flush_all();
  std::string raw = testing::read_file(print_path);
  // The first line is 81 characters long: the leading blank and then 80 columns of status text.
  EXPECT_EQ(raw.substr(0, raw.find('\n')).size(), 81u);
}

TEST_F(TitledBlockTest, CheckOfAClosedUnitIsFatalError4) {
  // No data() call was made, so DATA_UNIT is not open; checking it is fatal error 4 and names the
  // unit.
  auto lines = fatal_report([&] { read(TITLED_CHECK_OPEN, "SYD", 0, 0, 0, nullptr, {}, {}); });
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], fatal_heading(4));
  EXPECT_EQ(lines[1], "        SYD data file not open: unit 11");
}

TEST_F(TitledBlockTest, ASectionOfAClosedUnitIsFatalError3NamingTheUnit) {
  int v = 0;
  // Reading a section from the unopened unit fails at the title as error 3, and the continuation
  // line names unit 11 as not open.
  auto lines = fatal_report([&] { read_ints(":VS03", 1, 1, std::span<int>(&v, 1)); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], fatal_heading(3));
  EXPECT_EQ(lines[1], "        Reading heading: :VS03; last item was: ( nothing read yet )");
  EXPECT_NE(lines[2].find("Unit 11 is not open"), std::string::npos) << lines[2];
}

// ---- the modes ------------------------------------------------------------------------------

TEST_F(TitledBlockTest, TextModeCutsOrPadsToTheTextsLength) {
  data(":SY01 title\nA run title that is long\n:SY02 version\nv4.2\n");
  std::string title(10, ' '), version(8, 'x');
  // Text mode replaces the whole target: the 10-character title is cut from the longer line, and
  // the 8-character version, which held 'x's, is padded with blanks.
  read(TITLED_TEXT, ":SY01", 0, 0, 0, &title, {}, {});
  read(TITLED_TEXT, ":SY02", 0, 0, 0, &version, {}, {});
  EXPECT_EQ(title, "A run titl");
  EXPECT_EQ(version, "v4.2    ");
}

TEST_F(TitledBlockTest, FreeFormatListsSpanRecordsAndEachSectionStartsOnANewRecord) {
  // Four integers over two records with commas; the values left on the last record
  // (99) are skipped: the next section's title is the next record.
  data(":VS10a\n1, 2\n 3 4 99\n:VS04\n1.5, 2e-3\n150 .25\n");
  std::vector<int> ints(4);
  std::vector<double> reals(4);
  read_ints(":VS10a", 2, 2, ints);
  // Reals mode with na = 4, nb = 1 takes ".25" as 0.25 and "2e-3" in exponent form.
  read(TITLED_REALS, ":VS04", 4, 1, 0, nullptr, {}, reals);
  EXPECT_EQ(ints, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(reals, (std::vector<double>{1.5, 2e-3, 150.0, 0.25}));
  EXPECT_EQ(print_text(), "");
}

// With nc = 9 each row is its row number and then one digit per column. Row 2, "123", fills cells
// 3, 4 and 5. Row 1, "4 5", puts 4, a blank read as 0, and 5 into cells 0, 1 and 2.
TEST_F(TitledBlockTest, IntegerGridInDigitLayoutBelowTenCategories) {
  // Rows from 2 down to 1; cell (x, y) at (x - 1) + 3 * (y - 1).
  data(":VS14\n      2 123\n      1 4 5\n");
  std::vector<int> g(6, -1);
  read(TITLED_INTEGER_GRID, ":VS14", 3, 2, 9, nullptr, g, {});
  EXPECT_EQ(g, (std::vector<int>{4, 0, 5, 1, 2, 3}));
}

// With nc = 10 the rows are free format: row 2's values 10 and 11 are on one line and 12 on the
// next, so a row may span records. Row 1 fills cells 0 to 2.
TEST_F(TitledBlockTest, IntegerGridInFreeFormatFromTenCategories) {
  data(":VS08c\n2 10, 11\n 12\n1 7 8 9\n");
  std::vector<int> g(6, -1);
  read(TITLED_INTEGER_GRID, ":VS08c", 3, 2, 10, nullptr, g, {});
  EXPECT_EQ(g, (std::vector<int>{7, 8, 9, 10, 11, 12}));
}

TEST_F(TitledBlockTest, RealGridRowsInFreeFormat) {
  // A 2 x 2 real grid: row 2 fills indices 2 and 3 and row 1 fills indices 0 and 1; "4e1" is read
  // as 40.
  data(":SY41b\n2 1.5 2.5\n1 3 4e1\n");
  std::vector<double> g(4);
  read(TITLED_REAL_GRID, ":SY41b", 2, 2, 0, nullptr, {}, g);
  EXPECT_EQ(g, (std::vector<double>{3.0, 40.0, 1.5, 2.5}));
}

// One bad row order: the grid mode, the category count that picks the layout, the data, the
// expected fatal number, and the report's message line.
struct GridRowCase {
  int mode;
  int nc;
  const char* text;
  int number;
  const char* message;
};

TEST_F(TitledBlockTest, AGridRowOutOfOrderNamesTheExpectedRow) {
  // Row 2 repeated where row 1 is due, and row 1 first in a 2-row grid where row 2 is due (rows
  // run from the top down), are both error 10 for integer grids. Row 3 after row 2 is error 11 for
  // a real grid. Each case's message names the row expected.
  const GridRowCase cases[] = {
      {TITLED_INTEGER_GRID, 9, ":G\n      2 12\n      2 34\n", 10,
       "Reading integer grid (IY=   1) under title: :G"},
      {TITLED_INTEGER_GRID, 12, ":G\n1 1 2\n", 10, "Reading integer grid (IY=   2) under title: :G"},
      {TITLED_REAL_GRID, 0, ":G\n2 1 2\n3 1 2\n", 11,
       "Reading floating-point grid (IY=   1) under title: :G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh state and an emptied print file keep the last case's item and report lines out of
    // this one's.
    state = TitledBlockState();
    io.units.open(PRINT_UNIT, print_path, UnitDirection::Output);  // emptied
    data(c.text);
    std::vector<int> ints(4);
    std::vector<double> reals(4);
    auto lines = fatal_report([&] { read(c.mode, ":G", 2, 2, c.nc, nullptr, ints, reals); });
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], fatal_heading(c.number));
    EXPECT_EQ(lines[1], std::string(8, ' ') + c.message);
    EXPECT_NE(lines[2].find("Row number"), std::string::npos) << lines[2];
  }
}

TEST_F(TitledBlockTest, ItemsModeFillsEachItemsRowOfTheTables) {
  // Leading dimension 3: entry (i, k) at (i - 1) + 3 * (k - 1). Items in any order.
  data(":VS08a\n2 1\n 7\n 2.0\n1 2\n 3, 4\n 0.5 1.5\n");
  std::vector<int> ints(6, 0);
  std::vector<double> reals(6, 0.0);
  read(TITLED_ITEMS, ":VS08a", 3, 0, 2, nullptr, ints, reals);
  EXPECT_EQ(ints, (std::vector<int>{3, 7, 0, 4, 0, 0}));
  EXPECT_EQ(reals, (std::vector<double>{0.5, 2.0, 0.0, 1.5, 0.0, 0.0}));
}

TEST_F(TitledBlockTest, ItemsModeReadFailureNamesTheItemRead) {
  // Item 2's second integer "x" cannot be read: this is error 16, naming item 2 and record 3.
  data(":VS08a\n2 2\n 1 x\n");
  std::vector<int> ints(6);
  std::vector<double> reals(6);
  auto lines =
      fatal_report([&] { read(TITLED_ITEMS, ":VS08a", 3, 0, 1, nullptr, ints, reals); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], fatal_heading(16));
  EXPECT_EQ(lines[1], "        Reading VSS data for item no.    2 under title: :VS08a");
  EXPECT_NE(lines[2].find("record 3"), std::string::npos) << lines[2];
}

TEST_F(TitledBlockTest, SoilsModeReadsIntegersThenRealsForEachSoil) {
  // With leading dimension 2, a soil's k-th integer sits at (soil - 1) + 2(k - 1). Soil 1's "1 1
  // 0" fills indices 0, 2 and 4, and soil 2's "2 2 5" fills 1, 3 and 5. Its reals follow the same
  // layout, so soil 2's eighth value, 16, lands at index 15.
  data(":VS05\n1 1 0\n 1 2 3 4 5 6 7 8\n2 2 5\n 9 10 11 12 13 14 15 16\n");
  std::vector<int> ints(6);
  std::vector<double> reals(16);
  read(TITLED_SOILS, ":VS05", 2, 0, 2, nullptr, ints, reals);
  EXPECT_EQ(ints, (std::vector<int>{1, 2, 1, 2, 0, 5}));
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(reals[static_cast<std::size_t>(2 * (k - 1))], k);
    EXPECT_EQ(reals[static_cast<std::size_t>(1 + 2 * (k - 1))], 8 + k);
  }
}

TEST_F(TitledBlockTest, SoilsModeRefusesASoilNumberOutOfOrder) {
  // Soil 3 where soil 2 is due is error 14; the message names the soil expected and the
  // continuation names the number found.
  data(":VS05\n1 1 0\n 1 2 3 4 5 6 7 8\n3 2 5\n 9 10 11 12 13 14 15 16\n");
  std::vector<int> ints(6);
  std::vector<double> reals(16);
  auto lines =
      fatal_report([&] { read(TITLED_SOILS, ":VS05", 2, 0, 2, nullptr, ints, reals); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], fatal_heading(14));
  EXPECT_EQ(lines[1], "        Reading soils data for soil no.    2 under title: :VS05");
  EXPECT_NE(lines[2].find("Soil number 3"), std::string::npos) << lines[2];
}

// A soil's three integers and its eight values each stand on a line of their own. One
// that is short of a value takes the next line's first: when that leaves values there,
// the soil is refused at once, naming the line its value is missing from; when the read
// fails later, the report names what it was reading and the line where the item before
// it (or the item itself) began. Values spread over lines without taking another item's
// are read as before, a comment after the last value included.
TEST_F(TitledBlockTest, ASoilShortOfAValueIsNamedWithTheLineItIsMissingFrom) {
  // A whole soil 2, appended after the soil 1 text each case varies.
  const std::string soil_2 = "2 2 5\n 9 10 11 12 13 14 15 16\n";
  struct Case {
    std::string file;
    std::vector<std::string> lines;  // the report's message and the lines after it
  };
  const std::string at = "        Reading soils data for soil no.    ";
  // In case one, soil 1 has seven values and takes "2" from the next line, leaving "2 5" unread.
  // In case two, soil 2 is short and its eighth read meets the next title. In cases three and
  // four, soil 1 takes the lone "2" line whole, so soil 2's number is read from its values: 9 is
  // out of order, and 9.5 is not an integer.
  const Case cases[] = {
      {":VS05\n1 1 0\n 1 2 3 4 5 6 7\n" + soil_2,
       {at + "1 under title: :VS05",
        "        the eight values of soil 1 began in file DATA, record 3 and ran on to record 4, "
        "leaving values there unread: \"2 5\"",
        "        a value missing in record 3 is the likely cause: each such item stands on a line "
        "of its own"}},
      {":VS05\n1 1 0\n 1 2 3 4 5 6 7 8\n2 2 5\n 9 10 11 12 13 14 15\n:VS06\n",
       {at + "2 under title: :VS05",
        "        Cannot read a real number in file DATA, record 6, columns 1-5: \":VS06\"",
        "        while reading the eight values of soil 2, which began in record 5: a value "
        "missing there is the likely cause"}},
      // Soil 1 takes soil 2's number line whole: soil 2's values are read as its number.
      {":VS05\n1 1 0\n 1 2 3 4 5 6 7\n2\n 9 10 11 12 13 14 15 16\n",
       {at + "2 under title: :VS05",
        "        Soil number 9 found in file DATA, record 5",
        "        the item before it, the eight values of soil 1, began in record 3 and ran on to "
        "record 4: a value missing in record 3 is the likely cause"}},
      {":VS05\n1 1 0\n 1 2 3 4 5 6 7\n2\n 9.5 10 11 12 13 14 15 16\n",
       {at + "2 under title: :VS05",
        "        Cannot read an integer in file DATA, record 5, columns 2-4: \"9.5\"",
        "        while reading the number, function and table rows of soil 2",
        "        the item before it, the eight values of soil 1, began in record 3 and ran on to "
        "record 4: a value missing in record 3 is the likely cause"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    data(c.file);
    std::vector<int> ints(6);
    std::vector<double> reals(16);
    auto lines = fatal_report([&] { read(TITLED_SOILS, ":VS05", 2, 0, 2, nullptr, ints, reals); });
    ASSERT_GE(lines.size(), c.lines.size() + 1);
    EXPECT_EQ(lines[0], fatal_heading(14));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      std::string expected = c.lines[i];
      // The expected text writes the data file as DATA, and the fixture's data_path stands in for
      // it here.
      if (const std::size_t d = expected.find("DATA"); d != std::string::npos) {
        expected.replace(d, 4, data_path);
      }
      EXPECT_EQ(lines[i + 1], expected);
    }
    // The next case starts with an empty print file, a closed data unit and no remembered last
    // item.
    ASSERT_TRUE(io.units.open(PRINT_UNIT, print_path, UnitDirection::Output));
    io.units.close(DATA_UNIT);
    state = TitledBlockState();
  }
  // Eight values spread over two lines, followed by a word after the last or a "!" comment, are
  // all accepted. Index 14 holds soil 1's eighth value and index 15 holds soil 2's.
  for (const char* spread : {"1 1 0\n 1 2 3 4\n 5 6 7 8\n", "1 1 0\n 1 2 3 4\n 5 6 7 8 loam\n",
                             "1 1 0\n 1 2 3 4 5 6 7 8 ! loam, 8 values\n"}) {
    SCOPED_TRACE(spread);
    data(std::string(":VS05\n") + spread + soil_2);
    std::vector<int> ints(6);
    std::vector<double> reals(16);
    read(TITLED_SOILS, ":VS05", 2, 0, 2, nullptr, ints, reals);
    EXPECT_EQ(reals[14], 8.0);
    EXPECT_EQ(reals[15], 16.0);
    io.units.close(DATA_UNIT);
  }
}

// Items of a layer profile: the heading, the soil types and the depths, each a line.
TEST_F(TitledBlockTest, AProfileShortOfADepthIsRefusedWhereTheDepthIsMissing) {
  // Item 1 declares 2 depths but its line holds only 8.0. The second depth is taken from item 2's
  // heading line "2 1", leaving "1" there, so the report points at records 4 and 5.
  data(":VS08a\n1 2\n 1 2\n 8.0\n2 1\n 3\n 0.5\n");
  std::vector<int> ints(6);
  std::vector<double> reals(6);
  auto lines = fatal_report([&] { read(TITLED_ITEMS, ":VS08a", 3, 0, 2, nullptr, ints, reals); });
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], fatal_heading(16));
  EXPECT_EQ(lines[1], "        Reading VSS data for item no.    1 under title: :VS08a");
  EXPECT_EQ(lines[2], "        the 2 depths of item 1 began in file " + data_path +
                          ", record 4 and ran on to record 5, leaving values there unread: \"1\"");
}

// Sections without a line layout: the report names the value being read by its place.
TEST_F(TitledBlockTest, AnUnreadableValueOfASectionIsNamedByItsPlaceInTheSection) {
  // With 3 values an entry, the "x" is value 2 of entry 2. The reals case then runs out of data at
  // value 3 of 3, and that value is named the same way.
  data(":VS12a\n1 1 0\n2 x 0\n");
  std::vector<int> v(6);
  auto lines = fatal_report([&] { read_ints(":VS12a", 3, 2, v); });
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3],
            "        while reading value 2 of entry 2 of the section's 2 (3 values an entry)");
  // The print file is emptied so the second report is read on its own.
  ASSERT_TRUE(io.units.open(PRINT_UNIT, print_path, UnitDirection::Output));
  data(":VS04\n1.0 2.0\n");
  std::vector<double> r(3);
  lines = fatal_report([&] { read(TITLED_REALS, ":VS04", 3, 1, 0, nullptr, {}, r); });
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "        while reading value 3 of the 3 of the section");
}

TEST_F(TitledBlockTest, UnreadableValueNamesTheHeadingAndTheRecord) {
  // "x" in the integer section is error 6; the continuation quotes it and its record.
  data(":VS03\n1 2\n3 x\n");
  std::vector<int> v(4);
  auto lines = fatal_report([&] { read_ints(":VS03", 4, 1, v); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], fatal_heading(6));
  EXPECT_EQ(lines[1], "        Reading integer data under heading: :VS03");
  EXPECT_NE(lines[2].find("record 3"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("\"x\""), std::string::npos) << lines[2];
}

TEST_F(TitledBlockTest, EndOfFileInsideDataIsTheModesError) {
  // Two values where three are due: end of file inside reals is error 7, the reals mode's own
  // number, and not the title error 3.
  data(":VS04\n1.0 2.0\n");
  std::vector<double> v(3);
  auto lines = fatal_report([&] { read(TITLED_REALS, ":VS04", 3, 1, 0, nullptr, {}, v); });
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], fatal_heading(7));
  EXPECT_EQ(lines[1], "        Reading floating-point data under heading: :VS04");
}

TEST_F(TitledBlockTest, MessagesAreReportedAt132Characters) {
  data(":VS03\nx\n");
  int v = 0;
  auto lines = fatal_report([&] { read_ints(":VS03", 1, 1, std::span<int>(&v, 1)); });
  io.units.flush_all();
  std::string raw = testing::read_file(print_path);
  std::size_t at = raw.find("        Reading integer data");
  ASSERT_NE(at, std::string::npos);
  // After the 8-blank indent the message is padded to 132 characters, whatever the length of its
  // text.
  EXPECT_EQ(raw.find('\n', at) - at, 8u + 132u);
}

// ---- room checks ------------------------------------------------------------------------

struct RoomCase {
  // The counts given to the reader against the sizes of its arrays. `place` is left null where the
  // count that fails comes from the arguments and not from the file.
  const char* name;
  int mode, na, nb, nc;
  std::size_t ints, reals;
  const char* text;
  int number;
  const char* message_start;
  // For a value read from the file: its place ("record R, columns a-b: ..."), which
  // the line after the message names.
  const char* place = nullptr;
};

TEST_F(TitledBlockTest, CountsOutsideTheRoomOfTheArraysAreRefused) {
  // Reading these: 3 x 2 = 6 integers exceed a room of 5. A 3 x 3 grid exceeds a room of 8. Item 3
  // exceeds leading dimension 2. In the last case, with leading dimension 3, soil 3's eighth real
  // would sit at 2 + 3 x 7 = 23, past the 23 entries, so the room is 2 soils.
  const RoomCase cases[] = {
      {"more integers than room", TITLED_INTEGERS, 3, 2, 0, 5, 0, ":K\n1 2 3 4 5 6\n", 6,
       "Count of integer values     3 x     2 outside room 0 to       5"},
      {"negative count", TITLED_REALS, -2, -3, 0, 0, 10, ":K\n1 2 3 4 5 6\n", 7,
       "Count of floating-point values    -2 x    -3 outside room 0 to      10"},
      {"integer grid too large", TITLED_INTEGER_GRID, 3, 3, 5, 8, 0, ":K\n", 10,
       "Grid of integer values     3 x     3 outside room 0 to       8"},
      {"real grid too large", TITLED_REAL_GRID, 2, 3, 0, 0, 5, ":K\n", 11,
       "Grid of floating-point values     2 x     3 outside room 0 to       5"},
      {"item number beyond the leading dimension", TITLED_ITEMS, 2, 0, 1, 10, 10,
       ":K\n3 1\n5\n1.0\n", 16, "VSS item no.     3 outside room 1 to     2",
       "record 2, columns 1-1: \"3\""},
      {"item number zero", TITLED_ITEMS, 2, 0, 1, 10, 10, ":K\n 0 1\n5\n1.0\n", 16,
       "VSS item no.     0 outside room 1 to     2", "record 2, columns 2-2: \"0\""},
      // item 2 with leading dimension 2 in 6 reals: entries 2, 4, 6 -> 3 points
      {"more points than room", TITLED_ITEMS, 2, 0, 1, 10, 6, ":K\n2 4\n1 2 3 4\n1 2 3 4\n", 16,
       "VSS item no.     2 point count     4 outside room 0 to     3",
       "record 2, columns 3-3: \"4\""},
      {"negative item count", TITLED_ITEMS, 2, 0, -1, 10, 10, ":K\n", 16,
       "VSS item count    -1 is negative"},
      {"more soils than the leading dimension", TITLED_SOILS, 2, 0, 3, 30, 30, ":K\n", 14,
       "Soil count     3 outside room 0 to     2"},
      {"soil table too short for eight reals", TITLED_SOILS, 3, 0, 3, 9, 23, ":K\n", 14,
       "Soil count     3 outside room 0 to     2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    io.units.open(PRINT_UNIT, print_path, UnitDirection::Output);  // emptied
    data(c.text);
    // Every entry is set to -7 so that any store made before the refusal shows up.
    std::vector<int> ints(c.ints, -7);
    std::vector<double> reals(c.reals, -7.0);
    auto lines = fatal_report([&] { read(c.mode, ":K", c.na, c.nb, c.nc, nullptr, ints, reals); });
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], fatal_heading(c.number));
    // rfind at position 0 tests that the line begins with the indented message.
    EXPECT_EQ(lines[1].rfind(std::string(8, ' ') + c.message_start, 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(":K"), std::string::npos) << lines[1];  // names the block
    if (c.place != nullptr) {
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines[2], "        the value was read from file " + data_path + ", " + c.place);
    }
    for (int v : ints) EXPECT_EQ(v, -7);  // nothing is stored past the room
    for (double v : reals) EXPECT_EQ(v, -7.0);
  }
}

// ---- READ_CATEGORY_GRID -------------------------------------------------------------------

struct CategoryGridTest : SectionFixture {
  // The per-element targets are filled over the mesh that SetUp builds. These tests treat element
  // 1 as the link, elements 2 and 3 as its banks, and 4 to 7 as the grid squares.
  FrameState& frame = model.frame;
  CategoryGridTarget target;
  // ncat starts at -99 so that a test can see the reader set it.
  int ncat = -99;
  void SetUp() override {
    SectionFixture::SetUp();
    build_one_link_mesh(frame);
    target.p = 0;
    target.min_ncat = 0;
    target.last = 7;
    target.nx = 2;
    target.ny = 2;
    target.banks_on = true;
  }
};

TEST_F(CategoryGridTest, OneCategoryFillsTheWholeRangeAndReadsNoGrid) {
  // One category: its value, 2.5, goes to every element from 1 to 7, and the next section read is
  // ":SY51c", with no link or grid section after it.
  data(":SY51\n1\n:SY51c\n2.5\n");
  Array1<double> values(7, 0.0);
  READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY51", ncat, values);
  EXPECT_EQ(ncat, 1);
  for (int e = 1; e <= 7; ++e) EXPECT_EQ(values(e), 2.5) << e;
  EXPECT_EQ(trim_right(state.last_line), ":SY51c");
  EXPECT_EQ(print_text(), "");
}

TEST_F(CategoryGridTest, CategoriesGiveLinksGridSquaresAndBanksTheirRows) {
  // Two values per category: category j = (j, 10 j). Link 1 is category 2; the grid
  // row 2 holds squares 6 (3) and 7 (1), row 1 squares 4 (2) and 5 (3).
  data(":SY52\n3\n:SY52c\n1 10 2 20\n3 30\n:SY52d\n2\n:SY52e\n      2 31\n      1 23\n");
  Array2<double> values(7, 3, 0.0);
  // The extra 2 is the number of values per category, so column 3 is never written.
  READ_CATEGORY_GRID(io, state, frame, target, 2, DATA_UNIT, PRINT_UNIT, ":SY52", ncat, values);
  EXPECT_EQ(ncat, 3);
  // Link 1 takes category 2. Squares 4 to 7 take 2, 3, 3 and 1. Bank 2 copies square 6 (3), and
  // bank 3 copies square 4 (2).
  const double expected[8][2] = {{0, 0}, {2, 20}, {3, 30}, {2, 20}, {2, 20}, {3, 30}, {3, 30}, {1, 10}};
  for (int e = 1; e <= 7; ++e) {
    EXPECT_EQ(values(e, 1), expected[e][0]) << e;
    EXPECT_EQ(values(e, 2), expected[e][1]) << e;
    EXPECT_EQ(values(e, 3), 0.0) << e;  // beyond q: untouched
  }
  EXPECT_EQ(print_text(), "");
}

TEST_F(CategoryGridTest, DirectValuesForLinksAndGridThenBanksFromTheirNeighbours) {
  // NCAT 0 means direct values: 0.7 for the link, then grid rows in free format. Row 2 gives
  // squares 6 and 7 the values 1.0 and 2.0, and row 1 gives squares 4 and 5 the values 3.0 and
  // 4.0. The banks then copy squares 6 and 4.
  data(":SY51\n0\n:SY51a\n0.7\n:SY51b\n2 1.0 2.0\n1 3.0 4.0\n");
  Array1<double> values(7, -1.0);
  READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY51", ncat, values);
  const double expected[8] = {0, 0.7, 1.0, 3.0, 3.0, 4.0, 1.0, 2.0};
  for (int e = 1; e <= 7; ++e) EXPECT_EQ(values(e), expected[e]) << e;
}

TEST_F(CategoryGridTest, NonLinkRangeReadsNoLinkSectionsAndLeavesLinksAlone) {
  // p = 1: values cover elements 2..7 only; direct values, so no ":SY41a" section.
  target.p = 1;
  data(":SY41\n0\n:SY41b\n2 1.0 2.0\n1 3.0 4.0\n");
  Array1<double> values;
  // The array covers elements 2 to 7 only; element 1 has no slot to write.
  values.resize_range(2, 7, -1.0);
  READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY41", ncat, values);
  const double expected[8] = {0, 0, 1.0, 3.0, 3.0, 4.0, 1.0, 2.0};
  for (int e = 2; e <= 7; ++e) EXPECT_EQ(values(e), expected[e]) << e;
}

TEST_F(CategoryGridTest, ABankWithoutANeighbourTakesTheOtherBanksValue) {
  // With that neighbour entry zeroed, bank 2 takes bank 3's value, 3.0, copied from square 4.
  frame.ICMREF(2, 2, 2) = 0;  // the north bank looks at nothing
  data(":SY51\n0\n:SY51a\n0.7\n:SY51b\n2 1.0 2.0\n1 3.0 4.0\n");
  Array1<double> values(7, -1.0);
  READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY51", ncat, values);
  EXPECT_EQ(values(2), 3.0);
  EXPECT_EQ(values(3), 3.0);
}

TEST_F(CategoryGridTest, NorthSouthLinkBanksLookEastAndWest) {
  // On a north-south link the banks copy east and west instead: bank 2 copies square 7 (2.0) and
  // bank 3 copies square 5 (4.0).
  frame.LINK_NORTH_SOUTH(1) = 1;
  frame.ICMREF(2, 1, 2) = 7;  // east of the side-1 bank
  frame.ICMREF(3, 3, 2) = 5;  // west of the side-2 bank
  data(":SY51\n0\n:SY51a\n0.7\n:SY51b\n2 1.0 2.0\n1 3.0 4.0\n");
  Array1<double> values(7, -1.0);
  READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY51", ncat, values);
  EXPECT_EQ(values(2), 2.0);
  EXPECT_EQ(values(3), 4.0);
}

TEST_F(CategoryGridTest, ALinkWhoseBanksHaveNoNeighbourIsRefused) {
  // Neither bank has a neighbour: this is fatal error 9 for link 1, and bank 2 keeps its -1, so no
  // bank value is written.
  frame.ICMREF(2, 2, 2) = 0;
  frame.ICMREF(3, 4, 2) = 0;
  data(":SY51\n0\n:SY51a\n0.7\n:SY51b\n2 1.0 2.0\n1 3.0 4.0\n");
  Array1<double> values(7, -1.0);
  auto lines = fatal_report([&] {
    READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY51", ncat, values);
  });
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], fatal_heading(9, 1));
  EXPECT_EQ(lines[1],
            "        Bank elements     2 and     3 of link     1 have no neighbour to copy :SY51 from");
  EXPECT_EQ(values(2), -1.0);
}

TEST_F(CategoryGridTest, CategoryOutsideTheRangeNamesTheElement) {
  // Square 5 = cell (2, 1) holds 4 with three categories.
  data(":SY41\n3\n:SY41c\n1 2 3\n:SY41d\n1\n:SY41e\n      2 12\n      1 34\n");
  Array1<double> values(7, 0.0);
  auto lines = fatal_report([&] {
    READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY41", ncat, values);
  });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], fatal_heading(9, 5));
  EXPECT_EQ(lines[1],
            "        Invalid category value   4 while reading :SY41e : should be in range [1,   3]");
  EXPECT_EQ(lines[2], "        the value was read from file " + data_path +
                          ", record 9, columns 10-10: \"4\"");
}

TEST_F(CategoryGridTest, LinkCategoryOutsideTheRangeNamesTheLink) {
  // The link's category is read before any grid; 0 is below 1 and is refused as error 9 for
  // element 1.
  data(":SY41\n3\n:SY41c\n1 2 3\n:SY41d\n0\n");
  Array1<double> values(7, 0.0);
  auto lines = fatal_report([&] {
    READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY41", ncat, values);
  });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], fatal_heading(9, 1));
  EXPECT_EQ(lines[1],
            "        Invalid category value   0 while reading :SY41d : should be in range [1,   3]");
  EXPECT_EQ(lines[2], "        the value was read from file " + data_path +
                          ", record 6, columns 1-1: \"0\"");
}

TEST_F(CategoryGridTest, OptionBelowTheMinimumIsFatalError1) {
  // With min_ncat -1, an NCAT of -2 is fatal error 1, and the report quotes its place in the file.
  data(":SY52\n-2\n");
  Array1<double> values(7, 0.0);
  target.min_ncat = -1;
  auto lines = fatal_report([&] {
    READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY52", ncat, values);
  });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], fatal_heading(1));
  EXPECT_EQ(lines[1], "        Invalid option NCAT =  -2 at title line :SY52");
  EXPECT_EQ(lines[2], "        the value was read from file " + data_path +
                          ", record 2, columns 1-2: \"-2\"");
}

TEST_F(CategoryGridTest, AllowedNegativeOptionReadsNothingMore) {
  // An NCAT of -1, allowed here, ends the read: ncat is set and every value keeps 0.25.
  data(":SY52\n-1\n");
  Array1<double> values(7, 0.25);
  target.min_ncat = -1;
  READ_CATEGORY_GRID(io, state, frame, target, DATA_UNIT, PRINT_UNIT, ":SY52", ncat, values);
  EXPECT_EQ(ncat, -1);
  for (int e = 1; e <= 7; ++e) EXPECT_EQ(values(e), 0.25);
}

TEST_F(CategoryGridTest, CategoryTableBeyondTheWorkspaceIsFatalError8) {
  // 2 values x 20001 categories = 40002 > NELEE.
  data(":SY52\n20001\n");
  Array2<double> values(7, 2, 0.0);
  auto lines = fatal_report([&] {
    READ_CATEGORY_GRID(io, state, frame, target, 2, DATA_UNIT, PRINT_UNIT, ":SY52", ncat, values);
  });
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], fatal_heading(8));
  EXPECT_EQ(lines[1],
            "        Insufficient workspace for**** categories in :SY52 : increase NELEE to at "
            "least 40002");
}

}  // namespace
}  // namespace quendal
