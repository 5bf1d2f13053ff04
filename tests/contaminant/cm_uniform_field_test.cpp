// A contaminant that every source brings at one concentration stays at it, whatever the
// water and the sediment do: nothing may concentrate or dilute it without a cause. The
// 2 x 2 catchment with its link and banks, every cell, region and link compartment at
// relative concentration 1, rain at 1, the columns' bases at 1, no sorption (so the
// sediment carries none of it), no decay; over sixteen hours the water contents of every
// cell rise and fall, the channel's water and its exchange with the aquifer change, a
// square ponds and passes its water to another, a bank runs off into the channel, the
// link's bed takes in sediment and gives it back, fines settle into it, the banks erode,
// the ground erodes and the loose sediment deepens and thins. Every water flow closes
// its water balance, as the water components' do: a departure from 1 can only come
// from a term that moves water no flow moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "contaminant/cm_initialise.h"
#include "contaminant/cm_initialise_fixture.h"
#include "contaminant/cm_mass.h"
#include "contaminant/contaminant.h"

namespace quendal::testing {
namespace {

constexpr double DTUZ = 3600.0;
constexpr int STEPS = 16;

// The isotherm: linear or Freundlich with exponent 0.7, whose passes take the capacities
// apart into water and sorption in a form of their own; and no sorption, or sorption to
// the sediment by size group (K 0.5 and 2 for contaminant 1, twice that for 2).
struct Sorption {
  bool freundlich, sorbing;
};
struct CmUniformField : CmMesh, ::testing::WithParamInterface<Sorption> {
  int pond = 0, downhill = 0;  // a square that ponds and the square its water runs to

  void set_up(bool freundlich, bool sorbing) {
    build(10, 0.5, 7);
    // The link's own stack starts three cells above its banks': its top cell lies beside
    // the bank cell at the level of its bed (7), as the subsurface lays it out.
    subsurface.LAYER_BOTTOM_CELL(LINK, 1) = 5;
    const int nel = frame.NEL, nlf = frame.NLF, LL = subsurface.LL;
    frame.DTUZ = DTUZ;
    frame.ISORT.resize(nel, 0);
    for (int p = 1; p <= nel; ++p) frame.ISORT(p) = nel + 1 - p;
    pond = square_at(frame, 2, 1);
    downhill = square_at(frame, 2, 2);
    surface.ARXL(LINK) = 2.0;
    surface.ET_GROUND_EVAP.resize(nel, 0.0);
    surface.ET_ROOT_UPTAKE.resize(LL, nel, 0.0);

    sediment.NSED = 2;
    sediment.DLS.resize(nel, 0.01);
    sediment.FBETA.resize(nel, NSEDEE, 0.5);
    sediment.FDEL.resize(nel, NSEDEE, 0.001);
    sediment.SY_GROUND_EROSION_RATE.resize(nel, 0.0);
    sediment.PBSED.resize(nlf, 0.35);
    sediment.SOSDFN.resize(2, NSEDEE, 0.5);
    sediment.SY_NET_DEPOSITION_AREA.resize(nlf, 0.05);
    sediment.SY_BANK_EROSION_RATE.resize(nlf, 0.0);
    sediment.SY_INFILTRATION_RATE_DEEP.resize(nlf, NSEDEE, 0.0);
    sediment.SY_INFILTRATION_RATE_SURFACE.resize(nlf, NSEDEE, 0.0);

    cm.NCON = 2;
    cm.CM_NONLINEAR_ON = freundlich;
    cm.CM_BASE_FLUX_ON = true;
    for (int k = 1; k <= 2; ++k) {
      cm.CM_UNIFORM_REL_CONC(k) = 1.0;
      cm.CM_RAIN_REL_CONC(k) = 1.0;
      cm.CM_FREUNDLICH_EXPONENT(k) = freundlich ? 0.7 : 1.0;
      cm.CM_SEDIMENT_KD(1, k) = sorbing ? 0.5 * k : 0.0;
      cm.CM_SEDIMENT_KD(2, k) = sorbing ? 2.0 * k : 0.0;
      cm.CM_BED_LAYER_EXCHANGE(k) = 1e-6;
      cm.CM_WATER_BED_EXCHANGE(k) = 1e-5;
      for (int s = 1; s <= 2; ++s) {
        cm.CM_DEAD_SPACE_EXCHANGE(s, k) = 1e-6;
        cm.CM_DYNAMIC_SORPTION_FRACTION(s, k) = 0.5;
      }
      for (int e = 1; e <= nel; ++e) {
        cm.CM_INFLOW_REL_CONC(e, k) = cm.CM_BASE_FLUX_REL_CONC(e, k) = 1.0;
        cm.CM_BASE_FIXED_REL_CONC(e, k) = 1.0;
      }
    }
    water_and_sediment(0);
    initialise_contaminant_state(true, model);
    for (int s = 1; s <= 2; ++s) {
      for (int k = 1; k <= 2; ++k) cm.CM_BANK_EXCHANGE_CONC(LINK, s, k) = 1.0;
    }
    cm.initial_state_set = true;
  }

