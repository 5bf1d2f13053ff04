// The fraction of its root uptake and soil evaporation that a cell gives as it dries,
// and the derivative the column solver's Newton iteration takes of it.
#include "subsurface/cell_sinks.h"

#include <gtest/gtest.h>

namespace quendal {
namespace {

// A soil of theta 0.30 / 0.05: the pore space above residual is 0.25, so the band is
// 0.0125 of theta wide; its sink is dry at 0.055 (2 % of 0.25 above residual).
constexpr double DRY = 0.055;
constexpr double INVERSE_WIDTH = 1.0 / (SINK_FADE_WIDTH * 0.25);

TEST(CellSinks, FullAboveTheBandNothingBelowItAndHalfInTheMiddle) {
  const double full = DRY + 1.0 / INVERSE_WIDTH;
  for (double theta : {full, full + 1e-9, 0.2, 0.30, 0.31}) {
    const SinkFraction f = sink_fraction(theta, DRY, INVERSE_WIDTH);
    EXPECT_EQ(f.fraction, 1.0) << theta;  // exactly: a wet cell gives its demand unchanged
    EXPECT_EQ(f.slope, 0.0) << theta;
  }
  for (double theta : {DRY, DRY - 1e-9, 0.05, 0.0}) {
    const SinkFraction f = sink_fraction(theta, DRY, INVERSE_WIDTH);
    EXPECT_EQ(f.fraction, 0.0) << theta;
    EXPECT_EQ(f.slope, 0.0) << theta;
  }
  // Half way up the band: s = 0.5 gives 0.25 (3 - 1) = 0.5, at the steepest slope
  // 6 x 0.25 / width = 1.5 / 0.0125 = 120 per unit of theta.
  const SinkFraction mid = sink_fraction(DRY + 0.5 / INVERSE_WIDTH, DRY, INVERSE_WIDTH);
  EXPECT_NEAR(mid.fraction, 0.5, 1e-15);
  EXPECT_NEAR(mid.slope, 120.0, 1e-10);
}

// The slope is the derivative of the fraction: a central difference of step 1e-7 of
// theta agrees with it to its truncation error (f''' = -12 / width^3 gives h^2 f''' / 6
// = 1e-8 here) and the rounding of the fractions (1e-16 / 1e-7); the fraction rises
// through the band, and its slope is continuous at both ends (0 there, and 6 h / width^2
// = 3.8e-3 at h = 1e-7 inside), so the Newton iteration meets no kink.
TEST(CellSinks, SlopeIsTheDerivativeOfTheFraction) {
  const double h = 1e-7;
  double last = 0.0;
  for (int i = 1; i < 50; ++i) {
    const double theta = DRY + (i / 50.0) / INVERSE_WIDTH;
    const SinkFraction f = sink_fraction(theta, DRY, INVERSE_WIDTH);
    const double up = sink_fraction(theta + h, DRY, INVERSE_WIDTH).fraction;
    const double down = sink_fraction(theta - h, DRY, INVERSE_WIDTH).fraction;
    EXPECT_NEAR(f.slope, (up - down) / (2.0 * h), 1e-7) << theta;
    EXPECT_GT(f.fraction, last) << theta;
    last = f.fraction;
  }
  for (double end : {DRY, DRY + 1.0 / INVERSE_WIDTH}) {
    EXPECT_NEAR(sink_fraction(end + h, DRY, INVERSE_WIDTH).slope, 0.0, 4e-3) << end;
    EXPECT_NEAR(sink_fraction(end - h, DRY, INVERSE_WIDTH).slope, 0.0, 4e-3) << end;
  }
}

}  // namespace
}  // namespace quendal
