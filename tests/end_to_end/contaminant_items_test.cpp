// The contaminant concentration items as a user reads them: recorded by a run
// of the contaminant example into its visualisation file and read back from
// that file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "example_copy.h"
#include "output/visualisation/hdf5_file.h"

namespace quendal {
namespace {

using testing::ExampleCopy;
using testing::Hdf5File;

// The contaminant example run to `end` ("1990 1 2 1 0"), writing the items of `plan`
// into items.h5; without the example's check file, which describes the example's own
// plan.
void plan_own_items(ExampleCopy& example, const std::string& end, const std::string& plan) {
  example.replace("contaminant_frame.txt",
                  "End of simulation: year, month, day, hour, minute\n1990 1 11 0 0",
                  "End of simulation: year, month, day, hour, minute\n" + end);
  example.replace("rundata_contaminant.txt",
                  "Visualisation plan file (unit 48)\ncontaminant_vis_plan.txt",
                  "Visualisation plan file (unit 48)\nitems_plan.txt");
  example.replace("rundata_contaminant.txt",
                  "Visualisation check file (unit 49)\ncontaminant_vis_check.txt",
                  "Visualisation check file (unit 49)\n0");
  example.replace("rundata_contaminant.txt",
                  "Visualisation HDF5 file (unit 50)\noutput_contaminant_vis.h5",
                  "Visualisation HDF5 file (unit 50)\nitems.h5");
  example.dir.write("example/items_plan.txt", "QUENDAL-VIS-PLAN 1\n" + plan);
}

// The example's spill lies in the four squares of grid columns 3-4, rows 7-8,
// at relative concentration 1 from the ground down to 0.3 m, in the dynamic
// region and in the dead space alike; every other square starts clean. The
// contaminants start at hour 24, so the record at hour 24 holds the initial
// state and the one an hour later what a step of transport left of it.
TEST(ContaminantItems, SpillSquaresReadTheirConcentrationAndCleanSquaresZero) {
  ExampleCopy example("contaminant");
  plan_own_items(
      example, "1990 1 2 1 0",
      "item\n  name c_c_dr\n  contaminant 1\n  layers 1 1\n  times 24 1\nend\n"
      "item\n  name c_c_ds\n  contaminant 1\n  layers 1 1\n  times 24 1\nend\n"
      "item\n  name c_c_dr\n  type GS\n  contaminant 1\n  layers 1 6\n  times 24 1\nend\n");
  const auto r = example.run();
  ASSERT_EQ(r.status, 0) << r.output;

  Hdf5File file(example.root + "/items.h5");
  ASSERT_TRUE(file.is_open());
  for (const std::string item : {"/items/001_c_c_dr", "/items/002_c_c_ds"}) {
    SCOPED_TRACE(item);
    const std::vector<double> time = file.values(item + "/time");
    ASSERT_GE(time.size(), 1u);
    EXPECT_NEAR(time[0], 24.0, 1e-6);
    // value (time, y, x, layer): the whole 12 x 10 grid, northern row first,
    // one layer.
    const std::vector<hsize_t> shape = file.shape(item + "/value");
    ASSERT_EQ(shape, (std::vector<hsize_t>{time.size(), 10, 12, 1}));
    const std::vector<double> value = file.values(item + "/value");
    auto at = [&](std::size_t record, int column, int row) {
      return value[record * 120 + static_cast<std::size_t>(10 - row) * 12 +
                   static_cast<std::size_t>(column - 1)];
    };
    for (std::size_t record = 0; record < time.size(); ++record) {
      SCOPED_TRACE(time[record]);
      for (int column : {3, 4}) {
        for (int row : {7, 8}) {
          // The top cell lies within the spill's 0.3 m; a step's exchange with
          // the clean ground around and below moves no more than a tenth of it.
          EXPECT_GE(at(record, column, row), 0.9) << column << " " << row;
          EXPECT_LE(at(record, column, row), 1.0 + 1e-6)
              << column << " " << row;
        }
      }
      // Far from the spill nothing has arrived (the rain tracer is contaminant
      // 3): clean ground starts at 0, and the transport keeps no concentration
      // below its floor of 1e-16 after a step.
      for (const auto &[column, row] : {std::pair{9, 3}, std::pair{2, 2}}) {
        if (record == 0) {
          EXPECT_EQ(at(record, column, row), 0.0) << column << " " << row;
        } else {
          EXPECT_LT(at(record, column, row), 1e-12) << column << " " << row;
        }
      }
    }
  }

  // The links beside the squares hold their three compartments (water, bed surface
  // and deep layer) at layers 1-3 and have nothing at layers 4-6: the fill value there,
  // never a 0 that would read as clean ground. The squares' columns reach deeper.
  const std::string item = "/items/003_c_c_dr";
  const std::vector<hsize_t> links = file.shape(item + "/link_value");
  ASSERT_EQ(links.size(), 3u);  // (time, link, layer)
  ASSERT_EQ(links[2], 6u);
  const std::vector<double> link_value = file.values(item + "/link_value");
  for (std::size_t v = 0; v < link_value.size(); ++v) {
    const std::size_t layer = v % 6 + 1;
    EXPECT_EQ(std::isnan(link_value[v]), layer > 3) << "link value " << v << ", layer " << layer;
  }
  const std::vector<double> square_value = file.values(item + "/value");
  const std::vector<double> element = file.values(item + "/element");
  ASSERT_EQ(square_value.size() % (element.size() * 6), 0u);
  for (std::size_t v = 0; v < square_value.size(); ++v) {
    const bool square = element[(v / 6) % element.size()] != 0;
    EXPECT_EQ(std::isnan(square_value[v]), !square) << "square value " << v;
  }
}

const std::string CONTAMINANT_2_ITEMS =
    "item\n  name c_c_dr\n  type GS\n  contaminant 2\n  layers 1 3\nend\n"
    "item\n  name c_c_ds\n  type GS\n  contaminant 2\n  layers 1 3\nend\n";

// Contaminants that start with the run, contaminant 2 at a uniform 1: the record at 0 h
// holds that initial state in every compartment that exists (squares and banks at every
// cell, links in their water and bed layers) and the fill value only where nothing is (a
// link's dead space, cells outside the catchment).
TEST(ContaminantItems, ContaminantsStartingWithTheRunRecordTheirInitialStateAtZeroHours) {
  ExampleCopy example("contaminant");
  example.set_component_starts("1990 1 1 0 0", "1990 1 1 0 0");
  example.replace("contaminant_cmd.txt",
                  ":CM26 contaminant 2: uniform relative concentration at the start\n0.0",
                  ":CM26 contaminant 2: uniform relative concentration at the start\n1.0");
  plan_own_items(example, "1990 1 1 2 0", CONTAMINANT_2_ITEMS);
  const auto r = example.run();
  ASSERT_EQ(r.status, 0) << r.output;

  Hdf5File file(example.root + "/items.h5");
  ASSERT_TRUE(file.is_open());
  for (const std::string item : {"/items/001_c_c_dr", "/items/002_c_c_ds"}) {
    SCOPED_TRACE(item);
    const std::vector<double> time = file.values(item + "/time");
    ASSERT_GE(time.size(), 2u);
    EXPECT_EQ(time[0], 0.0);
    const std::vector<double> element = file.values(item + "/element");
    const std::vector<double> value = file.values(item + "/value");  // (time, y, x, layer)
    const std::size_t per_record = element.size() * 3;
    ASSERT_EQ(value.size(), time.size() * per_record);
    for (std::size_t v = 0; v < per_record; ++v) {
      if (element[v / 3] == 0) {
        EXPECT_TRUE(std::isnan(value[v])) << v;
      } else {
        EXPECT_EQ(value[v], 1.0) << v;
      }
    }
    const std::vector<hsize_t> links = file.shape(item + "/link_value");  // (time, link, layer)
    ASSERT_EQ(links.size(), 3u);
    const std::vector<double> link_value = file.values(item + "/link_value");
    const bool dead_space = item.ends_with("c_c_ds");
    for (std::size_t v = 0; v < links[1] * links[2]; ++v) {
      if (dead_space) {
        EXPECT_TRUE(std::isnan(link_value[v])) << "link value " << v;
      } else {
        EXPECT_EQ(link_value[v], 1.0) << "link value " << v;
      }
    }
    // A link's dead space holds the fill value at every record.
    if (dead_space) {
      for (double x : link_value) EXPECT_TRUE(std::isnan(x));
    }
  }
}

// Contaminants switched on whose start lies after the run's end: warning 1011 on the
// print file and the console, naming the frame records and the dates, and the run goes
// on; their items hold the fill value in every record, never a 0 that reads as clean.
TEST(ContaminantItems, ContaminantsStartingAfterTheEndAreWarnedAndRecordNothing) {
  ExampleCopy example("contaminant");
  example.set_component_starts("1990 1 1 0 0", "1990 1 20 0 0");
  plan_own_items(example, "1990 1 1 2 0", CONTAMINANT_2_ITEMS);
  const auto r = example.run();
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string warning =
      "Contaminant start 1990-01-20 00:00 lies after the run's end 1990-01-01 02:00: "
      "contaminants switched on but never started";
  const std::string print = example.print();
  for (const std::string* text : {&print, &r.output}) {
    EXPECT_EQ(testing::count_of(*text, "WARNING 1011"), 1) << *text;
    EXPECT_NE(text->find(warning), std::string::npos) << *text;
    EXPECT_NE(text->find("the contaminant start was read from file contaminant_frame.txt, record 11"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("the run's end from file contaminant_frame.txt, record 7"),
              std::string::npos)
        << *text;
  }
  EXPECT_NE(r.output.find("No. of occurrences of error number 1011 is     1"), std::string::npos)
      << r.output;

  Hdf5File file(example.root + "/items.h5");
  ASSERT_TRUE(file.is_open());
  for (const std::string item : {"/items/001_c_c_dr", "/items/002_c_c_ds"}) {
    SCOPED_TRACE(item);
    ASSERT_GE(file.values(item + "/time").size(), 2u);
    for (const char* values : {"/value", "/link_value"}) {
      for (double x : file.values(item + values)) EXPECT_TRUE(std::isnan(x)) << values;
    }
  }
}

} // namespace
} // namespace quendal
