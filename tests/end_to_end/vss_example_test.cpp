// The example catchment's subsurface data through the built program: the set-up
// echoes its cells and boundaries, and data it cannot use stop the run before any step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "end_to_end/example_checks.h"
#include "example_copy.h"
#include "test_support.h"

namespace quendal::testing {
namespace {

// Every column: a placeholder, 16 cells in 8 m of aquifer, 3 in the clay loam from
// 2.0 to 0.5 m, 3 near-surface cells: 23.
TEST(VssExample, SetUpEchoesCellsAndBoundaries) {
  ExampleCopy example;
  const CommandResult r = example.run();
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string print = example.print();
  EXPECT_NE(print.find("Number of top cell in all columns (LL) =  23"), std::string::npos);
  EXPECT_NE(print.find(" Lateral boundary of type 4, category  1 on element    24 acts on face 1 (E)"),
            std::string::npos);
  EXPECT_NE(print.find("Soil property tables for soil/lithology type:   3"), std::string::npos);
  EXPECT_NE(print.find(" End of VSS data    ####"), std::string::npos);
}

// One column with 8.5 m of aquifer gets 17 cells against its neighbours' 16.
TEST(VssExample, SplitCellsStopBeforeAnyStep) {
  ExampleCopy example;
  example.replace("example_vss.txt", ":VS08 number of layer profiles, number of elements with their own layers\n1 0",
                  ":VS08 profiles\n2 0");
  example.replace("example_vss.txt", "10.0 2.0 0.5\n",
                  "10.0 2.0 0.5\n2 3\n3 2 1\n10.5 2.0 0.5\n:VS08c profile grid\n"
                  "     10 000000000000\n      9 011111111110\n      8 011111111110\n"
                  "      7 011111111110\n      6 011111111110\n      5 011111111110\n"
                  "      4 011111111110\n      3 012111111110\n      2 011111111110\n"
                  "      1 000000000000\n");
  const CommandResult r = example.run();
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(example.print().find("UNFINISHED CODE FOR SPLIT CELLS IN SUBROUTINE VSMB!"),
            std::string::npos);
  EXPECT_EQ(example.output("output_example_discharge.txt"), "");  // no record written
}

// The profile cut to two layers, 8 m of sandstone under 1.5 m of clay loam below the
// near-surface zone, and an entry pairing element 48's clay loam with the sandstone of
// its neighbour 49: 3 cells against 16 at levels that do not meet. The refusal names
// the two columns, the levels, the entry's record and what to change; the entry changed
// so, the run completes. An entry whose elements share no face (a link lies between 48
// and 58) is refused naming its record.
TEST(VssExample, AnEntryPairingLayersThatDoNotMeetIsNamedAndItsRemedyRuns) {
  const auto with_entry = [](ExampleCopy& example, const std::string& entry) {
    example.replace("example_vss.txt", "1 3\n3 2 1\n10.0 2.0 0.5\n", "1 2\n3 2\n10.0 2.0\n");
    example.replace("example_vss.txt", ":VS10 number of aquifer connections given\n0\n",
                    ":VS10 number of aquifer connections given\n1\n:VS10a\n" + entry + "\n");
  };
  {
    ExampleCopy example;
    with_entry(example, "48 2 49 1");
    const CommandResult r = example.run();
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string print = example.print();
    for (const char* line :
         {"UNFINISHED CODE FOR SPLIT CELLS IN SUBROUTINE VSMB! Element    49, layer  1",
          "element 49's layer 1, 16 cells from 103.5 to 111.5 m, face 3; element 48's layer 2",
          "with element 48's layer 2, 3 cells from 113.5 to 115 m",
          "IAQCON entry 1 pairs layers of elements 48 and 49, read from file example_vss.txt, "
          "record 27, columns 1-9: \"48 2 49 1\"",
          "to change: make the entry pair layers that lie at the same levels"}) {
      EXPECT_NE(print.find(line), std::string::npos) << line << "\n" << print;
    }
  }
  {
    ExampleCopy example;
    with_entry(example, "48 1 49 1");
    const CommandResult r = example.run();
    EXPECT_EQ(r.status, 0) << r.output;
  }
  {
    ExampleCopy example;
    with_entry(example, "48 1 58 1");
    const CommandResult r = example.run();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(example.print().find("IAQCON entry  1 pairs nothing: elements   48 and   58 share "
                                   "no face"),
              std::string::npos)
        << example.print();
    EXPECT_NE(example.print().find("IAQCON entry 1 was read from file example_vss.txt, record 27"),
              std::string::npos);
  }
}

// With banks a link's cells below its bed are its bank's, cut at the bed: link 7 of the
// banks example given a section 3 m deep (its neighbours' are 1.5 m) keeps 15 cells of
// its banks' sandstone against link 8's 16. The refusal names both links, where each
// cuts its banks' cells and what to change; with cells of 2 m the run completes.
TEST(VssExample, LinksWhoseBedsLieAtDifferentDepthsBelowTheirBanksAreNamed) {
  const auto deep_link = [](ExampleCopy& example) {
    example.replace("banks_oc.txt", "      7   110.0    0.02    30.0      -1\n",
                    "      7   110.0    0.02    30.0       2\n    2.0    0.0    4.0    3.0\n");
  };
  {
    ExampleCopy example("banks");
    deep_link(example);
    const CommandResult r = example.run();
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string print = example.print();
    for (const char* line :
         {"UNFINISHED CODE FOR SPLIT CELLS IN SUBROUTINE VSMB! Element     8, layer  1",
          "element 8's layer 1, 16 cells from 99.3125 to 107.3125 m, face 3; element 7's layer 1, "
          "15 cells from 102.75 to 110.25 m, face 1",
          "element 7 is a channel link: its cells below 110.75 m",
          "are those of its bank element 21, whose ground is at 113 m, 2.25 m above",
          "element 8 is a channel link: its cells below 108.3125 m",
          "to change: raise the default cell size of :VS04, now 0.5 m (file banks_vss.txt, "
          "record 8"}) {
      EXPECT_NE(print.find(line), std::string::npos) << line << "\n" << print;
    }
  }
  {
    ExampleCopy example("banks");
    deep_link(example);
    example.replace("banks_vss.txt", "\n0.5 0.05 0.5 0.0 1.0\n", "\n0.5 0.05 2.0 0.0 1.0\n");
    const CommandResult r = example.run();
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

TEST(VssExample, LateralBoundaryWithoutAFreeFaceIsRefused) {
  ExampleCopy example;
  example.replace("example_vss.txt", "      5 000000000040", "      5 000004000040");
  const CommandResult r = example.run();
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(example.print().find("FATAL ERROR 1081"), std::string::npos);
  EXPECT_NE(example.print().find("which has no face without a neighbour"), std::string::npos);
}

// The example's well, element 37 screened from 3 to 8 m in a 10 m column, moved onto
// channel link 1 (the example has no banks, so the link has no column) or screened below
// the column: the run stops at set-up with 1081 naming the record of the well's row,
// where it took them and pumped nothing.
TEST(VssExample, AWellThatCannotActStopsTheRunNamingItsRecord) {
  struct Case {
    const char* from;
    const char* to;
    const char* shows;
    const char* more;  // a line after the row's place
  };
  const Case cases[] = {
      {"37 1 0\n", "1 1 0\n",
       "        Well on channel link     1: a channel link without banks has no column to pump "
       "from",
       ""},
      {"8.0 3.0\n", "500.0 400.0\n",
       "        Well row 1 on element 37: screen from 400 to 500 m below ground lies below the "
       "base of its column, 10 m below ground",
       "        the base is the bottom of the column's lowest layer, from profile 1 of :VS08a, its "
       "depths in file example_vss.txt, record 23, columns 1-12: \"10.0 2.0 0.5\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ExampleCopy example;
    example.replace("example_vss.txt", c.from, c.to);
    const CommandResult r = example.run();
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string print = example.print();
    const std::size_t at = print.find(c.shows);
    ASSERT_NE(at, std::string::npos) << print;
    const std::string row = std::string(c.to).substr(0, std::string(c.to).size() - 1);
    EXPECT_NE(print.find("was read from file example_vss.txt, record " +
                             std::string(c.from[0] == '3' ? "31" : "33") + ", columns 1-" +
                             std::to_string(row.size()) + ": \"" + row + "\"",
                         at),
              std::string::npos)
        << print;
    EXPECT_NE(print.find(c.more, at), std::string::npos) << print;
  }
}

// The example valley with its water table deep down at the start, as a new user tries
// it: the example 7 m down stopped at 114 h (fatal 1035, element 85, cell 17, head
// -1,254,597 m), the banks valley 10 m down at its first step, when the conifers'
// seventh and eighth root cells, 2.0 to 3.0 m down in the sandstone, were held to their
// share of the transpiration with 1e-5 of their pores above residual or less. Each now
// runs on past where it stopped (the example to 120 h, the banks valley through its
// first day), reports nothing, and balances the water of every element as the shipped
// runs do (round-off at levels near 100 m, 260 steps: 1e-9 m); the conifers' sandstone
// cells give nothing (they sit below their sink-dry content, 0.055), what was taken is
// what the ET outputs hold (transpiration the sum of the uptake), and every head stays
// above the driest point its soil table takes from the soil function.
struct DeepTable {
  const char* name;  // the example
  const char* table;  // m, the initial water-table depth of :VS04
  const char* end;    // the end of the run, in the frame data file's record
};

void PrintTo(const DeepTable& d, std::ostream* os) { *os << d.name << " " << d.table; }

class VssDeepWaterTableExample : public ::testing::TestWithParam<DeepTable> {};

TEST_P(VssDeepWaterTableExample, RunsOnWithRootsTakingWhatTheSoilHolds) {
  const DeepTable& d = GetParam();
  const std::string name = d.name;
  ExampleCopy copy(name);
  copy.replace(name + "_vss.txt", "\n0.5 0.05 0.5 0.0 1.0\n", std::string("\n") + d.table + " 0.05 0.5 0.0 1.0\n");
  copy.replace(name + "_frame.txt", "End of simulation: year, month, day, hour, minute\n1990 1 11 0 0",
               std::string("End of simulation: year, month, day, hour, minute\n") + d.end);
  const InProcessRun run(copy);
  expect_normal_end(copy, run.status, run.console.get(),
                    {"output_" + name + "_print.txt", "output_" + name + "_sediment_print.txt"}, {});
  const Model& m = run.model;
  const SubsurfaceState& v = m.subsurface;
  const SurfaceState& s = m.surface;
  const double driest_followed = v.VSPPSI(v.SOIL_TABLE_POINTS - 1);
  int conifer_cells = 0;
  for (int e = m.frame.NGDBGN; e <= m.frame.NEL; ++e) {
    EXPECT_LT(std::fabs(m.output.ELEMENT_BALANCE_ERROR(e)), 1e-9) << "element " << e;
    double uptake = 0.0;
    for (int k = v.LAYER_BOTTOM_CELL(e, 1); k <= v.LL; ++k) {
      EXPECT_GT(v.vspsi(k, e), driest_followed) << "element " << e << ", cell " << k;
      uptake += s.ET_ROOT_UPTAKE(k, e);
    }
    EXPECT_NEAR(s.ET_TRANSPIRATION(e), uptake, 1e-15 * uptake) << "element " << e;
    EXPECT_EQ(s.ET_GROUND_EVAP(e), s.ET_SURFACE_WATER_EVAP(e) + s.ET_SOIL_EVAP(e)) << e;
    if (m.frame.NVC(e) != 2) continue;
    for (int k : {v.LL - 6, v.LL - 7}) {  // the seventh and eighth root cells
      ASSERT_EQ(v.CELL_SOIL_TYPE(k, e), 3) << "element " << e << ", cell " << k;
      EXPECT_LT(v.CELL_THETA(k, e), 0.055) << "element " << e << ", cell " << k;
      EXPECT_EQ(s.ET_ROOT_UPTAKE(k, e), 0.0) << "element " << e << ", cell " << k;
      conifer_cells += 1;
    }
  }
  EXPECT_GT(conifer_cells, 0);
  std::printf("[ %s, table %s m ] totals records closed: %d\n", d.name, d.table,
              expect_totals_close(copy, "output_" + name + "_totals.csv"));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, VssDeepWaterTableExample,
    ::testing::Values(DeepTable{"example", "7.0", "1990 1 6 0 0"},
                      DeepTable{"banks", "10.0", "1990 1 2 0 0"}),
    [](const ::testing::TestParamInfo<DeepTable>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendal::testing
