// The subsurface set-up on a 2 x 2 catchment of 100 m squares with the ground at
// 100 m: layers from the data file, cell stacks and their lateral connections, and the
// refusals of damaged data. Cell counts and levels are worked out by hand: a layer
// 8 m thick with cells of 0.5 m (+1e-6) gets floor(8 / 0.500001) + 1 = 16 cells.
#include "subsurface/vss_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/mesh_builder.h"
#include "frame/topology.h"
#include "services/stops.h"
#include "subsurface/aquifer_connections.h"
#include "subsurface/vss_cells.h"
#include "subsurface/vss_data_file.h"

namespace quendal {
namespace {

// Element e's own layers: soil 2 below soil 1, lower boundaries at `depths` (m).
std::string item(int e, const std::string& depths) {
  return std::to_string(e) + " 2\n2 1\n" + depths + "\n";
}

std::string vss_text(const std::string& depths_2 = "8.3 0.26", const std::string& extra = "") {
  return ":VS01 test\nTwo by two test catchment\noptions\nF F F\n"
         ":VS03\n2 2 0 1\n"
         ":VS04\n1.0 0.05 0.5 0.0 1.0\n"
         ":VS05\n1 1 0\n1 1 1 0.4 0.05 0.0001 1.5 0.03\n2 3 0\n1 1 1 0.3 0.05 0.0001 0 1.0\n"
         ":VS06\n0.1 0.2\n"
         ":VS08\n0 4\n:VS08d\n" +
         item(1, "8.3 0.26") + item(2, depths_2) + item(3, "8.3 0.26") + item(4, "8.3 0.26") +
         (extra.empty() ? ":VS10\n0\n" : extra) + ":VS11\n0 0 0 0 0 0 0 0\n";
}

struct VssSetUpTest : testing::ModelWithFiles {
  FrameState& frame = model.frame;
  SubsurfaceState& v = model.subsurface;

