// ZQ tables: reading the table file, the lookup with its daily operating column, and a
// table driving a face between two links of a small catchment.
#include "surface/oc/zq_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "frame/mesh_builder.h"
#include "frame/topology.h"
#include "model_fixture.h"
#include "services/stops.h"

namespace quendal {
namespace {

// Three east-west links in a row (a north-south one meets the last): links 1 and 2
// share a face. Diagnostics go to the scratch directory.
struct ZqTest : testing::ModelWithFiles {
  FrameState& frame = model.frame;
  SurfaceState& surface = model.surface;
  int link = 0, face = 0, other = 0, other_face = 0;  // a link-to-link face
  int link2 = 0, face2 = 0;  // another, for a second table (a face takes one table)

  void SetUp() override {
    ModelWithFiles::SetUp();
    testing::build_mesh(frame, 4, 3, {{1, 2}, {2, 2}, {3, 2}}, {{4, 2}}, false);
    NUMBER_ELEMENTS(frame, model.io, false);
    for (int l = 1; l <= frame.NLF && link == 0; ++l) {
      for (int f = 1; f <= 4; ++f) {
        const int g = frame.ICMREF(l, f, 2);
        if (g > l && g <= frame.NLF) {
          link = l, face = f, other = g, other_face = frame.ICMREF(l, f, 3);
          break;
        }
      }
    }
    ASSERT_NE(link, 0);
    for (int l = 1; l <= frame.NLF && link2 == 0; ++l) {
      for (int f = 1; f <= 4; ++f) {
        const int g = frame.ICMREF(l, f, 2);
        if (g > l && g <= frame.NLF && !(l == link && f == face)) {
          link2 = l, face2 = f;
          break;
        }
      }
    }
    ASSERT_NE(link2, 0);
    frame.ZGRUND.resize(frame.NEL, 9.0);  // every bed below the tables' first row
    for (int unit : {ZQ_ECHO_UNIT, ZQ_LOOKUP_UNIT, ZQ_FLOW_UNIT}) {
      ASSERT_TRUE(model.io.units.open(unit, dir.file("zq" + std::to_string(unit)),
                                      UnitDirection::Output));
    }
  }
  // One table on `link`'s shared face (a second on `link2`'s): levels 10.0, 10.5, 11.0;
  // column 2 from 9.0 m gives 1, 2, 3 m3/s, column 3 from 10.6 m gives 5, 6, 7; operated
  // at 06:00.
  std::string table_file(int count = 1, const std::string& heading = "Z >9.0 >10.6") {
    std::string text = "ZQ tables\n" + std::to_string(count) + "\n";
    for (int t = 1; t <= count; ++t) {
      text += "Table\n" + std::to_string(40 + t) + "\nLink\n" +
              std::to_string(t == 1 ? link : link2) + "\nFace\n" +
              std::to_string(t == 1 ? face : face2) + "\nHour\n6\nRows\n3\nColumns\n" +
              heading + "\n10.0 1 5\n10.5 2 6\n11.0, 3, 7\n";
    }
    return text;
  }
  void read(const std::string& text) {
    open_input(ZQ_TABLE_UNIT, "zq.txt", text);
    ZQ_READ_TABLES(frame, surface, model.io);
    surface.ZQ_DIAGNOSTICS_IO = &model.io;
  }
  double lookup(double uznow, double Zu) {
    frame.UZNOW = uznow;
    frame.UZNEXT = 1.0;
    return ZQ_LOOKUP_DISCHARGE(frame, surface, 1, Zu);
  }
  std::string unit_text(int unit) {
    model.io.units.flush_all();
    return testing::read_file(dir.file("zq" + std::to_string(unit)));
  }
};

TEST_F(ZqTest, TablesAreReadAndEchoed) {
  read(table_file(2));
  ASSERT_EQ(surface.ZQ_TABLE_COUNT, 2);
  const ZqTable& z = surface.ZQ_TABLES(1);
  EXPECT_EQ(z.ZQTableLink, link);
  EXPECT_EQ(z.ZQTableFace, face);
  EXPECT_EQ(z.ZQTableOpHour, 6);
  EXPECT_EQ(z.nZQrows, 3);
  EXPECT_EQ(z.zcol, 2);
  EXPECT_EQ(z.first_threshold(), 9.0);
  EXPECT_EQ(z.ZQ_TABLE_VALUES(3, 3), 7.0);
  EXPECT_EQ(z.nZQcols, 3);
  EXPECT_EQ(z.ZQthreshold[2], 10.6);
  EXPECT_EQ(z.ZQ_COLUMN_HEADINGS[0], "Z        ");
  const std::string echo = unit_text(ZQ_ECHO_UNIT);
  EXPECT_NE(echo.find(" ZQTableRef   = 42\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("      10.500       2.000       6.000"), std::string::npos) << echo;
  EXPECT_FALSE(model.io.units.is_open(ZQ_TABLE_UNIT));
}

// An ended or unreadable file, and a table the mesh cannot carry, stop the run.
TEST_F(ZqTest, BadFilesAndTablesStopTheRun) {
  std::string text = table_file();
  const std::string cases[] = {
      text.substr(0, text.size() - 10),                               // a row short
      text.substr(0, text.find("Rows\n3")) + "Rows\nthree\n",          // not a number
      text.substr(0, text.find("Face\n")) + "Face\n" + std::to_string(face % 4 + 1) +
          text.substr(text.find("\nHour")),                            // not a link face
      table_file(1, "Z"),                                             // no discharge column
      table_file(1, "Z >9.0  >10.6"),  // two blanks: an empty column without threshold
  };
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE(cases[c]);
    const std::size_t console_before = console_text().size();
    EXPECT_THROW(read(cases[c]), FatalError);
    EXPECT_NE(print_text().find("1087"), std::string::npos);
    const bool read_error = c < 2 || c == 4;
    EXPECT_EQ(console_text().find("error reading ZQ table", console_before) != std::string::npos,
              read_error);
  }
}

// A level not above the row before it would hide the rows after it from the lookup (and
// divide the rating slope by zero); a negative discharge would draw water up through
// the structure. Either is refused with the table, the row, the file and its record
// (rows 1 to 3 are records 15 to 17), on the print file and the console.
TEST_F(ZqTest, LevelsMustRiseAndDischargesNotBeNegative) {
  const std::string rows = "\n10.0 1 5\n10.5 2 6\n11.0, 3, 7\n";
  const struct {
    const char* what;
    std::string rows;
    std::string named;
  } cases[] = {
      {"rows 2 and 3 swapped", "\n10.0 1 5\n11.0, 3, 7\n10.5 2 6\n",
       "ZQ table   1: row 3 (file " + dir.file("zq.txt") +
           ", record 17): level 10.5 m is not above the level of row 2, 11 m"},
      {"a level repeated", "\n10.0 1 5\n10.0 2 6\n11.0, 3, 7\n",
       "row 2 (file " + dir.file("zq.txt") + ", record 16): level 10 m is not above"},
      {"a negative discharge", "\n10.0 1 5\n10.5 2 -0.01521\n11.0, 3, 7\n",
       "row 2 (file " + dir.file("zq.txt") +
           ", record 16): discharge -0.01521 m3/s of column 3 (>10.6)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = table_file();
    text.replace(text.find(rows), rows.size(), c.rows);
    const std::size_t print_before = print_text().size();
    const std::size_t console_before = console_text().size();
    EXPECT_THROW(read(text), FatalError);
    const std::string print = print_text().substr(print_before);
    EXPECT_NE(print.find("FATAL ERROR 1087"), std::string::npos) << print;
    EXPECT_NE(print.find(c.named), std::string::npos) << print;
    EXPECT_NE(console_text().find(c.named, console_before), std::string::npos);
  }
  // Rising levels and a discharge of 0 are read.
  std::string text = table_file();
  text.replace(text.find(rows), rows.size(), "\n10.0 0 0\n10.5 2 6\n11.0, 3, 7\n");
  read(text);
  EXPECT_EQ(surface.ZQ_TABLE_COUNT, 1);
}

// Every value of a table is one a structure can have, and the file holds what its
// counts say: each refusal is 1087 naming the table (or the file), the value and, on the
// line after it, the file, the record and the value as written. The records of the
// fixture: 2 the number of tables, 6 the link, 8 the face, 10 the operating hour, 12
// the number of rows, 14 the heading line, 15 to 17 the rows.
TEST_F(ZqTest, EveryValueIsOneAStructureCanHaveAndTheCountsAreTheFilesOwn) {
  const std::string file = dir.file("zq.txt");
  struct Case {
    std::string from, to;
    std::string message;  // after "ZQ table" in the report's message
    std::string detail;   // the line after it
  };
  const std::string link_line = "Link\n" + std::to_string(link) + "\n";
  const Case cases[] = {
      {"10.5 2 6", "10.5 1e39 6",
       "   1: row 2 (file " + file + ", record 16): discharge of column 2 (>9.0) = 1e+39 m3/s is "
       "outside the physical range of discharge of a level-discharge (ZQ) table: 0 to 1000000 "
       "m3/s",
       "the value was read from file " + file + ", record 16, columns 6-9: \"1e39\""},
      {"10.5 2 6", "1e39 2 6", "   1: row 2 (file " + file + ", record 16): level = 1e+39 m is "
       "outside the physical range", "record 16, columns 1-4: \"1e39\""},
      {"Hour\n6\n", "Hour\n99\n",
       "   1: operating hour     99 is not an hour of the day, 0 to 23",
       "the value was read from file " + file + ", record 10, columns 1-2: \"99\""},
      {"Hour\n6\n", "Hour\n-5\n", "   1: operating hour     -5 is not an hour of the day",
       "record 10, columns 1-2: \"-5\""},
      {"Hour\n6\n", "Hour\n24\n", "   1: operating hour     24 is not an hour of the day",
       "record 10"},
      {"Z >9.0 >10.6", "Z >10.6 >9.0",
       "   1: the level threshold of column 3 (>9.0), 9 m, is not above that of column 2, 10.6 m; "
       "the thresholds must rise from column to column",
       "the value was read from file " + file + ", record 14, columns 9-12: \">9.0\""},
      {"Rows\n3\n", "Rows\n2\n",
       "   1: its number of rows is 2, but 1 more row follows in records 17 to 17: the table has 3 "
       "rows",
       "the value was read from file " + file + ", record 12, columns 1-1: \"2\""},
      {link_line, "Link\n99\n", "   1: link     99 is not a channel link",
       "the value was read from file " + file + ", record 6, columns 1-2: \"99\""},
      {"Face\n" + std::to_string(face) + "\n", "Face\n7\n", "   1: face      7 of link",
       "record 8, columns 1-1: \"7\""},
      {"Rows\n3\n", "Rows\n0\n", "   1: the table has      0 rows; it needs one",
       "record 12, columns 1-1: \"0\""},
      // A row short of a discharge takes the next row's level.
      {"10.5 2 6", "10.5 2",
       "   1: row 2 (file " + file + ", record 16): it runs on to record 17 and leaves values "
       "there unread (\"3, 7\"): a value missing in record 16 is the likely cause",
       "the row was read from file " + file + ", record 16, columns 1-6: \"10.5 2\""},
      {"10.5 2 6", "10.5 2 6 8",
       "   1: row 2 (file " + file + ", record 16): it holds more values than the 3 columns of "
       "the heading line (record 14), a level and 2 discharges: \"8\" is left over",
       "record 16"},
      {"ZQ tables\n1\n", "ZQ tables\n0\n",
       " file: it holds more after the number of tables (record 3: \"Table\"), but the number "
       "of tables is 0",
       "the number of tables was read from file " + file + ", record 2, columns 1-1: \"0\""},
      {"ZQ tables\n1\n", "ZQ tables\n2\n",
       " file: it ends after table   1, but the number of tables is 2", "record 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = table_file();
    text.replace(text.find(c.from), c.from.size(), c.to);
    const std::size_t print_before = print_text().size();
    EXPECT_THROW(read(text), FatalError);
    const std::string print = print_text().substr(print_before);
    const std::string heading = "FATAL ERROR 1087 at time =        0.00 hours\n";
    const std::size_t at = print.find(heading + "        ZQ table" + c.message);
    ASSERT_NE(at, std::string::npos) << print;
    // The detail stands on the lines after the message's own line.
    const std::size_t message_end = print.find('\n', at + heading.size());
    ASSERT_NE(message_end, std::string::npos) << print;
    EXPECT_NE(print.find(c.detail, message_end), std::string::npos) << print;
  }
  // The bounds themselves are values a table may have; blank lines may end the file.
  std::string text = table_file();
  text.replace(text.find("Hour\n6\n"), 7, "Hour\n23\n");
  text.replace(text.find("10.0 1 5"), 8, "10.0 0 1000000");
  read(text + "\n  \n");
  EXPECT_EQ(surface.ZQ_TABLE_COUNT, 1);
  EXPECT_EQ(surface.ZQ_TABLES(1).ZQ_TABLE_VALUES(1, 3), 1e6);
}

// One table acts on a face: a second for the same face, named by its link or by the
// link across it, would be passed over without a word, so it is refused.
TEST_F(ZqTest, ASecondTableForAFaceIsRefused) {
  for (const bool across : {false, true}) {
    SCOPED_TRACE(across ? "named by the link across the face" : "named by the same link");
    std::string text = table_file(2);
    const std::string second_face = "Link\n" + std::to_string(link2) + "\nFace\n" +
                                    std::to_string(face2) + "\n";
    const std::size_t second = text.find(second_face);
    ASSERT_NE(second, std::string::npos);
    const int l = across ? other : link, f = across ? other_face : face;
    text.replace(second, second_face.size(),
                 "Link\n" + std::to_string(l) + "\nFace\n" + std::to_string(f) + "\n");
    const std::size_t print_before = print_text().size();
    EXPECT_THROW(read(text), FatalError);
    const std::string print = print_text().substr(print_before);
    const std::string face_text = std::to_string(f), link_text = std::to_string(l);
    EXPECT_NE(print.find("ZQ table   2: face" + std::string(2 - face_text.size(), ' ') +
                         face_text + " of link" + std::string(6 - link_text.size(), ' ') +
                         link_text + " already has table   1; a face takes one table"),
              std::string::npos)
        << print;
    EXPECT_NE(print.find("record 23, columns 1-1: \"" + face_text + "\""), std::string::npos)
        << print;
  }
}

// A row count beyond the rows that follow: the read of the first missing row fails,
// naming the row, the count and where the count was read.
TEST_F(ZqTest, ARowCountBeyondTheRowsNamesTheRowAndTheCount) {
  std::string text = table_file();
  text.replace(text.find("Rows\n3\n"), 7, "Rows\n30\n");
  EXPECT_THROW(read(text), FatalError);
  EXPECT_NE(print_text().find("ZQ table file, table   1, row 4 of the 30 its number of rows gives "
                              "(file " + dir.file("zq.txt") + ", record 12, columns 1-2: \"30\"): "
                              "End of file reached"),
            std::string::npos)
      << print_text();
  EXPECT_NE(console_text().find("error reading ZQ table"), std::string::npos);
}

// A table that gives a discharge at an upstream level at or below its link's bed asks
// a dry link for water: warned once per table at read, naming the file, the table, the
// link, the bed and the table's lowest level, and the table is kept as written. The
// lookup gives row 1 at every level up to row 1's, and otherwise the first row whose
// level reaches the upstream level.
TEST_F(ZqTest, TableGivingFlowAtItsLinksBedIsWarnedOfOnce) {
  const std::string rows = "\n10.0 1 5\n10.5 2 6\n11.0, 3, 7\n";
  const std::string dry_start = "\n10.0 0 0\n10.5 2 6\n11.0, 3, 7\n";
  struct Case {
    const char* what;
    std::string rows;
    double bed;
    std::string named;  // "" for no warning
  };
  const Case cases[] = {
      {"a rating that starts dry at the bed", dry_start, 10.0, ""},
      {"a rating that starts dry above the bed", dry_start, 9.5, ""},
      {"the bed between a dry row and a flowing one", dry_start, 10.2,
       "gives 6 m3/s at or below it (row 2, level 10.5 m, column 3)"},
      {"lowered below the bed", "\n9.5 0 0\n10.0 0.5 1\n10.5 2 6\n", 10.0,
       " has its bed at 10 m, and the table, whose lowest level is 9.5 m, gives 1 m3/s "
           "at or below it (row 2, level 10 m, column 3)"},
      {"flowing from its first row, above the bed", rows, 9.0,
       "whose lowest level is 10 m, gives 5 m3/s at or below it (row 1, level 10 m, column 3)"},
      {"wholly below the bed", rows, 12.0, "gives 7 m3/s at or below it (row 3, level 11 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = table_file(2);
    for (std::size_t at = text.find(rows); at != std::string::npos; at = text.find(rows, at + 1)) {
      text.replace(at, rows.size(), c.rows);
    }
    frame.ZGRUND(link) = c.bed;
    frame.ZGRUND(link2) = c.bed;
    const std::size_t print_before = print_text().size();
    read(text);
    ASSERT_EQ(surface.ZQ_TABLE_COUNT, 2);
    const std::string print = print_text().substr(print_before);
    if (c.named.empty()) {
      EXPECT_EQ(print, "");
      continue;
    }
    // Both tables' links have that bed: one warning each, the table's line naming the rest.
    EXPECT_EQ(testing::count_of(print, "WARNING 1098"), 2) << print;
    for (int t = 1; t <= 2; ++t) {
      char heading[160];
      std::snprintf(heading, sizeof heading,
                    " !!!    WARNING 1098 at time =        0.00 hours, iel =%5d\n"
                    "        ZQ table%4d (file ",
                    t == 1 ? link : link2, t);
      const std::size_t at = print.find(std::string(heading) + dir.file("zq.txt") + "): ");
      ASSERT_NE(at, std::string::npos) << print;
      const std::size_t line = print.find('\n', at) + 1;
      EXPECT_NE(print.substr(line, print.find('\n', line) - line).find(c.named), std::string::npos)
          << print;
    }
    EXPECT_NE(print.find("a dry link passes only the water it holds"), std::string::npos);
  }
}

// The first row whose level reaches the upstream level, no interpolation; the column
// is chosen only on the step that passes 06:00, from the level then.
TEST_F(ZqTest, LookupByRowAndDailyColumn) {
  read(table_file());
  const std::string print_after_read = print_text();
  EXPECT_EQ(lookup(5.0, 9.5), 1.0);    // at or below row 1
  EXPECT_EQ(lookup(5.0, 10.5), 2.0);   // exactly a row's level
  EXPECT_EQ(lookup(5.0, 10.51), 3.0);
  EXPECT_EQ(lookup(5.0, 10.8), 3.0);   // above 10.6, but not switching time
  EXPECT_EQ(lookup(18.0, 10.8), 7.0);  // 17 + 6 < 24 <= 18 + 6: column 3
  EXPECT_EQ(lookup(19.0, 10.3), 6.0);  // stays
  EXPECT_EQ(lookup(42.0, 10.6), 3.0);  // equal to the threshold: not above it, column 2
  EXPECT_EQ(surface.ZQ_TABLES(1).zcol, 2);
  EXPECT_EQ(lookup(66.0, 8.0), 1.0);   // below every threshold: kept, with a warning
  EXPECT_NE(console_text().find("warning: Zu is below minimum ZQthreshold defined in ZQtable"),
            std::string::npos);
  const std::string log = unit_text(ZQ_LOOKUP_UNIT);
  EXPECT_NE(log.find("       18.00,       10.80,        7.00,\n"), std::string::npos) << log;
  EXPECT_EQ(print_text(), print_after_read);  // none of these lookups reports
}

// The slope that linearises the structure's flow over a step is the chord of the
// operating column over the row interval holding the level; the lookup holds one
// discharge at or below row 1 and above the last row, so the slope is 0 there.
TEST_F(ZqTest, RatingSlopeIsTheChordOfTheOperatingColumn) {
  read("ZQ tables\n1\nTable\n1\nLink\n" + std::to_string(link) + "\nFace\n" +
       std::to_string(face) + "\nHour\n6\nRows\n3\nColumns\nZ >9.0 >10.1\n"
       "10.0 0.0 0.0\n10.25 0.5 1.0\n10.75 2.5 5.0\n");
  struct Case {
    double Zu, slope;
  };
  // Column 2: 0.5 / 0.25 m over the first interval, 2.0 / 0.5 m over the second (levels
  // exact in binary, so the slopes are too).
  for (const Case c : {Case{9.9, 0.0}, Case{10.0, 0.0}, Case{10.1, 2.0}, Case{10.25, 2.0},
                       Case{10.3, 4.0}, Case{10.75, 4.0}, Case{10.8, 0.0}}) {
    EXPECT_EQ(ZQ_RATING_SLOPE(surface, 1, c.Zu), c.slope) << c.Zu;
  }
  surface.ZQ_TABLES(1).zcol = 3;  // the other setting: twice the discharges
  EXPECT_EQ(ZQ_RATING_SLOPE(surface, 1, 10.3), 8.0);
}

// Above the last row: the last row's discharge, never a marker, and one warning per
// occurrence up to the cap, closed by one "Last printout" line.
TEST_F(ZqTest, LevelAboveTheTableTakesItsLastRow) {
  read(table_file());
  EXPECT_EQ(lookup(5.0, 11.5), 3.0);
  surface.ZQ_ABOVE_TABLE_WARNINGS = ZQ_ABOVE_TABLE_MESSAGE_LIMIT - 2;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lookup(5.0, 12.0), 3.0);
  const std::string print = print_text();
  int warnings = 0;
  for (std::size_t at = print.find("WARNING 1088"); at != std::string::npos;
       at = print.find("WARNING 1088", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 3);
  EXPECT_NE(print.find("Last printout"), std::string::npos);
}

}  // namespace
}  // namespace quendal