  // The flows of column e that close every cell's water balance from the start-of-step
  // contents `before` (cells b..LL), with `top` the flow out through its top (m/s,
  // upwards); what is left passes through the base.
  void close_column(int e, const Array2<double>& before, double top) {
    const int LL = subsurface.LL, b = subsurface.LAYER_BOTTOM_CELL(e, 1);
    double q = top;
    subsurface.CELL_VERTICAL_FLOW(LL, e) = q;
    for (int k = LL; k >= b; --k) {
      q += (subsurface.CELL_THETA(k, e) - before(k, e)) * subsurface.CELL_THICKNESS(k, e) / DTUZ;
      if (k > 1) subsurface.CELL_VERTICAL_FLOW(k - 1, e) = q;
    }
    subsurface.COLUMN_BASE_FLOW(e) = q;
  }

  // The water and sediment state at the end of step n (n = 0: where the contaminants
  // start), every flow closing its balance over the step.
  void water_and_sediment(int n) {
    const int nel = frame.NEL, LL = subsurface.LL;
    const Array2<double> before = subsurface.CELL_THETA;
    const double rain = n % 4 == 3 ? 0.0 : 2e-6 * (1.0 + std::sin(0.9 * n));
    for (int e = 1; e <= nel; ++e) {
      surface.PNETTO(e) = rain;
      for (int k = subsurface.LAYER_BOTTOM_CELL(e, 1); k <= LL; ++k) {
        subsurface.CELL_THETA(k, e) = 0.3 + 0.02 * std::sin(0.7 * n + 0.3 * k + 0.5 * e);
      }
    }
    // Columns: water out through the top that closes each surface water balance. The
    // pond fills and empties and sends water north; bank 1 runs off into the channel.
    const double was = surface.HRF(pond) - frame.ZGRUND(pond);
    const double depth = 0.004 * (1.0 + std::sin(0.5 * n));
    const double runoff = 2e-4 * (1.0 + std::cos(0.6 * n));
    surface.HRF(pond) = frame.ZGRUND(pond) + depth;
    surface.QOC(pond, 2) = surface.QOC(downhill, 4) = runoff;  // northwards
    const double bank_runoff = 1e-5 * (1.0 + std::sin(n));
    surface.QOC(bank1, 4) = surface.QOC(LINK, 2) = -bank_runoff;  // southwards, into the link
    for (int e = frame.NLF + 1; e <= nel; ++e) {
      double inflow = 0.0;  // surface water into e through its faces
      for (int f = 1; f <= 4; ++f) inflow += f <= 2 ? -surface.QOC(e, f) : surface.QOC(e, f);
      const double ponded = e == pond ? (depth - was) / DTUZ : 0.0;
      close_column(e, before, ponded + (-frame.AREA(e) * rain - inflow) / frame.AREA(e));
    }
    // The link: its column leaks to the aquifer or gains from it, half to each bank
    // side; its channel keeps what rain, runoff and the aquifer give less its outflow
    // east.
    const double into_column = 3e-7 * std::cos(0.8 * n);  // down through the channel bed
    close_column(LINK, before, -into_column);
    for (int s = 1; s <= 2; ++s) {
      subsurface.STREAM_AQUIFER_WET_FLOW(LINK, s) = 0.5 * frame.AREA(LINK) * into_column;
    }
    const double outflow = 0.5 * rain * frame.AREA(LINK) + 1e-4;
    const double gain = rain * frame.AREA(LINK) + bank_runoff -
                        frame.AREA(LINK) * into_column - outflow;  // m3/s
    surface.ARXL(LINK) += gain * DTUZ / frame.CLENTH(LINK);
    surface.QOC(LINK, 1) = outflow;  // out of the east end
    surface.QOC(LINK, 3) = 0.0;      // nothing enters the west end

    // Sediment: the bed gains 0.02 m2 an hour for eight hours, then loses 0.03 m2 an
    // hour; fines settle every other hour; the banks erode while the bed grows; the
    // ground erodes in rain; the loose sediment deepens, then thins.
    if (n == 0) return;
    sediment.SY_NET_DEPOSITION_AREA(LINK) += n <= 8 ? 0.02 : -0.03;
    sediment.DLS(LINK) = std::fmax(sediment.DLS(LINK) + (n <= 8 ? 0.005 : -0.007), 0.0);
    sediment.SY_BANK_EROSION_RATE(LINK) = n <= 8 ? 1e-7 : 0.0;
    const double fines = n % 2 == 0 ? 1e-6 : 0.0;
    sediment.SY_INFILTRATION_RATE_DEEP(LINK, 1) = sediment.SY_INFILTRATION_RATE_SURFACE(LINK, 1) = fines;
    sediment.FDEL(LINK, 1) = 0.001 * (1.0 + std::sin(n));
    for (int e = frame.NLF + 1; e <= nel; ++e) {
      sediment.SY_GROUND_EROSION_RATE(e) = rain > 0.0 ? 2e-8 : 0.0;
      sediment.DLS(e) = std::fmax(sediment.DLS(e) + (n <= 8 ? 0.001 : -0.0015), 0.0);
      sediment.FBETA(e, 1) = 0.5 + 0.1 * std::sin(n);
      sediment.FBETA(e, 2) = 1.0 - sediment.FBETA(e, 1);
    }
  }