  void SetUp() override {
    ModelWithFiles::SetUp();
    testing::build_mesh(frame, 2, 2, {}, {}, false);
    NUMBER_ELEMENTS(frame, model.io, false);
    frame.ZGRUND.resize(frame.NEL, 100.0);
  }
  void open_vss(const std::string& text) { open_input(VSS_DATA_UNIT, "vss.txt", text); }
  void set_up(const std::string& text) {
    open_vss(text);
    VSS_SET_UP(frame, model.surface, v, model.io);
  }
};

// Elements 1 (1, 1) and 2 (2, 1) share face 1 of element 1 and face 3 of element 2.
TEST_F(VssSetUpTest, SameLayeringConnectsCellForCell) {
  set_up(vss_text());
  // Placeholder, 16 cells of layer 1 (91.7 to 99.7 m), near-surface cells of 0.2, 0.1 m.
  ASSERT_EQ(v.LL, 19);
  EXPECT_NE(print_text().find("Number of top cell in all columns (LL) =  19"), std::string::npos);
  for (int e = 1; e <= 4; ++e) {
    EXPECT_NEAR(v.LAYER_BOTTOM_LEVEL(e, 2), 99.7, 1e-12);  // 0.26 m snapped to 0.3 m
    EXPECT_EQ(v.LAYER_BOTTOM_CELL(e, 1), 2);
    EXPECT_EQ(v.LAYER_BOTTOM_CELL(e, 2), 18);  // layer 2 lies in the near-surface zone
    EXPECT_EQ(v.LAYER_BOTTOM_CELL(e, 3), 20);
  }
  EXPECT_NEAR(v.CELL_ELEVATION(2, 1), 91.95, 1e-12);
  EXPECT_NEAR(v.CELL_THICKNESS(17, 1), 0.5, 1e-12);
  EXPECT_NEAR(v.CELL_THICKNESS(18, 1), 0.2, 1e-12);
  EXPECT_NEAR(v.CELL_ELEVATION(19, 1), 99.95, 1e-12);
  for (int k = 2; k <= 19; ++k) {
    EXPECT_EQ(v.CELL_FACE_CELL(1, k, 1), k) << k;
    EXPECT_EQ(v.CELL_FACE_CELL(3, k, 2), k) << k;
    EXPECT_EQ(v.CELL_FACE_SPLIT(1, k, 1), 0);
    // Equal thicknesses on both sides, so equal face areas over the common 100 m face.
    EXPECT_EQ(v.CELL_THICKNESS(k, 1), v.CELL_THICKNESS(k, 2));
  }
  EXPECT_EQ(v.LAYER_FACE_CONNECTION(1, 1, 1), 22);  // layer 1 to layer 1
  EXPECT_EQ(v.LAYER_FACE_CONNECTION(1, 2, 1), 0);   // inside the near-surface zone
  EXPECT_EQ(v.CELL_FACE_CELL(3, 5, 1), 0);          // no neighbour to the west
}

TEST_F(VssSetUpTest, LayerBoundariesSnapToTheNearSurfaceCells) {
  open_vss(vss_text("8.3 0.12"));
  VSS_READ_DATA_FILE(frame, model.surface, v, model.io);
  EXPECT_NEAR(v.LAYER_BOTTOM_LEVEL(1, 2), 99.7, 1e-12);  // 0.26 -> 0.3
  EXPECT_NEAR(v.LAYER_BOTTOM_LEVEL(2, 2), 99.9, 1e-12);  // 0.12 -> 0.1
  EXPECT_NEAR(v.LAYER_BOTTOM_LEVEL(2, 1), 91.7, 1e-12);  // deep: unchanged
  EXPECT_EQ(v.LAYER_BOTTOM_LEVEL(2, 3), 100.0);
  EXPECT_NE(print_text().find(" DCSZON:  0.1 0.2"), std::string::npos);
}

// 16 cells facing 8: every pair of the bigger side shares one cell of the smaller.
TEST_F(VssSetUpTest, TwiceAsManyCellsSplitThroughout) {
  open_vss(vss_text("4.3 0.26"));
  VSS_READ_DATA_FILE(frame, model.surface, v, model.io);
  VSS_SET_UP_AQUIFER_CONNECTIONS(frame, v, model.io);
  VSS_SET_UP_CELLS(frame, model.surface, v, model.io);
  ASSERT_EQ(v.LL, 19);
  ASSERT_EQ(v.LAYER_BOTTOM_CELL(2, 1), 10);  // 8 cells, moved up by 8
  for (int q = 0; q < 8; ++q) {
    const int lower = 2 + 2 * q, shared = 10 + q;
    EXPECT_EQ(v.CELL_FACE_CELL(1, lower, 1), shared);
    EXPECT_EQ(v.CELL_FACE_CELL(1, lower + 1, 1), shared);
    EXPECT_EQ(v.CELL_FACE_SPLIT(1, lower, 1), 1);
    EXPECT_EQ(v.CELL_FACE_SPLIT(1, lower + 1, 1), -1);
    EXPECT_EQ(v.CELL_FACE_CELL(3, shared, 2), lower);
    EXPECT_EQ(v.CELL_FACE_SPLIT(3, shared, 2), 0);
  }
}

TEST_F(VssSetUpTest, SplitCellsStopTheSetUp) {
  // 8.5 m of layer 1 in element 2 gives 17 cells against 16: the refusal says where the
  // two groups of cells lie and what to change.
  EXPECT_THROW(set_up(vss_text("8.8 0.26")), FatalError);
  const std::string text = print_text();
  EXPECT_NE(text.find("FATAL ERROR 1080"), std::string::npos);
  for (const char* line :
       {"UNFINISHED CODE FOR SPLIT CELLS IN SUBROUTINE VSMB! Element     2, layer  1",
        "cells of different numbers face each other: element 2's layer 1, 17 cells from 91.2 "
        "to 99.7 m, face 2; element 4's layer 1, 16 cells from 91.7 to 99.7 m, face 4",
        "no :VS10a entry pairs elements 2 and 4: their layers were paired by soil type",
        "to change: layer depths that give the two columns' layers the same number of cells"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// Every column: 6 m of layer 1 (13 cells) under 2 m of layer 2 (4 cells). The entry
// pairs layer 2 of element 1 with layer 1 of element 2: the cells of element 1's layer 2
// are raised to meet element 2's, the raise spreads to the other columns, and the
// refusal names the entry, its record and the two layers' levels, wherever the split
// it ends in lies.
TEST_F(VssSetUpTest, SplitCellsOfAnEntryNameTheEntry) {
  std::string text = vss_text("8.3 2.3", ":VS10\n1\n:VS10a\n1 2 2 1\n");
  for (std::size_t at; (at = text.find("8.3 0.26")) != std::string::npos;) {
    text.replace(at, 8, "8.3 2.3");
  }
  EXPECT_THROW(set_up(text), FatalError);
  const std::string print = print_text();
  EXPECT_NE(print.find("FATAL ERROR 1080"), std::string::npos) << print;
  for (const std::string& line :
       {std::string("their cell counts were raised to pair element 2's layer 1, 12 cells from "
                    "91.7 to 97.7 m, with element 1's layer 2, 4 cells from 97.7 to 99.7 m"),
        "IAQCON entry 1 pairs layers of elements 1 and 2, read from file " + dir.file("vss.txt") +
            ", record 34, columns 1-7: \"1 2 2 1\"",
        std::string("to change: make the entry pair layers that lie at the same levels, or "
                    "remove it")}) {
    EXPECT_NE(print.find(line), std::string::npos) << line << "\n" << print;
  }
}

// An entry whose elements share no face would be passed over: 1 and 4 meet at a corner.
TEST_F(VssSetUpTest, AnEntryOfElementsThatAreNotNeighboursIsRefused) {
  EXPECT_THROW(set_up(vss_text("8.3 0.26", ":VS10\n1\n:VS10a\n1 1 4 1\n")), FatalError);
  const std::string text = print_text();
  for (const std::string& line :
       {std::string("ERROR 1038"),
        std::string("IAQCON entry  1 pairs nothing: elements    1 and    4 share no face"),
        "IAQCON entry 1 was read from file " + dir.file("vss.txt") + ", record 34",
        std::string("FATAL ERROR 1040")}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST_F(VssSetUpTest, FaultyAquiferConnectionIsCountedThenFatal) {
  EXPECT_THROW(set_up(vss_text("8.3 0.26", ":VS10\n1\n:VS10a\n1 3 2 1\n")), FatalError);
  const std::string text = print_text();
  EXPECT_NE(text.find("Layer  3 out of range, IAQCON entry  1 (element    1 has  2 layers)"),
            std::string::npos);
  EXPECT_NE(text.find("FATAL ERROR 1040"), std::string::npos);
  EXPECT_NE(text.find("   1 Errors have occurred in VSS data reading or initialisation."),
            std::string::npos);
}

// Damaged files: each gives its numbered fatal error, never a crash.
TEST_F(VssSetUpTest, DamagedFilesAreRefusedWithANumberedError) {
  struct Case {
    std::string from, to, number, shows;
  };
  const Case cases[] = {
      {"1.0 0.05 0.5", "1.0 0.05 0.5x", "FATAL ERROR 0007", "vss.txt, record 8"},  // letter in a number
      {":VS10\n0\n", "", "FATAL ERROR 0003", ":VS11"},                      // section missing
      {":VS03\n2 2", ":VS03\n1001 2", "FATAL ERROR 1077", "vss.txt, record 6"},       // NS beyond its room
      {"2 3 0\n", "2 5 0\n", "FATAL ERROR 1078", "function type   5"},
      {"0.4 0.05 0.0001 1.5", "0.4 0.05 0.0001 0.9", "FATAL ERROR 1078", "van Genuchten n"},
      {"0.4 0.05 0.0001", "0.04 0.05 0.0001", "FATAL ERROR 1078", "above the residual"},
      {"0 4\n", "0 3\n", "FATAL ERROR 1032", "NELEM should be    4"},
      {"2 1\n8.3 0.26\n:VS10", "2 7\n8.3 0.26\n:VS10", "FATAL ERROR 1077", "Soil type      7"},
      {"2 3 0\n1 1 1 0.3 0.05 0.0001 0 1.0\n", "2 2 25\n1 1 1 0.3 0.05 0.0001 0 1.0\n",
       "FATAL ERROR 1077", "table rows    25"},
      // A tabulated soil's rows under another soil's number.
      {"2 3 0\n1 1 1 0.3 0.05 0.0001 0 1.0\n",
       "2 2 2\n1 1 1 0.3 0.05 0.0001 0 1.0\n3 table\n-0.1 1.0 1.0\n-10.0 0.5 0.1\n",
       "FATAL ERROR 1051", "Soil type    2 not expected for soil property tables."},
      // A table row without its theta takes the next row's psi (error 14 of the soil,
      // naming the row); the last row takes the next section's title.
      {"2 3 0\n1 1 1 0.3 0.05 0.0001 0 1.0\n",
       "2 2 2\n1 1 1 0.3 0.05 0.0001 0 1.0\n2 table\n-0.1 1.0\n-10.0 0.5 0.1\n",
       "FATAL ERROR 0014 at time =        0.00 hours\n        Reading soils data for soil no.    2",
       "row 1 of soil 2's table began in file " + dir.file("vss.txt") +
           ", record 15 and ran on to record 16, leaving values there unread: \"0.5 0.1\""},
      {"2 3 0\n1 1 1 0.3 0.05 0.0001 0 1.0\n",
       "2 2 2\n1 1 1 0.3 0.05 0.0001 0 1.0\n2 table\n-0.1 1.0 1.0\n-10.0 0.1\n",
       "FATAL ERROR 0014", "while reading row 2 of soil 2's table, which began in record 16"},
  };
  for (const Case& c : cases) {
    std::string text = vss_text();
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    EXPECT_THROW(set_up(text), FatalError) << c.to;
    const std::string print = print_text();
    EXPECT_NE(print.find(c.number), std::string::npos) << c.to << "\n" << print;
    EXPECT_NE(print.find(c.shows), std::string::npos) << c.to << "\n" << print;
    ASSERT_TRUE(model.io.units.open(PRINT_UNIT, print_path, UnitDirection::Output));
  }
}

// An element holds one well and receives the water of one: a second :VS12a row on the
// same element (the same series column or its own) or delivering to the same element
// would replace the first, so it is refused naming the element and both rows where
// they were read. Two wells on two elements delivering to two others are set up.
TEST_F(VssSetUpTest, SecondWellOnOrDeliveringToAnElementIsRefused) {
  auto with_wells = [](const std::string& rows) {
    std::string text = vss_text();
    const std::string counts = ":VS11\n0 0 0 0 0 0 0 0\n";
    text.replace(text.find(counts), counts.size(),
                 ":VS11\n2 0 0 0 0 0 0 0\n:VS12\n2\n:VS12a\n" + rows +
                     ":VS12b\n8.0 3.0\n3.0 1.0\n");
    return text;
  };
  struct Case {
    const char* rows;
    int element;
    std::string named;
  };
  const Case cases[] = {
      {"1 1 0\n1 1 0\n", 1, ":VS12a well rows 1 and 2 are both on element 1: an element takes one well"},
      {"1 1 0\n1 2 0\n", 1, ":VS12a well rows 1 and 2 are both on element 1"},
      {"2 1 4\n3 1 4\n", 4,
       ":VS12a well rows 1 and 2 both deliver their water to element 4: an element takes the "
       "water of one well"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const std::string text = with_wells(c.rows);
    // The records of the two rows: the lines after the :VS12a title.
    const long first = 1 + std::count(text.begin(), text.begin() + text.find(":VS12a\n"), '\n') + 1;
    EXPECT_THROW(set_up(text), FatalError);
    const std::string print = print_text();
    char heading[80];
    std::snprintf(heading, sizeof heading, "FATAL ERROR 1099 at time =        0.00 hours, iel =%5d\n",
                  c.element);
    const std::size_t at = print.find(std::string(heading) + "        " + c.named);
    ASSERT_NE(at, std::string::npos) << print;
    const std::vector<std::string> rows = testing::lines_of(c.rows);
    for (int j = 1; j <= 2; ++j) {
      const std::string& row = rows[static_cast<std::size_t>(j - 1)];
      const std::string named = "        row " + std::to_string(j) + " was read from file " +
                                dir.file("vss.txt") + ", record " + std::to_string(first + j - 1) +
                                ", columns 1-" + std::to_string(row.size()) + ": \"" + row + "\"\n";
      EXPECT_NE(print.find(named, at), std::string::npos) << named << print;
    }
    ASSERT_TRUE(model.io.units.open(PRINT_UNIT, print_path, UnitDirection::Output));
  }
  open_vss(with_wells("1 1 3\n2 2 4\n"));
  ASSERT_NO_THROW(VSS_READ_DATA_FILE(frame, model.surface, v, model.io)) << print_text();
  EXPECT_EQ(v.WELL_NUMBER(1), 1);
  EXPECT_EQ(v.WELL_NUMBER(2), 2);
  EXPECT_EQ(v.WELL_SERIES_COLUMN(2), 2);
  EXPECT_EQ(v.WELL_WATER_SOURCE(3), 1);
  EXPECT_EQ(v.WELL_WATER_SOURCE(4), 2);
}

// A well draws on the cells whose centres lie within its screen. Element 1's column: its
// base 8.3 m down, 16 cells of 0.5 m with centres 8.05, 7.55, ... 0.55 m below ground,
// then the near-surface cells (centres 0.2 and 0.05 m). A screen whose top lies below its
// bottom, of no length, wholly below the base, or between two centres pumps nothing: it
// is refused with 1081 naming the element and the :VS12b row where it was read. A
// screen reaching below the base draws on the cells above it.
TEST_F(VssSetUpTest, AWellScreenThatHoldsNoCellIsRefusedWhereItWasRead) {
  auto with_screen = [](const std::string& screen) {
    std::string text = vss_text();
    const std::string counts = ":VS11\n0 0 0 0 0 0 0 0\n";
    text.replace(text.find(counts), counts.size(),
                 ":VS11\n1 0 0 0 0 0 0 0\n:VS12\n1\n:VS12a\n1 1 0\n:VS12b\n" + screen + "\n");
    return text;
  };
  // The well series of unit 31: its heading, read at set-up.
  auto open_series = [&] { open_input(VSS_WLD_UNIT, "wld.txt", "heading\n"); };
  struct Case {
    const char* screen;
    const char* problem;
    const char* more = "";
  };
  const Case refused[] = {
      {"3.0 8.0", "screen top 8 m below ground lies below its bottom 3 m"},
      {"3.0 3.0", "screen top and bottom both 3 m below ground: a screen of no length"},
      {"9.0 8.5", "screen from 8.5 to 9 m below ground lies below the base of its column, 8.3 m "
                  "below ground"},
      {"3.04 3.0",
       "screen from 3 to 3.04 m below ground holds the centre of no cell of its column: the well "
       "would pump nothing",
       "        the cell centres nearest to it lie 2.55 and 3.05 m below ground\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.screen);
    const std::string text = with_screen(c.screen);
    const long record = std::count(text.begin(), text.begin() + text.find(":VS12b\n"), '\n') + 2;
    open_series();
    EXPECT_THROW(set_up(text), FatalError);
    const std::string print = print_text();
    const std::size_t at = print.find(
        "FATAL ERROR 1081 at time =        0.00 hours, iel =    1\n"
        "        Well row 1 on element 1: " + std::string(c.problem));
    ASSERT_NE(at, std::string::npos) << print;
    EXPECT_NE(print.find(":VS12b row 1 was read from file " + dir.file("vss.txt") + ", record " +
                             std::to_string(record) + ", columns 1-" +
                             std::to_string(std::string(c.screen).size()) + ": \"" + c.screen +
                             "\"",
                         at),
              std::string::npos)
        << print;
    EXPECT_NE(print.find(c.more, at), std::string::npos) << print;
    ASSERT_TRUE(model.io.units.open(PRINT_UNIT, print_path, UnitDirection::Output));
  }
  // Cells 2 to 17 hold the aquifer layer, centre of cell k 91.95 + 0.5 (k - 2) m.
  struct Screened {
    const char* screen;
    int bottom_cell, top_cell;
  };
  for (const Screened& c : {Screened{"8.0 3.0", 3, 12}, Screened{"12.0 3.0", 2, 12}}) {
    SCOPED_TRACE(c.screen);
    open_series();
    set_up(with_screen(c.screen));
    EXPECT_EQ(v.WELL_SCREEN_BOTTOM_CELL(1), c.bottom_cell);
    EXPECT_EQ(v.WELL_SCREEN_TOP_CELL(1), c.top_cell);
  }
}

// A column of more cells than its room of 50: fatal 1077 naming the element, and after it
// the records of the data file that set its cells, each with its values as written.
// Element 2's layer 1 runs from 69.7 m up to the near-surface zone at 99.7 m: 30 m in cells
// of 0.5 m (+1e-6) is floor(30 / 0.500001) + 1 = 60 cells; the zone adds 2.
TEST_F(VssSetUpTest, AColumnBeyondItsRoomIsRefusedNamingTheRecordsThatSetItsCells) {
  EXPECT_THROW(set_up(vss_text("30.3 0.26")), FatalError);
  const std::string print = print_text();
  const std::string vss = "file " + dir.file("vss.txt");
  const std::string expected[] = {
      "FATAL ERROR 1077 at time =        0.00 hours, iel =    2\n"
      "        Element     2 needs more than 50 cells: raise the cell size or thin the cell "
      "zones\n",
      "        element 2 takes its layers from item 2 of :VS08d, their depths in " + vss +
          ", record 24, columns 1-9: \"30.3 0.26\"; they give 60 cells\n",
      "        at the default cell size of :VS04, " + vss + ", record 8, columns 10-12: \"0.5\"\n",
      "        and the near-surface zone of :VS06 gives 2 cells, " + vss +
          ", record 15, columns 1-7: \"0.1 0.2\"\n",
  };
  for (const std::string& piece : expected) EXPECT_NE(print.find(piece), std::string::npos) << piece << print;
}

// A bed zone of one cell (:VS03's third count) is read from :VS07 after the surface zone
// and refused like it when its thickness is not positive.
TEST_F(VssSetUpTest, TheBedZoneIsReadAfterTheSurfaceZoneAndMustBeThick) {
  auto with_bed = [](const std::string& thickness) {
    std::string text = vss_text();
    text.replace(text.find(":VS03\n2 2 0 1"), 13, ":VS03\n2 2 1 1");
    const std::string surface = ":VS06\n0.1 0.2\n";
    text.replace(text.find(surface), surface.size(), surface + ":VS07\n" + thickness + "\n");
    return text;
  };
  set_up(with_bed("0.3"));
  ASSERT_EQ(v.DCRBED.size(), 1);
  EXPECT_EQ(v.DCRBED(1), 0.3);
  EXPECT_EQ(v.DCSZON(1), 0.1);
  EXPECT_EQ(v.DCSZON(2), 0.2);

  ASSERT_TRUE(model.io.units.open(PRINT_UNIT, print_path, UnitDirection::Output));
  EXPECT_THROW(set_up(with_bed("0.0")), FatalError);
  const std::string print = print_text();
  EXPECT_NE(print.find("FATAL ERROR 1078"), std::string::npos) << print;
  EXPECT_NE(print.find("Cell zone thickness"), std::string::npos) << print;
}

TEST(VssSplitIndex, HandWorkedCases) {
  struct Case {
    int a, b, offset, spacing;
  };
  // a <= 1: offset b / (a + 1) + 1, spacing b. a = 2, b = 2: c = 1, sigma 0, step 2.
  // a = 3, b = 7: c = 2, r = 0, sigma 0 + 2 * 1 (room 2 * 4 / 4 = 2), spacing 2, offset 2.
  for (const Case& c : {Case{0, 8, 9, 8}, Case{1, 4, 3, 4}, Case{2, 2, 1, 1}, Case{3, 7, 2, 2}}) {
    int offset = 0, spacing = 0;
    VSS_SPLIT_INDEX(c.a, c.b, offset, spacing);
    EXPECT_EQ(offset, c.offset) << c.a << " " << c.b;
    EXPECT_EQ(spacing, c.spacing) << c.a << " " << c.b;
  }
}


// Two links of a north-south channel across a 2 x 2 grid with banks, all ground at
// 100 m: a mudstone from 4 m to 1 m down (6 cells of 0.5 m in every bank and square),
// soil above it. A link's cells are its side-1 bank's cells below its bed: the first
// link's bed lies 1 m down and keeps all 6, the second's 3 m down and keeps 2. Facing
// each other end to end, the second needs 3 at least; its own cell count is raised, but
// a link's cells come from its bank whatever its count says, so no pass can connect
// them: the last allowed pass reports what it renumbered (1037), the next stops (1048).
TEST_F(VssSetUpTest, CellsThatCannotBeConnectedStopAfterTheLastPass) {
  testing::build_mesh(frame, 2, 2, {}, {{2, 1}, {2, 2}}, true);
  NUMBER_ELEMENTS(frame, model.io, false);
  frame.ZGRUND.resize(frame.NEL, 100.0);
  ASSERT_EQ(frame.NEL, 10);  // links 1 and 2, banks 3 to 6, squares 7 to 10
  ASSERT_EQ(frame.ICMREF(1, 2, 2), 2);
  model.surface.LINK_EQUIVALENT_BED.resize(frame.NLF, 0.0);
  model.surface.LINK_EQUIVALENT_BED(1) = 99.0;
  model.surface.LINK_EQUIVALENT_BED(2) = 97.0;
  std::string layers;
  for (int e : {1, 2, 7, 8, 9, 10}) layers += item(e, "4.0 1.0");
  const std::string text = ":VS01 test\nTwo links\noptions\nF F F\n:VS03\n2 2 0 1\n"
                           ":VS04\n1.0 0.05 0.5 0.0 1.0\n"
                           ":VS05\n1 1 0\n1 1 1 0.4 0.05 0.0001 1.5 0.03\n"
                           "2 1 0\n1 1 1 0.1 0.01 0.0001 2.0 0.05\n"
                           ":VS06\n0.1 0.2\n:VS08\n0 6\n:VS08d\n" + layers +
                           ":VS09\n1 1\n:VS09a\n0.0 0.0\n:VS10\n0\n:VS11\n0 0 0 0 0 0 0 0\n";
  EXPECT_THROW(set_up(text), FatalError);
  const std::string print = print_text();
  const std::size_t warning = print.find("WARNING 1037");
  ASSERT_NE(warning, std::string::npos) << print;
  EXPECT_NE(print.find("iel =    2", warning), std::string::npos);
  EXPECT_NE(print.find("Not possible to connect all cells for face 4 layer  1", warning),
            std::string::npos);
  const std::size_t fatal = print.find("FATAL ERROR 1048");
  ASSERT_NE(fatal, std::string::npos);
  EXPECT_LT(warning, fatal);
  EXPECT_NE(print.find("Attempts to renumber cells have failed.", fatal), std::string::npos);
  EXPECT_EQ(v.VSS_RENUMBER_ATTEMPTS, 40001);
}

}  // namespace
}  // namespace quendal
