#include "contaminant/cm_link_transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "contaminant/cm_link_fixture.h"

namespace quendal {
namespace {

using testing::CmLinkRow;

constexpr double DTAU = 3600.0 / 2.5e6;

// The capacity of a compartment starts from the start base: the linear form whatever the
// start concentration (a zero one included), the Freundlich form too, so that with n = 1
// the two are the same; a Freundlich capacity at a zero or negative start concentration
// is the bare base (the power is not defined). Both end at the end base.
TEST(CmLinkTransport, SorptionCapacityOfACompartment) {
  // Size groups of K 2 and 4, half and half at the start, all the first at the end.
  const double Ko = 0.5 * 2.0 + 0.5 * 4.0, Kn = 1.0 * 2.0;  // 3 and 2
  struct Case {
    const char* what;
    double C;
    bool nonlinear;
    double n;
    CmCapacity expected;
  };
  const std::vector<Case> cases = {
      {"zero, linear", 0.0, false, 1.0, {3.3, 0.0, (0.1 - 1.0) / DTAU}},
      {"negative, linear", -0.2, false, 1.0, {3.3, 0.0, (0.1 - 1.0) / DTAU}},
      {"zero, Freundlich", 0.0, true, 0.7, {0.3, 0.0, 0.1 / DTAU}},
      {"negative, Freundlich", -0.2, true, 0.7, {0.3, 0.0, 0.1 / DTAU}},
      {"linear", 0.8, false, 1.0, {3.3, 0.0, (0.1 - 1.0) / DTAU}},
      {"Freundlich n = 1", 0.8, true, 1.0, {3.3, 0.0, (0.1 - 1.0) / DTAU}},
      // P = 0.25^-1 = 4: cap = 0.3 + 3 x 4 x 0.25, slope = 0 x ..., n = 1.
      {"Freundlich n = 1, C = 0.25", 0.25, true, 1.0, {3.3, 0.0, (0.1 - 1.0) / DTAU}},
      // n = 2: P = 1, cap = 0.3 + 3 x 0.5, slope = 3, rate = (0.1 - 0.5) / dt.
      {"Freundlich n = 2", 0.5, true, 2.0, {1.8, 3.0, (0.1 - 0.5) / DTAU}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CmCapacity got = CM_SORPTION_CAPACITY(c.C, 0.3, 0.4, Ko, Kn, c.nonlinear, c.n, DTAU);
    EXPECT_NEAR(got.cap, c.expected.cap, 1e-12);
    EXPECT_NEAR(got.slope, c.expected.slope, 1e-12);
    EXPECT_NEAR(got.rate, c.expected.rate, 1e-9);
    EXPECT_EQ(got.end_base, 0.4);
  }
}

// The water's suspended sediment settles into the bed, or the bed's sediment rises into
// the water, and the bed keeps its area: a closed link (no flow, no exchange
// coefficients), its suspended sediment of two size groups of different K going from f0
// to f1. The sorbed load E = A sum (f0 - f1) K leaves the water with its sediment, so the
// water keeps its concentration, and the surface layer mixes it in at the water's:
//   (Ks As + E) Cs' = Ks As Cs + E Cw,   Cw' = Cw.
// Rising (E < 0) the other way round: the surface layer keeps its concentration and
//   (Kw1 A) Cw' = Kw0 A Cw + |E| Cs.
// The deep layer sees none of it; the link keeps its mass. Fines that infiltrate the bed
// are among the water's settling: their rates move nothing of their own.
TEST(CmLinkTransport, SettlingOrRisingSedimentCarriesItsSorbedLoadBetweenWaterAndBed) {
  struct Case {
    double K1, K2, f0, f1;
  };
  for (const Case& c : {Case{0.5, 2.0, 0.004, 0.001}, Case{0.5, 2.0, 0.001, 0.003},
                        Case{1e4, 3e4, 2e-6, 1e-6}, Case{1e4, 3e4, 1e-6, 1.5e-6},
                        Case{0.0, 0.0, 0.004, 0.001}}) {
    SCOPED_TRACE(::testing::Message() << "K " << c.K1 << " f " << c.f0 << " -> " << c.f1);
    CmLinkRow row(1);
    row.sorb(1, 1, c.K1);
    row.sorb(2, 1, c.K2);
    row.sed.FDEL(1, 1) = row.cm.CM_FDEL_PREVIOUS(1, 1) = c.f0;
    row.sed.FDEL(1, 2) = row.cm.CM_FDEL_PREVIOUS(1, 2) = 0.5 * c.f0;
    row.set_link(1, 1, 1.0, 0.4, 0.2);
    const double before = row.total_mass();
    row.sed.FDEL(1, 1) = c.f1;
    row.sed.FDEL(1, 2) = 0.5 * c.f1;
    row.sed.SY_INFILTRATION_RATE_SURFACE(1, 1) = row.sed.SY_INFILTRATION_RATE_DEEP(1, 1) = 1e-6;
    row.step();
    const double A = CmLinkRow::WATER_AREA, As = 0.05 * CmLinkRow::WIDTH, theta = CmLinkRow::THETA;
    const double E = A * (c.f0 - c.f1) * (c.K1 + 0.5 * c.K2);
    const double Ks = theta + c.K1, Kw0 = 1.0 + c.f0 * (c.K1 + 0.5 * c.K2);
    const double Kw1 = 1.0 + c.f1 * (c.K1 + 0.5 * c.K2);
    const double Cw = E >= 0.0 ? 1.0 : (Kw0 * A * 1.0 - E * 0.4) / (Kw1 * A);
    const double Cs = E >= 0.0 ? (Ks * As * 0.4 + E * 1.0) / (Ks * As + E) : 0.4;
    // Rounding of a few terms of order 1 (the bed's water content is recomputed from the
    // bank cells each step, to rounding).
    EXPECT_NEAR(row.water(1), Cw, 1e-12);
    EXPECT_NEAR(row.surface_layer(1), Cs, 1e-12);
    EXPECT_NEAR(row.deep(1), 0.2, 1e-14);
    EXPECT_NEAR(row.total_mass(), before, 1e-12 * before);
    EXPECT_EQ(row.cm.SNL3_FAILURE_COUNT, 0);
  }
}

// A scoured bed's pore water joins the channel's: a closed link whose water holds none
// of a contaminant that sorbs nothing, its bed holding it at 1, no exchange coefficients.
// Each step scours dB = 0.04 m2 of bed; the surface layer takes as much of the deep
// layer's and gives its pores, theta dB of water at its concentration, to the channel,
// whose volume the flow fixes, so as much water at the channel's concentration leaves
// the account:
//   A Cw' = A Cw + theta dB (Cs' - Cw'),   Cs' = Cd' = 1.
// The account closes: what the links hold is what they held less the water booked out.
TEST(CmLinkTransport, ScouredBedReleasesItsPoreWaterIntoTheChannel) {
  CmLinkRow row(1);
  row.set_link(1, 1, 0.0, 1.0, 1.0);
  const double mass0 = row.link_mass(1);
  const double A = CmLinkRow::WATER_AREA, theta = CmLinkRow::THETA, dB = 0.04;
  double Cw = 0.0;
  for (int n = 1; n <= 24; ++n) {
    SCOPED_TRACE(n);
    row.sed.SY_NET_DEPOSITION_AREA(1) = -dB * n;
    row.step();
    Cw = (A * Cw + theta * dB) / (A + theta * dB);
    EXPECT_NEAR(row.water(1), Cw, 1e-13);
    EXPECT_NEAR(row.surface_layer(1), 1.0, 1e-13);
    EXPECT_NEAR(row.deep(1), 1.0, 1e-13);
    const ContaminantLinkBudget& b = row.cm.link_budget;
    EXPECT_NEAR(row.link_mass(1), mass0 + b.bed_water_in(1) - b.bed_water_out(1), 1e-12 * mass0);
  }
  // One step: 0.012 / 2.012 of the bed's concentration; 24 steps: 1 - (2 / 2.012)^24.
  EXPECT_NEAR(Cw, 1.0 - std::pow(2.0 / 2.012, 24), 1e-12);
  EXPECT_GT(row.cm.link_budget.bed_water_out(1), 0.0);
  EXPECT_EQ(row.cm.SNL3_FAILURE_COUNT, 0);
}

// A wet, closed link with decay only: each compartment is divided by 1 + k DTUZ, whatever
// its sorption. With a daughter (no decay of its own) the pair's total mass stays.
TEST(CmLinkTransport, DecayOnlyAndTheDecayChain) {
  CmLinkRow row(1, 2);
  const double k = 1e-6;
  row.cm.CM_DECAY_RATE_SCALED(1) = 2.5e6 * k;
  row.sorb(1, 1, 0.7);
  row.sorb(1, 2, 0.7);
  row.sed.FDEL(1, 1) = 0.01;
  row.cm.CM_FDEL_PREVIOUS(1, 1) = 0.01;
  row.set_link(1, 1, 1.0, 0.6, 0.3);
  row.set_link(1, 2, 0.1, 0.1, 0.1);
  const double mass0 = row.link_mass(1, 1), daughter0 = row.link_mass(1, 2);
  double water = 1.0, surface_layer = 0.6, deep = 0.3;
  for (int n = 0; n < 5; ++n) {
    row.step();
    water /= 1.0 + k * 3600.0;
    surface_layer /= 1.0 + k * 3600.0;
    deep /= 1.0 + k * 3600.0;
    EXPECT_NEAR(row.water(1), water, 1e-12);
    EXPECT_NEAR(row.surface_layer(1), surface_layer, 1e-12);
    EXPECT_NEAR(row.deep(1), deep, 1e-12);
    // Budget and mass agree to rounding; the daughter gains what the parent loses.
    EXPECT_NEAR(mass0 - row.link_mass(1, 1), row.cm.link_budget.link_decayed(1), 1e-12 * mass0);
    EXPECT_NEAR(row.link_mass(1, 2) - daughter0, row.cm.link_budget.link_produced(2), 1e-12 * mass0);
    EXPECT_NEAR(row.link_mass(1, 1) + row.link_mass(1, 2), mass0 + daughter0, 1e-12 * mass0);
  }
  EXPECT_EQ(row.cm.SNL3_FAILURE_COUNT, 0);
}

// A dry link: its water takes the uniform value, both stream-aquifer flows stop, and the
// rain falling into the channel loads the bed surface layer.
TEST(CmLinkTransport, DryLinkRainLoadsTheSurfaceLayer) {
  CmLinkRow row(1);
  row.surface.ARXL(1) = 0.0;
  row.cm.CM_UNIFORM_REL_CONC(1) = 0.25;
  row.cm.CM_RAIN_REL_CONC(1) = 2.0;
  row.surface.PNETTO(1) = 1e-6;
  row.sub.STREAM_AQUIFER_WET_FLOW(1, 1) = 0.01;
  row.set_link(1, 1, 0.9, 0.5, 0.5);
  const double surface_mass0 = row.link_mass(1) - 100.0 * 2500.0 * row.cm.CM_LINK_BED_AREA(1) *
                                                      CmLinkRow::THETA * 0.5;
  row.step();
  EXPECT_EQ(row.water(1), 0.25);
  EXPECT_EQ(row.sub.STREAM_AQUIFER_WET_FLOW(1, 1), 0.0);
  EXPECT_NEAR(row.deep(1), 0.5, 1e-14);  // the bed water content is recomputed to rounding
  // Rain: 1e-6 m/s x 400 m2 x 2 x 3600 s = 2.88 (relative concentration x m3).
  const double surface_mass = 100.0 * 2500.0 * row.cm.CM_SURFACE_LAYER_AREA(1) *
                              CmLinkRow::THETA * row.surface_layer(1);
  EXPECT_NEAR(surface_mass - surface_mass0, 2.88, 1e-12);
  EXPECT_NEAR(row.cm.link_budget.link_in(1), 2.88, 1e-12);
}

// Three links in a row carry a steady 1 m3/s east, upstream first, with no bed exchange:
// each step the mass falls by exactly what leaves at the outlet end, 1 x Cw x DTUZ, and
// clean water enters at the upstream end. The pulse moves down the chain.
TEST(CmLinkTransport, ChainLosesExactlyTheOutflowAtItsOutlet) {
  CmLinkRow row(3);
  row.flow_east(1.0);
  row.sorb(1, 1, 0.5);  // the bed sorbs, but nothing reaches it
  row.set_link(1, 1, 1.0, 0.4, 0.2);
  row.set_link(2, 1, 0.5, 0.4, 0.2);
  row.set_link(3, 1, 0.2, 0.4, 0.2);
  double previous_out = 0.0;
  for (int n = 0; n < 6; ++n) {
    const double before = row.total_mass();
    row.step();
    const double outflow = 1.0 * row.water(3) * 3600.0;
    EXPECT_NEAR(before - row.total_mass(), outflow, 1e-10 * before) << "step " << n;
    EXPECT_NEAR(row.cm.link_budget.link_out(1) - previous_out, outflow, 1e-10 * before);
    previous_out = row.cm.link_budget.link_out(1);
    EXPECT_EQ(row.surface_layer(2), 0.4);
  }
  // Clean water pushes the contaminant east: the upstream link empties first.
  EXPECT_LT(row.water(1), row.water(2));
  EXPECT_LT(row.water(2), row.water(3));
  EXPECT_EQ(row.cm.link_budget.link_in(1), 0.0);
  EXPECT_EQ(row.cm.SNL3_FAILURE_COUNT, 0);
}

// A closed link whose bed takes in sediment and then gives it back (the deposition area
// rises, then falls), with exchange between the compartments and sorption: water, surface
// layer and deep layer together keep their mass, but for the water of the bed's pores
// that no flow brings or takes (a deposit's pores fill with the water's contaminant, an
// eroded layer's pore water leaves), which the account books.
TEST(CmLinkTransport, DepositionAndErosionKeepTheLinkMass) {
  CmLinkRow row(1);
  row.sorb(1, 1, 0.5);
  row.cm.CM_BED_LAYER_EXCHANGE(1) = 1e-9;
  row.cm.CM_WATER_BED_EXCHANGE(1) = 1e-9;
  row.sed.FDEL(1, 1) = row.cm.CM_FDEL_PREVIOUS(1, 1) = 0.002;
  row.set_link(1, 1, 1.0, 0.3, 0.1);
  const double mass0 = row.link_mass(1);
  const double deposited[] = {2e-4, 5e-4, 6e-4, 4e-4, 1e-4, 0.0};
  for (double area : deposited) {
    row.sed.SY_NET_DEPOSITION_AREA(1) = area;
    row.step();
    const ContaminantLinkBudget& b = row.cm.link_budget;
    EXPECT_NEAR(row.link_mass(1), mass0 + b.bed_water_in(1) - b.bed_water_out(1), 1e-9 * mass0)
        << "deposition area " << area;
  }
  // Both happened: the bed's gain and loss of water are not lost to the account.
  EXPECT_GT(row.cm.link_budget.bed_water_in(1), 0.0);
  EXPECT_GT(row.cm.link_budget.bed_water_out(1), 0.0);
  EXPECT_EQ(row.cm.SNL3_FAILURE_COUNT, 0);
}

// A closed link (no flow, no decay, no exchange coefficients) whose bed grows by 1 % a
// step from the water's suspended sediment: the water's sediment falls by the deposit's
// (A df = dB, the deposit sorbing as the bed does, K = 0.5), which takes its sorbed load
// from the water and no water (the channel keeps the volume its flow gives it), so the
// water keeps its concentration; the deposit's pores in the bed fill with the water's
// contaminant all the same (the bed's water, booked), and it pushes the same area of
// surface layer down into the deep layer. With capacities Ks = Kd = 0.3 + 0.5 (bed:
// its water content and its sorption), areas A (water), As (surface layer), B -> B + dB
// (deep layer), the balances solved by hand are
//   Cw' = Cw
//   Ks As Cs' = Ks As Cs + dB Ks Cw' - dB Ks Cs'
//   Kd (B + dB) Cd' = Kd B Cd + dB Ks Cs'
// so each step moves the contaminant of 1 % of the bed, no more. A bed that stops
// growing moves nothing.
TEST(CmLinkTransport, GrowingBedTakesInTheContaminantOfTheAreaItGains) {
  CmLinkRow row(1);
  row.sorb(1, 1, 0.5);
  double f = 0.2;
  row.sed.FDEL(1, 1) = row.cm.CM_FDEL_PREVIOUS(1, 1) = f;
  row.set_link(1, 1, 1.0, 0.4, 0.2);
  const double K = 0.5, Ks = 0.8, theta = CmLinkRow::THETA;
  const double A = CmLinkRow::WATER_AREA, As = 0.05 * CmLinkRow::WIDTH;  // m2
  const double B0 = (0.75 - 0.05) * CmLinkRow::WIDTH;
  double B = B0, Cw = 1.0, Cs = 0.4, Cd = 0.2;
  const double mass0 = row.link_mass(1);
  double pores = 0.0;  // the contaminant that filled the deposits' pores
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const bool growing = n <= 5;
    const double dB = growing ? 0.01 * B : 0.0;
    const double start[3] = {row.water(1), row.surface_layer(1), row.deep(1)};
    const double water_before = CmLinkRow::LENGTH * A * (1.0 + K * f) * row.water(1);
    row.sed.SY_NET_DEPOSITION_AREA(1) = B + dB - B0;
    f -= dB / A;
    row.sed.FDEL(1, 1) = f;
    row.step();
    const double Cw_new = Cw;
    const double Cs_new = (Ks * As * Cs + dB * Ks * Cw_new) / (Ks * (As + dB));
    const double Cd_new = (Ks * B * Cd + dB * Ks * Cs_new) / (Ks * (B + dB));
    // Rounding of sums of a few terms of order 1.
    EXPECT_NEAR(row.water(1), Cw_new, 1e-13);
    EXPECT_NEAR(row.surface_layer(1), Cs_new, 1e-13);
    EXPECT_NEAR(row.deep(1), Cd_new, 1e-13);
    const double water_lost = water_before - CmLinkRow::LENGTH * A * (1.0 + K * f) * row.water(1);
    EXPECT_NEAR(water_lost, CmLinkRow::LENGTH * dB * K * Cw_new, 1e-12);
    if (!growing) {
      EXPECT_EQ(row.water(1), start[0]);
      EXPECT_EQ(row.surface_layer(1), start[1]);
      EXPECT_EQ(row.deep(1), start[2]);
    }
    pores += CmLinkRow::LENGTH * dB * theta * Cw_new;
    EXPECT_NEAR(row.cm.link_budget.bed_water_in(1), pores, 1e-12 * mass0);
    EXPECT_NEAR(row.link_mass(1), mass0 + pores, 1e-12 * mass0);
    B += dB;
    Cw = Cw_new, Cs = Cs_new, Cd = Cd_new;
  }
  EXPECT_EQ(row.cm.SNL3_FAILURE_COUNT, 0);
}

// A conservative tracer mixes and never gathers without a cause. Three wet links in a row
// take only rain at relative concentration 1 (no water enters the western end; each
// link's flow out of its eastern end is its inflow plus the rain on it, so its water
// stays as it is), with no exchange between the water and the bed and none between the
// bed's layers, no evaporation, and a bed water content that stays at 0.3: fines settle
// into the bed, or sediment deposits on it (the bed gains 0.005 m2 an hour, 2.5 % of the
// surface layer's water), or both, for 200 hours. The tracer, which sorbs nothing and
// does not decay, stays at or below 1, the highest concentration of the water entering
// the links, in every compartment at every step (rounding of the balance's elimination
// allows 1e-12), and the links keep what the rain brought less what left at the eastern
// end. Settling fines that handed the bed the volume of their grains as water took the
// surface layer to 6.9 in the 200 hours; deposition that carried a whole unit of water
// into a bed that holds 0.3 took it to 3.2, on its way to 1 / 0.3.
TEST(CmLinkTransport, RainTracerNeverGathersInTheBedAboveTheWaterThatBringsIt) {
  struct Case {
    const char* what;
    double fines;      // m3/s of loose sediment settling into the bed of each link
    double deposited;  // m2 the bed gains each step
  };
  for (const Case& c : {Case{"fines settle", 1e-4, 0.0}, Case{"sediment deposits", 0.0, 0.005},
                        Case{"both", 1e-4, 0.005}}) {
    SCOPED_TRACE(c.what);
    CmLinkRow row(3);
    const double rain = 2e-5;  // m/s, on the link's 400 m2
    row.cm.CM_RAIN_REL_CONC(1) = 1.0;
    double Q = 0.0;  // eastward, m3/s; a link's face 3 is its western end, face 1 its eastern
    for (int l = 1; l <= 3; ++l) {
      row.surface.PNETTO(l) = rain;
      row.surface.QOC(l, 3) = Q;
      Q += rain * row.frame.AREA(l);
      row.surface.QOC(l, 1) = Q;
      row.sed.SY_INFILTRATION_RATE_SURFACE(l, 1) = row.sed.SY_INFILTRATION_RATE_DEEP(l, 1) = c.fines;
    }
    // The highest and lowest value of any compartment at any step, and where.
    double highest = 0.0, lowest = 0.0, deposited = 0.0;
    std::string at_highest, at_lowest;
    for (int n = 1; n <= 200; ++n) {
      deposited += c.deposited;
      for (int l = 1; l <= 3; ++l) row.sed.SY_NET_DEPOSITION_AREA(l) = deposited;
      row.step();
      for (int l = 1; l <= 3; ++l) {
        const double v[3] = {row.water(l), row.surface_layer(l), row.deep(l)};
        for (int i = 0; i < 3; ++i) {
          const auto where = [&] {
            return "link " + std::to_string(l) + " compartment " + std::to_string(i + 1) +
                   " hour " + std::to_string(n);
          };
          if (v[i] > highest) highest = v[i], at_highest = where();
          if (v[i] < lowest) lowest = v[i], at_lowest = where();
        }
      }
    }
    EXPECT_LE(highest, 1.0 + 1e-12) << at_highest;
    EXPECT_GE(lowest, 0.0) << at_lowest;
    // The rain reached the beds, and the tracer filled the water nearly to 1.
    EXPECT_GT(row.water(3), 0.99);
    if (c.deposited > 0.0) {
      EXPECT_GT(row.surface_layer(1), 0.9);
    }
    std::printf("[ contaminant ] %s: highest %.6f (%s)\n", c.what, highest, at_highest.c_str());
    const ContaminantLinkBudget& b = row.cm.link_budget;
    const double in = b.link_in(1);
    EXPECT_NEAR(in, 200.0 * 3.0 * rain * 400.0 * CmLinkRow::DTUZ, 1e-9 * in);
    // Mass of the three links: what the rain brought and the deposits' pores took in
    // less what left, to rounding.
    EXPECT_NEAR(row.total_mass(), b.total_in(1) - b.total_out(1), 1e-9 * in);
    EXPECT_EQ(row.cm.SNL3_FAILURE_COUNT, 0);
  }
}

// Two identical contaminants in a run whose sediment changes between steps (suspended
// sediment, deposition, infiltration) stay identical: the link's previous composition
// moves on once per step, not between contaminants.
TEST(CmLinkTransport, IdenticalContaminantsStayIdenticalWithSediment) {
  CmLinkRow row(2, 2);
  row.flow_east(0.5);
  for (int k = 1; k <= 2; ++k) {
    row.sorb(1, k, 0.5);
    row.sorb(2, k, 2.0);
    row.cm.CM_WATER_BED_EXCHANGE(k) = 1e-9;
    row.set_link(1, k, 1.0, 0.3, 0.1);
    row.set_link(2, k, 0.5, 0.2, 0.1);
  }
  for (int n = 1; n <= 4; ++n) {
    for (int l = 1; l <= 2; ++l) {
      row.sed.FDEL(l, 1) = 0.001 * n;
      row.sed.FDEL(l, 2) = 0.002 / n;
      row.sed.DLS(l) = 0.01 * n;
      row.sed.FBETA(l, 1) = 1.0 / n;
      row.sed.FBETA(l, 2) = 1.0 - 1.0 / n;
      row.sed.SY_INFILTRATION_RATE_DEEP(l, 2) = row.sed.SY_INFILTRATION_RATE_SURFACE(l, 2) = 1e-7 * n;
      row.sed.SY_NET_DEPOSITION_AREA(l) = 1e-4 * n;
    }
    row.step();
    for (int l = 1; l <= 2; ++l) {
      EXPECT_EQ(row.water(l, 1), row.water(l, 2));
      EXPECT_EQ(row.surface_layer(l, 1), row.surface_layer(l, 2));
      EXPECT_EQ(row.deep(l, 1), row.deep(l, 2));
      EXPECT_TRUE(std::isfinite(row.water(l, 1)));
    }
  }
  // The composition stores hold this step's values.
  EXPECT_EQ(row.cm.CM_FDEL_PREVIOUS(1, 1), 0.004);
}

// A contaminant that every source brings at one concentration stays at it in the links,
// however the sediment moves and whatever it sorbs. Three links in a row, water entering
// the western end and every bank cell at 1, a steady flow; the sediment of three size
// groups of different K (0.5, 2, 8) is suspended, settles, rises, infiltrates the bed as
// fines, deposits and scours, each link differently from hour to hour, for 48 hours.
// Every compartment stays at 1 to rounding of the balances (1e-9 over the run, each
// step's closing to about 1e-13), linear and Freundlich with exponents either side of 1.
TEST(CmLinkTransport, AUniformFieldStaysUniformWhateverTheSorbingSedimentDoes) {
  for (const double n : {1.0, 0.7, 1.4}) {
    SCOPED_TRACE(::testing::Message() << "Freundlich exponent " << n);
    CmLinkRow row(3, 2);
    row.cm.CM_NONLINEAR_ON = n != 1.0;
    // Slow enough that the beds hold the sediment the water carries away (the water at
    // the western end brings none).
    row.flow_east(0.05);
    for (int k = 1; k <= 2; ++k) {
      row.cm.CM_FREUNDLICH_EXPONENT(k) = n;
      row.cm.CM_UNIFORM_REL_CONC(k) = 1.0;
      row.cm.CM_BED_LAYER_EXCHANGE(k) = 1e-7;
      row.cm.CM_WATER_BED_EXCHANGE(k) = 1e-6;
      for (int l = 1; l <= 3; ++l) row.cm.CM_INFLOW_REL_CONC(l, k) = 1.0;
      row.fill(k, 1.0);
    }
    // The bed of every link: three groups.
    for (int l = 1; l <= 3; ++l) {
      row.cm.CM_LINK_BED_FRACTIONS_PREVIOUS(l, 1) = 0.2;
      row.cm.CM_LINK_BED_FRACTIONS_PREVIOUS(l, 2) = 0.3;
      row.cm.CM_LINK_BED_FRACTIONS_PREVIOUS(l, 3) = 0.5;
    }
    const double K[3] = {0.5, 2.0, 8.0};
    for (int g = 1; g <= 3; ++g) {
      row.sorb(g, 1, K[g - 1]);
      row.sorb(g, 2, 10.0 * K[g - 1]);
    }
    double worst = 0.0;
    std::string where;
    for (int h = 1; h <= 48; ++h) {
      for (int l = 1; l <= 3; ++l) {
        const double phase = 0.4 * h + 1.3 * l;
        for (int g = 1; g <= 3; ++g) {
          row.sed.FDEL(l, g) = 1e-4 * g * (1.0 + 0.8 * std::sin(phase + g));
        }
        row.sed.SY_NET_DEPOSITION_AREA(l) = 0.01 * std::sin(0.3 * h + l);  // deposits, scours
        const double fines = h % 3 == 0 ? 0.0 : 2e-6 * (1.0 + std::cos(phase));
        row.sed.SY_INFILTRATION_RATE_SURFACE(l, 1) = row.sed.SY_INFILTRATION_RATE_DEEP(l, 1) = fines;
      }
      row.step();
      for (int k = 1; k <= 2; ++k) {
        for (int l = 1; l <= 3; ++l) {
          const double v[3] = {row.water(l, k), row.surface_layer(l, k), row.deep(l, k)};
          for (int i = 0; i < 3; ++i) {
            if (std::fabs(v[i] - 1.0) > worst) {
              worst = std::fabs(v[i] - 1.0);
              where = "hour " + std::to_string(h) + " contaminant " + std::to_string(k) + " link " +
                      std::to_string(l) + " compartment " + std::to_string(i + 1);
            }
          }
        }
      }
      ASSERT_LE(worst, 1e-9) << where;
    }
    EXPECT_EQ(row.cm.SNL3_FAILURE_COUNT, 0);
  }
}

// A balance that breaks down (a NaN rain concentration) leaves every compartment at its
// start value and counts one failure.
TEST(CmLinkTransport, FailedBalanceKeepsTheStartValues) {
  CmLinkRow row(1);
  row.surface.PNETTO(1) = 1e-6;
  row.cm.CM_RAIN_REL_CONC(1) = std::numeric_limits<double>::quiet_NaN();
  row.set_link(1, 1, 0.7, 0.3, 0.1);
  row.step();
  EXPECT_EQ(row.water(1), 0.7);
  EXPECT_EQ(row.surface_layer(1), 0.3);
  EXPECT_EQ(row.deep(1), 0.1);
  EXPECT_EQ(row.cm.SNL3_FAILURE_COUNT, 1);
}

}  // namespace
}  // namespace quendal
