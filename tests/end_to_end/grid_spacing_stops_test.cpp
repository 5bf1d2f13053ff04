// Grid spacings that leave no room for the banks, through the built program.
#include <gtest/gtest.h>

#include <string>

#include "example_copy.h"
#include "test_support.h"

namespace quendal {
namespace {

using testing::ExampleCopy;

// The banks example with every 100 m spacing made finer. Each of its links (4 m at the
// top) has a 10 m bank on either side, so the two squares across a link must lie more
// than 24 m apart: 20 m and exactly 24 m are refused at set-up, before any step, with
// the square, the spacing, the bank width, the link's width and the spacing needed, on
// the print file and the console. (At 24 m the set-up used to pass with a node on the
// square's face, and the first step stopped in the sediment component.)
TEST(GridSpacingStops, BanksExampleOnAFinerGridNamesTheRoomItsBanksNeed) {
  const struct {
    const char* field;  // the 7-column field written in place of "  100.0"
    const char* named;  // the spacing as the refusal gives it
  } cases[] = {{"   20.0", "20.00"}, {"   24.0", "24.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ExampleCopy ex("banks");
    ex.rewrite("banks_frame.txt", [&](std::string& line, std::size_t) {
      // The spacing records: 7-column fields of 100.0 and nothing else.
      if (line.rfind("  100.0", 0) != 0 || line.find_first_not_of(" 10.") != std::string::npos) return;
      for (std::size_t at = 0; at + 7 <= line.size(); at += 7) line.replace(at, 7, c.field);
    });
    auto r = ex.run();
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string report =
        " !!!FATAL ERROR 1005 at time =        0.00 hours, iel =   59\n"
        "        Grid square (column 8, row 3) too narrow for the banks and the link over face "
        "1: grid spacing in x between columns 8 and 9 = " + std::string(c.named) + " m\n"
        "        each bank is 10 m wide (fixed) and link 1 is 4.00 m wide at its top: the "
        "spacing must be above 24.00 m\n";
    EXPECT_NE(ex.print().find(report), std::string::npos) << ex.print();
    EXPECT_NE(r.output.find(report), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Simulation Timestep"), std::string::npos);
  }
}

}  // namespace
}  // namespace quendal
