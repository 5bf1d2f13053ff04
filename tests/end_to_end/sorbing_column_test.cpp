// Fronts in a soil column, end to end: a tracer and two sorbing contaminants carried
// down by steady rain, their sorption coefficients read from the contaminant data file
// and taken per m3 of bulk soil.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "example_copy.h"

namespace quendal {
namespace {

using testing::ExampleCopy;
using testing::InProcessRun;

// tests/end_to_end/fixtures/sorbing_column: one square, no lateral flow, 4.8 m of one
// soil in 0.1 m cells over a water table held 4 m down, no evaporation, 100 mm of rain a
// day (q = 0.1 m/day). Eight days of rain wet the unsaturated zone to its steady water
// content (about 0.2); then the contaminants start, each at relative concentration 1 in
// the rain, and are carried down for 48 hours. Their soil coefficients K are 0, 0.2
// and 1.0 (contaminant 3: groups 0.4, 1.6 and 7.0 over the soil's fractions 0.5, 0.5
// and 0).
//
// For a front from C = 1 behind to 0 ahead, its centre (the mean depth of -dC/dz) is the
// depth integral of C. Whatever the dispersion, the mass balance sets it where theta is
// uniform: the rain brings q t, held as (theta + K) C per m3 of soil with the two
// regions at one concentration, as (theta/2 + fs K) C in the dynamic region when they do
// not exchange. So the centre lies at q t / (theta + K) (the pore-water speed q/theta
// over R = 1 + K/theta), or at q t / (theta/2 + fs K).
TEST(SorbingColumn, FrontsTravelAtThePoreWaterSpeedOverTheRetardation) {
  struct Case {
    const char* exchange;  // the :CM53 rows
    const char* shares;    // the :CM55 rows
    bool regions_exchange;
    double fs;
  };
  const Case cases[] = {{"1 1.0\n2 1.0\n3 1.0\n", "1 0.5\n2 0.5\n3 0.5\n", true, 0.5},
                        {"1 0.0\n2 0.0\n3 0.0\n", "1 1.0\n2 1.0\n3 1.0\n", false, 1.0}};
  const double K[] = {0.0, 0.2, 1.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.regions_exchange ? "fast exchange" : "no exchange");
    ExampleCopy column("column", "tests/end_to_end/fixtures/sorbing_column");
    column.replace("column_cmd.txt", "1 1.0\n2 1.0\n3 1.0\n", c.exchange);
    column.replace("column_cmd.txt", "1 0.5\n2 0.5\n3 0.5\n", c.shares);
    const InProcessRun run(column);
    ASSERT_EQ(run.status, 0) << column.print();
    const SubsurfaceState& vss = run.model.subsurface;
    const ContaminantState& cm = run.model.contaminant;
    const int iel = run.model.frame.NEL;  // the one square, element 1
    ASSERT_EQ(iel, 1);

    // The fronts' centres lie in the top 2 m, where the steady water content is uniform.
    const int top = vss.LL, cells = 20;
    double theta = 0.0;
    for (int k = top - cells + 1; k <= top; ++k) theta += vss.CELL_THETA(k, iel) / cells;
    for (int k = top - cells + 1; k <= top; ++k) {
      EXPECT_NEAR(vss.CELL_THETA(k, iel), theta, 1e-3 * theta) << "cell " << k;
    }
    EXPECT_NEAR(theta, 0.2, 0.01);  // Se = sqrt(q/Ks) = 0.5: theta = 0.05 + 0.5 x 0.30

    // Transport runs from the contaminants' start at 192 h (the step that reaches it sets
    // them up) to the run's end.
    const double q = 0.1 / 86400.0, t = (run.model.frame.UZNOW - 192.0) * 3600.0;
    ASSERT_NEAR(t, 48.0 * 3600.0, 1.0);
    for (int m = 1; m <= 3; ++m) {
      double centre = 0.0;
      for (int k = vss.LAYER_BOTTOM_CELL(iel, 1); k <= top; ++k) {
        centre += cm.CM_REL_CONC_DYNAMIC(k, iel, m) * vss.CELL_THICKNESS(k, iel);
      }
      const double held = c.regions_exchange ? theta + K[m - 1] : 0.5 * theta + c.fs * K[m - 1];
      // Theta within 0.1 % over the top 2 m (above); the no-exchange tracer's front, 2 m
      // down, reaches with its leading edge the wetter ground above the water table
      // (-0.1 %): 0.5 % takes both. Porosity for theta, K per m3 of solids or the wrong
      // regions would each move a front by 20 % or more.
      EXPECT_NEAR(centre, q * t / held, 5e-3 * q * t / held) << "contaminant " << m;
    }
  }
}

}  // namespace
}  // namespace quendal
