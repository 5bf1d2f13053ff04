// Single columns where the soil is dry and the water table deep or raised from below, or
// where a head crosses a sharp bend of the storage slope (saturation, the end of a stretch
// the soil table holds level): the column solver must get through them without leaving
// the soil tables, reach convergence, and book every drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "services/stops.h"
#include "subsurface/single_column.h"

namespace quendal {
namespace {

using testing::ColumnSpec;
using testing::SingleColumn;

constexpr double HOUR = 3600.0;

// Runs `steps` steps of rain `rain` (m/s); false (with the fatal report's text) when the
// run stopped.
::testing::AssertionResult run_through(SingleColumn& c, int steps, double rain) {
  try {
    for (int i = 0; i < steps; ++i) c.step(rain);
  } catch (const FatalError&) {
    return ::testing::AssertionFailure() << "stopped:\n" << c.print_text();
  }
  const std::string text = c.print_text();
  for (const char* number : {"1036", "1039"}) {
    if (text.find(std::string("ERROR ") + number) != std::string::npos) {
      return ::testing::AssertionFailure() << "reported " << number << ":\n" << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// The heads solve the step's balance: the water the tables give at them is the water
// the flows booked. A column that stopped at its iteration cap, or whose heads were
// cut short, parts the two; converged heads leave what their last change of at most
// 1e-4 m does to a second order, below 1e-9 m here. A thousandth of a millimetre
// separates the two.
void expect_heads_solve_the_balance(SingleColumn& c) {
  EXPECT_NEAR(c.water_at_heads(), c.storage(), 1e-6) << "m over the column";
}

// A 1 m van Genuchten column (theta 0.40/0.05, n 2, alpha 0.01 /cm, Ks 1 m/day) in
// 2.5 cm cells at -10 m, its top cell held at -0.75 m through a given-head boundary of
// large lateral conductivity and its base at -10 m. The boundary flows take the dry
// cells' own Kr, which rises so steeply with the head that a Newton step on them goes
// away from the root. Six hours in hourly steps take in what the same column takes in
// steps sixteen times shorter, to within what the longer steps' time discretisation
// costs (0.4 % measured, the error halving with the step; 2 % is the bound asked of
// it).
TEST(VssDryColumn, HeadHeldAboveDrySoilFillsItAsFinerStepsDo) {
  SingleColumn hourly(testing::head_held_column(1.0)), fine(testing::head_held_column(1.0 / 16.0));
  ASSERT_TRUE(run_through(hourly, 6, 0.0));
  ASSERT_TRUE(run_through(fine, 96, 0.0));
  const double in = hourly.lateral_inflow() + hourly.base_inflow();
  const double in_fine = fine.lateral_inflow() + fine.base_inflow();
  EXPECT_GT(in_fine, 0.1);  // m: the column does fill
  EXPECT_NEAR(in, in_fine, 0.02 * in_fine);
  for (SingleColumn* c : {&hourly, &fine}) {
    EXPECT_NEAR(c->stored_change(), c->lateral_inflow() + c->base_inflow(), 1e-12);
    expect_heads_solve_the_balance(*c);
  }
  // The held cell is where the Newton diagonal turns positive.
  EXPECT_GT(hourly.vss().picard_rows, 0);
  EXPECT_GT(hourly.vss().limited_steps, 0);
}

// A 48 m column of 1 m cells over a water table 45 m down, 24 h of rain, with the soils,
// rains and steps that stopped the run or exhausted the iterations: flat theta and Kr
// under the dry top, where a Newton step asks for thousands of metres, and dry sand,
// where a storage coefficient steeper than the booked storage made the iteration
// crawl (43 iterations a solve at 1 mm/h). Rain the soil does not take stays ponded;
// rain in is stored or ponded to within 0.01 mm, and a solve takes a few iterations
// (at most 3.9 measured).
struct DeepColumn {
  const char* name;
  testing::ColumnSoil soil;
  double mm_per_hour, step_hours;
};

void PrintTo(const DeepColumn& d, std::ostream* os) { *os << d.name; }

class VssDeepWaterTable : public ::testing::TestWithParam<DeepColumn> {};

TEST_P(VssDeepWaterTable, RainIsStoredOrPondedAndTheHeadsConverge) {
  const DeepColumn& d = GetParam();
  SingleColumn c(testing::deep_water_table(d.soil, d.step_hours));
  ASSERT_TRUE(run_through(c, static_cast<int>(24.0 / d.step_hours), d.mm_per_hour / 1000.0 / HOUR));
  EXPECT_NEAR(c.rain(), 24.0 * d.mm_per_hour / 1000.0, 1e-12);
  EXPECT_NEAR(c.stored_change() + c.ponded(), c.rain(), 1e-5);
  expect_heads_solve_the_balance(c);
  // The top cell took water: a head of thousands of metres means the iteration ran off.
  EXPECT_LT(std::fabs(c.vss().vspsi(c.vss().LL, 1)), 45.0);
  const SubsurfaceState& v = c.vss();
  EXPECT_LE(static_cast<double>(v.newton_iterations) / static_cast<double>(v.column_solves), 5.0);
}

INSTANTIATE_TEST_SUITE_P(
    Soils, VssDeepWaterTable,
    ::testing::Values(DeepColumn{"unit_100mm_2h", testing::unit_soil(), 100.0, 2.0},
                      DeepColumn{"loam_20mm_1h", testing::example_loam(), 20.0, 1.0},
                      DeepColumn{"sand_1mm_1h", testing::sand(), 1.0, 1.0},
                      DeepColumn{"sand_1mm_2h", testing::sand(), 1.0, 2.0}),
    [](const ::testing::TestParamInfo<DeepColumn>& info) { return std::string(info.param.name); });

// A 10 m sand column (Ks 5 m/day, theta 0.38/0.05, n 3, alpha 0.05 /cm, Ss 1e-4 /m) in
// 0.5 m cells, its water table at its base, the base head raised 1 m above it, steps of
// 6 h: the base flow takes the bottom cell's own Kr, so its Newton diagonal turns
// positive as that cell wets. Every drop that comes in through the base is stored, and
// the column fills towards the hydrostatic state about the raised head, which holds
// sum dz (theta(91 - z) - theta(90 - z)) more water, theta the van Genuchten function
// below saturation and thetas + Ss psi above it: 0.32990 m. In ten days the dry top
// has not quite caught up (99.6 % measured); the column never holds more than that
// state, to within the tables' interpolation of theta (4e-7 m here). Saturated cells
// that held more than their pores would take 1.7 mm more.
TEST(VssDryColumn, RaisedBaseHeadUnderSandFillsTheColumnTowardsEquilibrium) {
  const testing::ColumnSoil sand = testing::sand();
  auto theta = [&](double psi) {
    if (psi >= 0.0) return sand.theta_s + sand.ss * psi;
    const double m = 1.0 - 1.0 / sand.n, u = 100.0 * sand.alpha * -psi;
    return sand.theta_r + (sand.theta_s - sand.theta_r) / std::pow(1.0 + std::pow(u, sand.n), m);
  };
  double equilibrium = 0.0;
  for (int k = 0; k < 20; ++k) {
    const double z = testing::COLUMN_GROUND - 10.0 + 0.25 + 0.5 * k;  // cell centres
    const double table = testing::COLUMN_GROUND - 10.0;
    equilibrium += 0.5 * (theta(table + 1.0 - z) - theta(table - z));
  }
  ASSERT_NEAR(equilibrium, 0.32990, 1e-5);
  SingleColumn c(testing::raised_base(10.0, 0.5, 6.0));
  ASSERT_TRUE(run_through(c, 40, 0.0));
  EXPECT_NEAR(c.stored_change(), c.base_inflow(), 1e-12);
  EXPECT_LE(c.stored_change(), equilibrium + 1e-5);
  EXPECT_GE(c.stored_change(), 0.99 * equilibrium);
  expect_heads_solve_the_balance(c);
}

// A cell drained across saturation: a column of the example's sandstone (exponential,
// theta 0.30/0.05, alpha 1.5 /m, Ss 5e-5 /m) that conducts nothing, in 0.5 m cells at
// +0.01 m, its top cell giving 1.5 mm an hour to roots. Below saturation theta rises
// 7,500 times more steeply than above it, and a Newton step that crosses over takes the
// slope of the side it left: steps between the two sides can repeat for ever. Each
// hour the cell holds 0.003 less: theta = 0.30 + 0.01 Ss - 0.003 k after k hours, the
// head psi = ln((theta - 0.05) / 0.25) / 1.5, to within the tables' linear
// interpolation of theta (between 0 and -0.01 m: 0.25 alpha^2 h^2 / 8 = 7e-6 of theta,
// 2e-5 m of head), and the cell below keeps its head.
// Two 0.5 m cells of `soil`, made to conduct nothing, at +0.01 m; the top one gives
// 1.5 mm an hour to roots.
struct RootedPair : SingleColumn {
  static ColumnSpec spec(testing::ColumnSoil soil) {
    soil.kx = soil.kz = 0.0;
    ColumnSpec s;
    s.soils = {soil};
    s.layers = {{1, 1.0}};
    s.cell = 0.5;
    s.uniform = true;
    s.head = 0.01;
    return s;
  }
  explicit RootedPair(const testing::ColumnSoil& soil) : SingleColumn(spec(soil)) {
    model().surface.ET_ROOT_UPTAKE(vss().LL, 1) = 0.0015 / 3600.0;  // m/s
  }
};

TEST(VssDryColumn, RootsDrainASaturatedCellAcrossSaturation) {
  RootedPair c({0.0, 0.0, 0.30, 0.05, 5e-5, 0.0, 1.5, 3});
  SubsurfaceState& v = c.vss();
  ASSERT_EQ(v.LL - c.kb() + 1, 2);
  for (int hour = 1; hour <= 3; ++hour) {
    ASSERT_TRUE(run_through(c, 1, 0.0));
    const double theta = 0.30 + 0.01 * 5e-5 - 0.003 * hour;
    EXPECT_NEAR(v.vspsi(v.LL, 1), std::log((theta - 0.05) / 0.25) / 1.5, 2e-5) << hour << " h";
    EXPECT_NEAR(v.vspsi(c.kb(), 1), 0.01, 1e-12);
    expect_heads_solve_the_balance(c);
  }
  EXPECT_LE(static_cast<double>(v.newton_iterations) / static_cast<double>(v.column_solves), 4.0);
}

// The peat of the upland example holds theta at saturation down to its first row at
// -0.01 m and falls at 0.5 of theta per metre of head below it: a second sharp bend of
// the storage slope below saturation, where a Newton step taken from the level stretch
// (with no storage slope) throws the head to -0.15 m and the step back lands on the
// stretch again, for every iteration of the solve.

// The water each cell holds at its head is the water its flows booked (the converged
// head within 1e-4 m, at a slope of theta of at most 0.5 per m: 5e-5 of theta).
void expect_every_cell_holds_its_booked_water(SingleColumn& c) {
  SubsurfaceState& v = c.vss();
  for (int k = c.kb(); k <= v.LL; ++k) {
    int index = v.CELL_TABLE_INDEX(k, 1);
    const double held = interpolate_soil_tables(v, c.model().io, 1, k, v.CELL_SOIL_TYPE(k, 1),
                                                v.vspsi(k, 1), index).theta;
    EXPECT_NEAR(v.CELL_THETA(k, 1), held, 5e-5) << "cell " << k << " head " << v.vspsi(k, 1);
  }
}

// A 1 m peat column in 0.1 m cells, its water table at the top cell's centre, the roots
// taking 0.5 mm an hour from that cell alone in half-hour steps: the water table falls
// and the top cell drains through the level stretch into the unsaturated peat.
TEST(VssDryColumn, RootsDrainPeatThroughItsLevelStretch) {
  ColumnSpec s;
  s.soils = {testing::peat()};
  s.layers = {{1, 1.0}};
  s.cell = 0.1;
  s.table = 0.05;
  s.step_hours = 0.5;
  SingleColumn c(s);
  SubsurfaceState& v = c.vss();
  ASSERT_EQ(v.SOIL_LEVEL_END(1), 5);
  const double rate = 0.0005 / 3600.0;  // m/s
  c.model().surface.ET_ROOT_UPTAKE(v.LL, 1) = rate;
  double lowest = 0.0;
  for (int step = 1; step <= 48; ++step) {
    ASSERT_TRUE(run_through(c, 1, 0.0)) << "step " << step;
    expect_every_cell_holds_its_booked_water(c);
    lowest = std::min(lowest, v.vspsi(v.LL, 1));
  }
  EXPECT_NEAR(c.stored_change(), -rate * 24.0 * HOUR, 1e-12);
  expect_heads_solve_the_balance(c);
  EXPECT_LT(lowest, -0.01);  // the top cell left the level stretch
  EXPECT_LE(static_cast<double>(v.newton_iterations) / static_cast<double>(v.column_solves), 5.0);
}

// The same peat in a column that conducts nothing, two 0.5 m cells at +0.01 m, the top
// one giving 1.5 mm an hour to roots: on the level stretch it neither stores nor
// conducts, and its head must still move to where it can give water up. Each hour it
// holds 0.003 less: theta / theta_s = (0.88 + 0.01 Ss - 0.003 k) / 0.88 = 0.99659,
// 0.99319 and 0.98978 after k = 1, 2, 3 hours, between the rows at -0.01 m (1.00) and
// -0.1 m (0.96), so its head lies between them, and the cell below keeps its head.
TEST(VssDryColumn, RootsDrainANonConductingPeatCellOffItsLevelStretch) {
  RootedPair c(testing::peat());
  SubsurfaceState& v = c.vss();
  for (int hour = 1; hour <= 3; ++hour) {
    ASSERT_TRUE(run_through(c, 1, 0.0));
    EXPECT_NEAR(v.CELL_THETA(v.LL, 1), 0.88 + 0.01 * 5e-4 - 0.003 * hour, 1e-12);
    EXPECT_LT(v.vspsi(v.LL, 1), -0.01) << hour << " h";
    EXPECT_GT(v.vspsi(v.LL, 1), -0.1) << hour << " h";
    EXPECT_NEAR(v.vspsi(c.kb(), 1), 0.01, 1e-12);
    expect_every_cell_holds_its_booked_water(c);
  }
}

// ---- roots and the soil surface over dry soil ----------------------------------------

constexpr double DAY = 24.0 * HOUR;

// Asks of column c what the ET step would: `transpiration` (m/s) from its top
// `root_cells` cells in equal shares, `soil_evap` (m/s) from its top cell.
void ask(SingleColumn& c, int root_cells, double transpiration, double soil_evap) {
  SurfaceState& s = c.model().surface;
  const int ll = c.vss().LL;
  for (int k = c.kb(); k <= ll; ++k) {
    s.ET_ROOT_UPTAKE(k, 1) = k > ll - root_cells ? transpiration / root_cells : 0.0;
  }
  s.ET_TRANSPIRATION(1) = transpiration;
  s.ET_SOIL_EVAP(1) = soil_evap;
  s.ET_SURFACE_WATER_EVAP(1) = 0.0;
  s.ET_GROUND_EVAP(1) = soil_evap;
}

// What the step took, m/s: the ET outputs hold it, transpiration the sum of the uptake.
double taken(SingleColumn& c) {
  const SurfaceState& s = c.model().surface;
  double uptake = 0.0;
  for (int k = c.kb(); k <= c.vss().LL; ++k) uptake += s.ET_ROOT_UPTAKE(k, 1);
  EXPECT_NEAR(s.ET_TRANSPIRATION(1), uptake, 1e-15 * uptake);
  EXPECT_EQ(s.ET_GROUND_EVAP(1), s.ET_SURFACE_WATER_EVAP(1) + s.ET_SOIL_EVAP(1));
  return s.ET_TRANSPIRATION(1) + s.ET_SOIL_EVAP(1);
}

// The example's sandstone (exponential, theta 0.30 / 0.05, alpha 1.5 /m) in a cell that
// conducts nothing, started at 5 % of its pores above residual (theta 0.0625, head
// ln(0.05) / 1.5 m), its roots asking 1.5 mm and the soil surface 0.5 mm an hour of its
// 0.5 m: the cell gives the fraction f(theta) of the 2 mm that its moisture content at
// the end of the hour allows, so that 0.5 (theta0 - theta) = 0.002 f(theta), f rising
// from 0 at the sink-dry content 0.055 (2 % of the pores) to 1 at 0.0675 as
// s^2 (3 - 2 s). Solved here by bisection, hour after hour: the cell dries towards
// 0.055 and never below; roots and surface share what it gives in their 3 : 1. The
// booked theta follows to within what the iteration's tolerance leaves (its head within
// 1e-4 m at a slope of theta of 0.011 per m, f's slope at most 120: 5e-7 of theta), and
// the uptake to within f's slope times that.
TEST(VssDryColumn, ACellNearResidualGivesWhatItsMoistureContentAllows) {
  ColumnSpec spec = RootedPair::spec(testing::example_sandstone());
  spec.head = std::log(0.05) / 1.5;
  SingleColumn c(spec);
  SubsurfaceState& v = c.vss();
  const int ll = v.LL;
  ASSERT_NEAR(v.SOIL_SINK_DRY_THETA(1), 0.055, 1e-15);
  auto fraction = [](double theta) {
    const double s = std::clamp((theta - 0.055) / 0.0125, 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
  };
  const double roots = 0.0015 / HOUR, surface = 0.0005 / HOUR;  // m/s
  double theta0 = v.CELL_THETA(ll, 1);
  ASSERT_NEAR(theta0, 0.0625, 1e-4);  // the tables' linear interpolation of theta
  for (int hour = 1; hour <= 12; ++hour) {
    ask(c, 1, roots, surface);
    ASSERT_TRUE(run_through(c, 1, 0.0));
    double lo = 0.055, hi = theta0;
    for (int i = 0; i < 100; ++i) {
      const double mid = 0.5 * (lo + hi);
      (0.5 * (theta0 - mid) > 0.002 * fraction(mid) ? lo : hi) = mid;
    }
    const double theta = 0.5 * (lo + hi), f = fraction(theta);
    EXPECT_NEAR(v.CELL_THETA(ll, 1), theta, 2e-6) << hour << " h";
    EXPECT_GT(v.CELL_THETA(ll, 1), 0.055) << hour << " h";
    const SurfaceState& s = c.model().surface;
    EXPECT_NEAR(s.ET_ROOT_UPTAKE(ll, 1), f * roots, 120.0 * 2e-6 * roots);
    EXPECT_NEAR(s.ET_SOIL_EVAP(1), s.ET_ROOT_UPTAKE(ll, 1) / 3.0, 1e-15 * roots);
    EXPECT_NEAR(taken(c) * HOUR, 0.5 * (theta0 - v.CELL_THETA(ll, 1)), 1e-15);
    EXPECT_EQ(v.vspsi(c.kb(), 1), spec.head);  // the cell below has no roots
    theta0 = v.CELL_THETA(ll, 1);
  }
  // Near the sink-dry content the fraction is 3 s^2, so the cell approaches it as 1 / t:
  // in the twelfth hour the roots get less than 3 % of what they ask.
  EXPECT_LT(c.model().surface.ET_ROOT_UPTAKE(ll, 1), 0.03 * roots);
}

// Days of steady demand on column c: `transpiration` (m/s) from its top `root_cells`
// cells and `soil_evap` (m/s) from its top cell, `steps_a_day` steps a day. Every step
// takes at most the demand, and every head stays above the driest point its soil table
// takes from the soil function (the table's last interval runs straight down to
// residual at -1e6 m). Returns what was taken each day, m.
std::vector<double> dry_out(SingleColumn& c, int root_cells, double transpiration,
                            double soil_evap, int days, int steps_a_day) {
  SubsurfaceState& v = c.vss();
  const double driest_followed = v.VSPPSI(v.SOIL_TABLE_POINTS - 1);
  std::vector<double> daily;
  for (int day = 1; day <= days; ++day) {
    double today = 0.0;
    for (int i = 0; i < steps_a_day; ++i) {
      ask(c, root_cells, transpiration, soil_evap);
      if (const ::testing::AssertionResult ran = run_through(c, 1, 0.0); !ran) {
        ADD_FAILURE() << "day " << day << ": " << ran.message();
        return daily;
      }
      const double t = taken(c);
      EXPECT_LE(t, (transpiration + soil_evap) * (1.0 + 1e-15));
      EXPECT_GE(t, 0.0);
      today += t * c.model().frame.DTUZ;
      for (int k = c.kb(); k <= v.LL; ++k) {
        EXPECT_GT(v.vspsi(k, 1), driest_followed) << "day " << day << ", cell " << k;
      }
    }
    daily.push_back(today);
  }
  return daily;
}

// A 10 m column of the example's sandstone (exponential, theta 0.30 / 0.05, alpha
// 1.5 /m, Kz 1 m/day) in 0.5 m cells, its water table 1 m down at the start and held
// 10 m down at its base, so that the table falls away; roots in the top 2 m ask 5 mm a
// day and the soil surface 1 mm, for 60 days in 6-hour steps. Given that demand whatever
// they held, the drying root cells ran their heads off the soil tables (fatal 1035): a
// cell at 2.25 m over a 10 m table holds 1e-5 of its pores above residual. The column
// gives the whole demand on the first day; it then dries, and the roots and the surface
// get what it can give, which falls to nothing: the sandstone brings up nothing from a
// table 8 m below them (Ks Se^2 = Ks e^(2 alpha psi), 1e-10 m/day at psi = -8 m). What
// was taken and what drained to the table is what the column lost (to rounding).
TEST(VssDryColumn, SandstoneOverAFallingWaterTableGivesItsRootsWhatItHolds) {
  ColumnSpec spec;
  spec.soils = {testing::example_sandstone()};
  spec.layers = {{1, 10.0}};
  spec.cell = 0.5;
  spec.table = 1.0;
  spec.base_held = true;
  spec.base_level = testing::COLUMN_GROUND - 10.0;
  spec.step_hours = 6.0;
  SingleColumn c(spec);
  const std::vector<double> daily = dry_out(c, 4, 0.005 / DAY, 0.001 / DAY, 60, 4);
  EXPECT_NEAR(daily.front(), 0.006, 1e-15);
  double total = 0.0, last_ten = 0.0;
  for (std::size_t d = 0; d < daily.size(); ++d) {
    total += daily[d];
    if (d + 10 >= daily.size()) last_ten += daily[d];
    if (d > 0) {
      EXPECT_LE(daily[d], daily[d - 1] + 1e-15) << "day " << d + 1;
    }
  }
  EXPECT_LT(last_ten, 1e-9);  // m
  EXPECT_NEAR(c.stored_change() + c.ponded(), c.base_inflow() - total, 1e-12);
  expect_heads_solve_the_balance(c);
}

// A 2 m root zone of the example's clay loam (van Genuchten n 1.31, alpha 0.019 /cm,
// theta 0.41 / 0.10) in 0.25 m cells, cut off from the water table 10 m down (its base
// passes nothing) and started at rest about it, its roots asking 5 mm a day and the
// soil surface 1 mm, for 90 days in 6-hour steps. This soil still holds 5.36 % of its
// pores above residual at -6,607 m, the driest head its table takes from the soil
// function, and the table runs straight from there to residual at -1e6 m: a sink that
// faded out only near residual would take its cells down that line, where a Newton step
// of half the head leaves the table. Its sink-dry content is theta_r + 0.0536 x 0.31.
// The root zone gives the whole demand while it is wet, then what it can: by the end
// all but 3 % of what it held above its sink-dry content, and less than a twentieth
// of the demand on the last day (the fade takes the cells to that content only
// asymptotically), never more than it held; its heads stay above -6,607 m.
TEST(VssDryColumn, ClayLoamRootZoneGivesWhatItHoldsAboveItsSinkDryContent) {
  ColumnSpec spec;
  spec.soils = {testing::example_clay_loam()};
  spec.layers = {{1, 2.0}};
  spec.cell = 0.25;
  spec.table = 10.0;
  spec.step_hours = 6.0;
  SingleColumn c(spec);
  SubsurfaceState& v = c.vss();
  const double u = 1.9 * -v.VSPPSI(v.SOIL_TABLE_POINTS - 1), n = 1.31;
  const double dry = 0.10 + 0.31 * std::pow(1.0 + std::pow(u, n), -(1.0 - 1.0 / n));
  double held = 0.0;  // above the sink-dry content, m
  for (int k = c.kb(); k <= v.LL; ++k) held += v.CELL_THICKNESS(k, 1) * (v.CELL_THETA(k, 1) - dry);
  ASSERT_GT(held, 0.1);
  const int cells = v.LL - c.kb() + 1;
  const std::vector<double> daily = dry_out(c, cells, 0.005 / DAY, 0.001 / DAY, 90, 4);
  EXPECT_NEAR(daily.front(), 0.006, 1e-15);
  double total = 0.0;
  for (double d : daily) total += d;
  EXPECT_LE(total, held + 1e-12);
  EXPECT_GE(total, 0.97 * held);
  EXPECT_LT(daily.back(), 0.05 * 0.006);
  EXPECT_NEAR(c.stored_change(), -total, 1e-12);
  expect_heads_solve_the_balance(c);
}

}  // namespace
}  // namespace quendal