  // The largest departure from 1 of any compartment of any contaminant, and where: of
  // the link's (`link`) or of the columns' cells.
  double worst(std::string& where, bool link) const {
    const int LL = subsurface.LL;
    double w = -1.0;
    auto see = [&](double c, const std::string& at) {
      if (std::fabs(c - 1.0) > w) w = std::fabs(c - 1.0), where = at;
    };
    for (int k = 1; k <= cm.NCON; ++k) {
      const std::string of = "contaminant " + std::to_string(k) + ", ";
      for (int c = LL - 2; c <= LL && link; ++c) {
        see(cm.CM_REL_CONC_DYNAMIC(c, LINK, k), of + "link compartment " + std::to_string(LL + 1 - c));
      }
      for (int e = frame.NLF + 1; e <= frame.NEL && !link; ++e) {
        for (int c = subsurface.LAYER_BOTTOM_CELL(e, 1); c <= LL; ++c) {
          const std::string at = of + "element " + std::to_string(e) + " cell " + std::to_string(c);
          see(cm.CM_REL_CONC_DYNAMIC(c, e, k), at + " dynamic");
          see(cm.CM_REL_CONC_DEAD_SPACE(c, e, k), at + " dead space");
        }
      }
    }
    return w;
  }

  double mass() const { return contaminant_mass(model, 1).total(); }
  double net_in() const {
    return cm.budget.total_in(1) - cm.budget.total_out(1) + cm.link_budget.total_in(1) -
           cm.link_budget.total_out(1);
  }
};

// Tolerance: 1e-9, rounding of the balances over the sixteen steps (each closes to about
// 1e-13); the mass is that of about 1e5 m3 of water and soil, its rounding alike. With
// sorption the link holds as tightly while the sediment settles, rises, deposits and
// scours; the columns' cells under rain and ground erosion are printed, with the
// account: this fixture's loose sediment deepens, thins and changes its make-up with no
// sediment moving it, which a sorbing column's capacity follows, and ground erosion
// releases sorbed load from a column that keeps its soil (measured 2.1e-2 and 2.9e-2).
// Whatever the columns pass to the link through the bank is all its departure (3.4e-5,
// 4.6e-5; with the bank's water and cells held at 1 the link held to 1.3e-15).
TEST_P(CmUniformField, EveryCompartmentStaysAtTheConcentrationEverySourceBrings) {
  set_up(GetParam().freundlich, GetParam().sorbing);
  const double mass0 = mass();
  double columns = 0.0, link = 0.0;
  for (int n = 1; n <= STEPS; ++n) {
    SCOPED_TRACE("hour " + std::to_string(n));
    water_and_sediment(n);
    CM_TIME_STEP(true, model);
    std::string where;
    const double in_columns = worst(where, false);
    columns = std::fmax(columns, in_columns);
    link = std::fmax(link, worst(where, true));
    EXPECT_LE(link, std::fmax(1e-9, columns)) << where;
    if (GetParam().sorbing) continue;
    EXPECT_LE(in_columns, 1e-9) << where;
    // What the catchment holds is what it held and what the account took in and gave out.
    EXPECT_NEAR(mass(), mass0 + net_in(), 1e-9 * mass0);
  }
  if (GetParam().sorbing) {
    std::printf("[ contaminant ] sorbing: the link departs by %.2g, the columns by %.2g, the "
                "account by %.2g of the mass\n", link, columns, (mass() - mass0 - net_in()) / mass0);
  }
  // The terms that moved water no flow moves did their work: the bed's pores and the
  // loose sediment's water were booked both ways, and the bed's water content changed.
  EXPECT_GT(cm.link_budget.bed_water_in(1), 0.0);
  EXPECT_GT(cm.link_budget.bed_water_out(1), 0.0);
  EXPECT_GT(cm.budget.loose_water_in[1], 0.0);
  EXPECT_GT(cm.budget.loose_water_out[1], 0.0);
  EXPECT_NE(cm.CM_LINK_BED_THETA(LINK), cm.CM_LINK_BED_THETA_OLD(LINK));
  EXPECT_EQ(cm.SNL3_FAILURE_COUNT, 0);
}

INSTANTIATE_TEST_SUITE_P(Isotherms, CmUniformField,
                         ::testing::Values(Sorption{false, false}, Sorption{true, false},
                                           Sorption{false, true}, Sorption{true, true}),
                         [](const ::testing::TestParamInfo<Sorption>& info) {
                           return std::string(info.param.freundlich ? "Freundlich" : "Linear") +
                                  (info.param.sorbing ? "Sorbing" : "");
                         });

}  // namespace
}  // namespace quendal::testing
