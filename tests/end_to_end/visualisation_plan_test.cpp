// The example's visualisation plan and check file through the program: an accepted plan
// runs to the end; a plan or check file that does not fit the run stops it before its
// first step with the fault's number, line and value on the print file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "example_copy.h"
#include "output/visualisation/hdf5_file.h"

namespace quendal {
namespace {

using testing::ExampleCopy;
using testing::Hdf5File;

// The plan and the check file as an editor on Windows saves them, each beginning with a
// UTF-8 byte-order mark, read as without it.
TEST(VisualisationPlan, TheExamplePlanIsAcceptedAndAnUndeliverableItemOnlyWarned) {
  ExampleCopy example;
  example.replace("example_vis_plan.txt", "item\n  name surf_elv",
                  "item\n  name infilt\nend\nitem\n  name surf_elv");
  const std::string mark = "\xEF\xBB\xBF";
  example.replace("example_vis_plan.txt", "QUENDAL-VIS-PLAN 1", mark + "QUENDAL-VIS-PLAN 1");
  example.replace("example_vis_check.txt", "grid_nx", mark + "grid_nx");
  const auto r = example.run();
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string print = example.print();
  for (int number = 1070; number <= 1075; ++number) {
    EXPECT_EQ(print.find("ERROR " + std::to_string(number)), std::string::npos) << number;
  }
  EXPECT_NE(print.find("WARNING 1076"), std::string::npos);
  EXPECT_NE(print.find("Visualisation plan line 13: item infilt cannot be delivered"),
            std::string::npos);
}

// The upland example has channel links but no banks. A plan asking for the banks beside
// its squares is warned (1076) and that item not recorded; the links' cell items hold
// the fill value at layer 1, where a bankless link has no cell (its 0 would read as a
// soil drier than any residual content), while the squares beside them hold theirs.
TEST(VisualisationPlan, UplandWithoutBanksRefusesBankItemsAndItsLinksHaveNoCells) {
  ExampleCopy upland("upland");
  upland.replace("upland_frame.txt",
                 "End of simulation: year, month, day, hour, minute\n1991 3 4 0 0",
                 "End of simulation: year, month, day, hour, minute\n1991 3 1 2 0");
  upland.dir.write("example/upland_vis_plan.txt",
                   "QUENDAL-VIS-PLAN 1\n"
                   "item\n  name srf_dep\n  type BS\nend\n"
                   "item\n  name theta\n  type GS\n  columns 3 4\nend\n"
                   "item\n  name psi\n  elements 1 4\n  layers 1 2\nend\n");
  const auto r = upland.run();
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string print = upland.print();
  EXPECT_EQ(testing::count_of(print, "WARNING 1076"), 1) << print;
  EXPECT_NE(print.find("Visualisation plan line 2: item srf_dep of type BS: no bank element "
                       "beside the elements it covers; not recorded"),
            std::string::npos)
      << print;
  EXPECT_NE(print.find("upland_vis_plan.txt, line 2"), std::string::npos) << print;

  Hdf5File vis(upland.root + "/output_upland_vis.h5");
  ASSERT_TRUE(vis.is_open());
  EXPECT_FALSE(vis.exists("/items/001_srf_dep"));
  const std::vector<double> is_link = vis.values("/mesh/is_link");
  // theta over the valley floor: its squares hold a water content, the links beside
  // them (link, link_value: time, link) the fill value.
  const std::vector<double> square_theta = vis.values("/items/002_theta/value");
  const std::vector<double> square_element = vis.values("/items/002_theta/element");
  ASSERT_FALSE(square_theta.empty());
  for (std::size_t v = 0; v < square_theta.size(); ++v) {
    if (square_element[v % square_element.size()] == 0) continue;
    EXPECT_GT(square_theta[v], 0.0) << v;
    EXPECT_LE(square_theta[v], 1.0) << v;
  }
  const std::vector<double> links = vis.values("/items/002_theta/link");
  ASSERT_FALSE(links.empty());
  for (double link : links) EXPECT_EQ(is_link[static_cast<std::size_t>(link) - 1], 1.0);
  for (double x : vis.values("/items/002_theta/link_value")) EXPECT_TRUE(std::isnan(x));
  // psi of link 1 and element 4 at layers 1 and 2: (time, element, layer).
  ASSERT_EQ(is_link[0], 1.0);
  const bool element_4_is_link = is_link[3] == 1.0;
  const std::vector<double> psi = vis.values("/items/003_psi/value");
  ASSERT_EQ(psi.size() % 4, 0u);
  for (std::size_t v = 0; v < psi.size(); ++v) {
    const bool link = (v / 2) % 2 == 0 || element_4_is_link;
    EXPECT_EQ(std::isnan(psi[v]), link) << v;
  }
}

struct BadExample {
  const char* what;
  std::string file, from, to;
  std::string reported;
};

TEST(VisualisationPlan, AFaultStopsTheRunBeforeItsFirstStep) {
  const std::vector<BadExample> cases = {
      {"column past NX", "example_vis_plan.txt", "columns 3 6", "columns 3 13",
       "      ERROR 1071"},
      {"wrong nel", "example_vis_check.txt", "nel 94", "nel 95", "      ERROR 1072"},
  };
  for (const BadExample& c : cases) {
    SCOPED_TRACE(c.what);
    ExampleCopy example;
    example.replace(c.file, c.from, c.to);
    const auto r = example.run();
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string print = example.print();
    EXPECT_NE(print.find(c.reported), std::string::npos) << print;
    EXPECT_NE(print.find("FATAL ERROR 1073"), std::string::npos);
    // No step was taken: the dated discharge holds no record.
    EXPECT_EQ(example.output("output_example_dated_discharge.txt"), "");
  }
}

// The visualisation file is an output like the others: one that cannot be opened stops
// the run before any output is emptied or created.
TEST(VisualisationPlan, AnOutputFileThatCannotBeCreatedStopsTheRunBeforeAnyOutput) {
  ExampleCopy example;
  example.replace("rundata_example.txt", "output_example_vis.h5", "no_such_folder/vis.h5");
  const auto r = example.run();
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("ERROR OPENING FILE no_such_folder/vis.h5\n"
                          " Visualisation HDF5 file (unit 50): No such file or directory"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(testing::file_exists(example.root + "/output_example_print.txt"));
  EXPECT_FALSE(testing::file_exists(example.root + "/output_example_dated_discharge.txt"));
}

}  // namespace
}  // namespace quendal
