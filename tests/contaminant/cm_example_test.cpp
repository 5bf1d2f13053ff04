// The contaminant example run to its end in this process: the state stays finite, the
// end-of-step copy holds, the rain tracer reaches the outlet and each contaminant's mass
// is accounted for by what entered, left and decayed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "contaminant/cm_mass.h"
#include "end_to_end/example_checks.h"
#include "example_copy.h"
#include "output/visualisation/hdf5_file.h"

namespace quendal::testing {
namespace {

long non_finite(const double* v, long n) {
  long bad = 0;
  for (long i = 0; i < n; ++i) bad += !std::isfinite(v[i]);
  return bad;
}
long non_finite(const Array2<double>& a) {
  return non_finite(a.data(), a.extent(1) * a.extent(2));
}
long non_finite(const Array3<double>& a) {
  return non_finite(a.data(), a.extent(1) * a.extent(2) * a.extent(3));
}

// Mass of contaminants first..last together, and their net account since initialisation:
// in - out - decayed over columns and links. Within the chain a parent's decay is its
// daughter's gain, so only the last one's decay leaves the group.
struct Account {
  double mass = 0.0, in = 0.0, out = 0.0, decayed = 0.0;
};
Account account(const Model& model, int first, int last) {
  const ContaminantState& cm = model.contaminant;
  Account a;
  for (int k = first; k <= last; ++k) {
    a.mass += contaminant_mass(model, k).total();
    a.in += cm.budget.total_in(k) + cm.link_budget.total_in(k);
    a.out += cm.budget.total_out(k) + cm.link_budget.total_out(k);
  }
  a.decayed = cm.budget.decayed[last] + cm.link_budget.link_decayed(last);
  return a;
}

// The budget imbalance M_end - M_0 - (in - out - decayed) of a group, and the scale it is
// measured against, M_0 + in.
struct Imbalance {
  double imbalance, scale;
  Account begin, end;
};
Imbalance imbalance(const Model& start, const Model& end, int first, int last) {
  Imbalance r{0.0, 0.0, account(start, first, last), account(end, first, last)};
  r.imbalance = r.end.mass - r.begin.mass - (r.end.in - r.end.out - r.end.decayed);
  r.scale = r.begin.mass + r.end.in;
  return r;
}
std::ostream& operator<<(std::ostream& os, const Imbalance& r) {
  return os << "imbalance " << r.imbalance << " M0 " << r.begin.mass << " M_end " << r.end.mass
            << " in " << r.end.in << " out " << r.end.out << " decayed " << r.end.decayed;
}

// A group of contaminants first..last, balanced together.
struct Group {
  const char* what;
  int first, last;
};

// Runs a copy of the example changed by `edit`, once to the contaminant initialisation
// (hour 24) and once to its end, and returns the imbalance of each group; `also` sees
// the second run.
std::vector<Imbalance> example_imbalances(
    const std::function<void(ExampleCopy&)>& edit, const std::vector<Group>& groups,
    const std::string& end = "1990 1 11 0",
    const std::function<void(ExampleCopy&, const InProcessRun&)>& also = nullptr) {
  ExampleCopy start_copy("contaminant");
  edit(start_copy);
  start_copy.replace("contaminant_frame.txt",
                     "End of simulation: year, month, day, hour, minute\n1990 1 11",
                     "End of simulation: year, month, day, hour, minute\n1990 1 2");
  InProcessRun start(start_copy);
  EXPECT_EQ(start.status, 0) << start_copy.print();
  ExampleCopy copy("contaminant");
  edit(copy);
  copy.replace("contaminant_frame.txt",
               "End of simulation: year, month, day, hour, minute\n1990 1 11 0",
               "End of simulation: year, month, day, hour, minute\n" + end);
  InProcessRun run(copy);
  EXPECT_EQ(run.status, 0) << copy.print();
  if (also) also(copy, run);
  std::vector<Imbalance> result;
  for (const Group& g : groups) result.push_back(imbalance(start.model, run.model, g.first, g.last));
  return result;
}
Imbalance example_imbalance(const std::function<void(ExampleCopy&)>& edit, int first,
                            int last, const std::string& end = "1990 1 11 0") {
  return example_imbalances(edit, {Group{"", first, last}}, end).front();
}

// The highest relative concentration of the rain tracer (contaminant 3, the fourth item
// of the example's plan) in a link's water, bed surface layer or deep layer at any hour
// the run's visualisation file recorded, and where: "link L, layer n, h hours".
struct Highest {
  double value = 0.0;
  std::string where;
};
Highest rain_tracer_highest_in_links(const ExampleCopy& copy) {
  Hdf5File file(copy.root + "/output_contaminant_vis.h5");
  Highest h;
  EXPECT_TRUE(file.is_open());
  if (!file.is_open()) return h;
  const std::string item = "/items/004_c_c_dr";
  const std::vector<double> time = file.values(item + "/time");
  const std::vector<double> link = file.values(item + "/link");
  const std::vector<double> value = file.values(item + "/link_value");  // (time, link, layer)
  EXPECT_EQ(value.size(), time.size() * link.size() * 3);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!(value[i] > h.value)) continue;
    h.value = value[i];
    const std::size_t record = i / (3 * link.size()), l = (i / 3) % link.size();
    h.where = "link " + std::to_string(static_cast<int>(link[l])) + ", layer " +
              std::to_string(i % 3 + 1) + ", " + std::to_string(time[record]) + " h";
  }
  return h;
}

TEST(CmExample, RunsToItsEndFiniteConservingAndCarryingTheRainToTheOutlet) {
  // The state at initialisation (hour 24), where a copy of the run that ends there stops.
  ExampleCopy start_copy("contaminant");
  start_copy.replace("contaminant_frame.txt",
                     "End of simulation: year, month, day, hour, minute\n1990 1 11",
                     "End of simulation: year, month, day, hour, minute\n1990 1 2");
  InProcessRun start(start_copy);
  ASSERT_EQ(start.status, 0) << start_copy.print();

  ExampleCopy copy("contaminant");
  InProcessRun run(copy);
  ASSERT_EQ(run.status, 0) << copy.print();
  const Model& model = run.model;
  const FrameState& frame = model.frame;
  const ContaminantState& cm = model.contaminant;
  const int LL = model.subsurface.LL;
  ASSERT_EQ(cm.NCON, 3);
  // No numbered report; the concentrations in the top cells of the squares and banks and
  // in the links' water and beds, and the outlet's flows, in the visualisation file.
  expect_normal_end(copy, run.status, run.console.get(),
                    {"output_contaminant_print.txt", "output_contaminant_sediment_print.txt",
                     "output_contaminant_cm_print.txt"},
                    {});
  // The contaminants start at hour 24.
  EXPECT_EQ(expect_visualisation_file(copy, "contaminant_vis_plan.txt",
                                      "output_contaminant_vis.h5", 24.0)
                .size(),
            5u);
  std::printf("[ contaminant ] totals records closed: %d\n",
              expect_totals_close(copy, "output_contaminant_totals.csv"));
  // The link balances all converge: no SNL3 message on the console.
  EXPECT_EQ(cm.SNL3_FAILURE_COUNT, 0);
  std::fflush(run.console.get());
  EXPECT_EQ(read_file(copy.dir.file("console.txt")).find("SNL3"), std::string::npos);

  EXPECT_EQ(non_finite(cm.CM_REL_CONC_DYNAMIC), 0);
  EXPECT_EQ(non_finite(cm.CM_REL_CONC_DYNAMIC_OLD), 0);
  EXPECT_EQ(non_finite(cm.CM_REL_CONC_DEAD_SPACE), 0);
  EXPECT_EQ(non_finite(cm.CM_REL_CONC_DEAD_SPACE_OLD), 0);
  EXPECT_EQ(non_finite(cm.CM_BANK_EXCHANGE_CONC), 0);
  EXPECT_EQ(non_finite(cm.CM_SURFACE_CAPACITY), 0);
  EXPECT_EQ(non_finite(cm.CM_LINK_SURFACE_CAPACITY), 0);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(non_finite(cm.CM_BANK_CAPACITY_DYNAMIC[k]), 0) << k;
    EXPECT_EQ(non_finite(cm.CM_BANK_CAPACITY_DEAD_SPACE[k]), 0) << k;
  }

  // The end-of-step copy: the next step starts from what this one ended with.
  for (int k = 1; k <= cm.NCON; ++k) {
    for (int l = 1; l <= frame.NLF; ++l) {
      for (int c = LL - 2; c <= LL; ++c) {
        EXPECT_EQ(cm.CM_REL_CONC_DYNAMIC_OLD(c, l, k), cm.CM_REL_CONC_DYNAMIC(c, l, k));
      }
    }
    for (int iel = frame.NLF + 1; iel <= frame.NEL; ++iel) {
      for (int c = cm.CM_BOTTOM_CELL(iel); c <= LL; ++c) {
        EXPECT_EQ(cm.CM_REL_CONC_DYNAMIC_OLD(c, iel, k), cm.CM_REL_CONC_DYNAMIC(c, iel, k))
            << iel << " " << c << " " << k;
        EXPECT_EQ(cm.CM_REL_CONC_DEAD_SPACE_OLD(c, iel, k), cm.CM_REL_CONC_DEAD_SPACE(c, iel, k))
            << iel << " " << c << " " << k;
      }
    }
  }

  // The outlet is the link that discharges over its weir; its water carries the tracer.
  int outlet = 0;
  for (int l = 1; l <= frame.NLF; ++l) {
    const int b = model.surface.OC_ELEMENT_BOUNDARY(l);
    if (b >= 1 && model.surface.OC_BOUNDARY_TYPE(b) == OC_BC_WEIR) outlet = l;
  }
  ASSERT_GT(outlet, 0);
  EXPECT_GT(cm.CM_REL_CONC_DYNAMIC(LL, outlet, 3), 0.0);
  // The rain tracer sorbs nothing and does not decay, and the links evaporate nothing:
  // no link compartment holds it above the rain's 1 at any hour (the file's 4-byte reals
  // round within 1e-7). Measured 0.758 in the water, 0.705 and 0.446 in the bed's layers.
  const Highest tracer = rain_tracer_highest_in_links(copy);
  EXPECT_LE(tracer.value, 1.0 + 1e-6) << tracer.where;
  std::printf("[ contaminant ] rain tracer in the links: highest %.4f (%s)\n", tracer.value,
              tracer.where.c_str());

  // Tolerance 1 % of what the catchment held and received: lateral subsurface and bank
  // exchanges take the neighbour's start-of-step value, a lag of first order in the step.
  for (const Group& g : {Group{"spill", 1, 1}, Group{"spill and daughter", 1, 2},
                         Group{"rain tracer", 3, 3}}) {
    SCOPED_TRACE(g.what);
    const Account end = account(model, g.first, g.last);
    const Account begin = account(start.model, g.first, g.last);
    const double imbalance = end.mass - begin.mass - (end.in - end.out - end.decayed);
    EXPECT_GT(begin.mass + end.in, 0.0);
    EXPECT_LE(std::fabs(imbalance), 0.01 * (begin.mass + end.in))
        << "M0 " << begin.mass << " M_end " << end.mass << " in " << end.in << " out "
        << end.out << " decayed " << end.decayed;
    std::printf("[ contaminant ] %s: imbalance %.4f %% of M0 + in\n", g.what,
                100.0 * imbalance / (begin.mass + end.in));
  }
}

TEST(CmExample, ClosesWithoutRainTracerOrDecay) {
  // No decay and nothing entering (no rain concentration, no surface source): what the
  // catchment held at the start either stays or leaves at the outlet and free link ends,
  // counted in `out`. Tolerance as for the full example: 1 % of the initial mass.
  const auto closed = [](ExampleCopy& c) {
    c.replace("contaminant_cmd.txt", ":CM27 relative concentration of the rain, per contaminant\n0.0 0.0 1.0",
              ":CM27 relative concentration of the rain, per contaminant\n0.0 0.0 0.0");
    c.replace("contaminant_cmd.txt", "2.0e-7 0.0 0.0", "0.0 0.0 0.0");
  };
  const Imbalance spill = example_imbalance(closed, 1, 2);
  EXPECT_GT(spill.begin.mass, 0.0);
  EXPECT_EQ(spill.end.decayed, 0.0) << spill;
  EXPECT_LE(std::fabs(spill.imbalance), 0.01 * spill.scale) << spill;

  // Over the first two transport steps, with no surface flow starting yet, the spill
  // keeps its mass: the first step starts from the sediment composition the columns
  // hold, so the sorbed mass of the loose sediment is neither dropped nor made (it was
  // 52 of 23134 when the start took a bare composition). Tolerance: what the step's
  // lateral lag leaves, measured at 4e-6 an hour.
  const Imbalance first = example_imbalance(closed, 1, 2, "1990 1 2 2");
  EXPECT_LE(std::fabs(first.imbalance), 1e-6 * first.scale) << first;
}

// A channel whose bed exchanges nothing with its water or between its layers (`:CM47`,
// `:CM49` zero), where fines settle into the bed readily (fines fraction limit 1,
// fines concentration limit 0) and the soils give a hundred times more sediment to
// deposit (GKF and BKB x 100): the rain tracer reaches the bed only with the sediment,
// which carries no water and sorbs none of it, so no link compartment holds it above the
// rain's 1 at any hour over the first two days of transport, and its mass closes
// (tolerance as for the full example). Fines that handed the bed the volume of their
// grains as water and deposits that carried a whole unit of water into a bed that holds
// a third of it took link 9's bed surface layer above 1 from hour 57, to 3.4 at hour 72
// (and 4.4 by the ninth day).
TEST(CmExample, RainTracerNeverGathersInTheBedsAboveTheRain) {
  const auto bed_by_sediment_only = [](ExampleCopy& c) {
    c.replace("contaminant_cmd.txt", "per contaminant\n1.0e-6 1.0e-6 1.0e-6",
              "per contaminant\n0.0 0.0 0.0");
    c.replace("contaminant_cmd.txt", "per contaminant\n1.0e-5 1.0e-5 1.0e-5",
              "per contaminant\n0.0 0.0 0.0");
    c.replace("contaminant_syd.txt", "0.05 0.01 1.0 0.0 0.1 0.3 0.001", "0.05 0.01 1.0 0.0 0.1 1.0 0.0");
    c.replace("contaminant_syd.txt", "20.0 1.0E-6 1500.0 0.5 1.0E-6", "20.0 1.0E-4 1500.0 0.5 1.0E-4");
    c.replace("contaminant_syd.txt", "10.0 5.0E-7 1400.0 1.0 5.0E-7", "10.0 5.0E-5 1400.0 1.0 5.0E-5");
    c.replace("contaminant_syd.txt", " 5.0 1.0E-7 2200.0 2.0 1.0E-7", " 5.0 1.0E-5 2200.0 2.0 1.0E-5");
  };
  const auto never_above_the_rain = [](ExampleCopy& copy, const InProcessRun& run) {
    EXPECT_EQ(run.model.contaminant.SNL3_FAILURE_COUNT, 0);
    const Highest tracer = rain_tracer_highest_in_links(copy);
    EXPECT_LE(tracer.value, 1.0 + 1e-6) << tracer.where;
    std::printf("[ contaminant ] beds by sediment only: rain tracer highest %.4f (%s)\n",
                tracer.value, tracer.where.c_str());
  };
  const Imbalance tracer =
      example_imbalances(bed_by_sediment_only, {Group{"rain tracer", 3, 3}}, "1990 1 4 0",
                         never_above_the_rain)
          .front();
  EXPECT_GT(tracer.scale, 0.0);
  EXPECT_LE(std::fabs(tracer.imbalance), 0.01 * tracer.scale) << tracer;
}

// With the sediment component off, the contaminants take the default sediment: none
// loose on any element, every link bed of the soil under its bank, all of it in the
// finest of three size groups. Each group's mass still closes over two days of
// transport, the third day's storm among them (tolerance as for the full example).
TEST(CmExample, RunsWithoutSedimentOnTheDefaultSediment) {
  const auto no_sediment = [](ExampleCopy& c) { c.set_switch("SED", false); };
  const auto defaults = [](ExampleCopy& copy, const InProcessRun& run) {
    expect_normal_end(copy, run.status, run.console.get(),
                      {"output_contaminant_print.txt", "output_contaminant_cm_print.txt"}, {});
    const Model& m = run.model;
    EXPECT_FALSE(file_exists(copy.root + "/output_contaminant_sediment_print.txt") &&
                 !copy.output("output_contaminant_sediment_print.txt").empty());
    ASSERT_EQ(m.sediment.NSED, 3);
    for (int l = 1; l <= m.frame.NLF; ++l) {
      EXPECT_EQ(m.sediment.DLS(l), 0.0) << l;
      EXPECT_EQ(m.sediment.FBETA(l, 1), 1.0) << l;
      const int bank = m.frame.LINK_BANK_ELEMENT(l, 1);
      EXPECT_EQ(m.sediment.PBSED(l), m.subsurface.THSAT(m.contaminant.CM_LINK_BED_SOIL(l)));
      EXPECT_GT(m.contaminant.CM_LINK_BED_SOIL(l), 0) << "bank " << bank;
    }
    const int LL = m.subsurface.LL;
    EXPECT_GT(m.contaminant.CM_REL_CONC_DYNAMIC(LL, 11, 3), 0.0) << "rain tracer at the outlet";
  };
  const std::vector<Group> groups{{"spill", 1, 1}, {"spill and daughter", 1, 2}, {"rain tracer", 3, 3}};
  const std::vector<Imbalance> closed =
      example_imbalances(no_sediment, groups, "1990 1 4 0", defaults);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(groups[i].what);
    EXPECT_GT(closed[i].scale, 0.0);
    EXPECT_LE(std::fabs(closed[i].imbalance), 0.01 * closed[i].scale) << closed[i];
  }
}

TEST(CmExample, HalvingTheStepShrinksTheImbalance) {
  // What is left of the imbalance is the lag of the exchanges that read a neighbour's
  // start-of-step value: first order in the step, so half the step leaves half of it or
  // less (measured 0.29 for the spill group, 0.33 for the rain tracer). Mass made or lost
  // once per event, whatever the step, would not shrink like this.
  const auto halved = [](ExampleCopy& c) {
    c.replace("contaminant_frame.txt", " RAINMX DTGROW QMAXOC  DTBAS  SOFTS\n    5.0    1.5  100.0    1.0",
              " RAINMX DTGROW QMAXOC  DTBAS  SOFTS\n    5.0    1.5  100.0    0.5");
  };
  const std::vector<Group> groups{{"spill and daughter", 1, 2}, {"rain tracer", 3, 3}};
  const std::vector<Imbalance> full = example_imbalances([](ExampleCopy&) {}, groups);
  const std::vector<Imbalance> half = example_imbalances(halved, groups);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(groups[i].what);
    EXPECT_LE(std::fabs(full[i].imbalance), 0.01 * full[i].scale) << full[i];
    EXPECT_LE(std::fabs(half[i].imbalance), 0.7 * std::fabs(full[i].imbalance))
        << "full step: " << full[i] << "\nhalf step: " << half[i];
    std::printf("[ contaminant ] %s: half the step leaves %.2f of the imbalance\n", groups[i].what,
                std::fabs(half[i].imbalance) / std::fabs(full[i].imbalance));
  }
}

// The sorption coefficients of ":CM51" for contaminant `k` (0: every one) set to K, the
// isotherm linear or Freundlich with exponent n for every contaminant (n = 1: linear).
void set_sorption(ExampleCopy& c, int k, const std::string& K, const std::string& n = "1.0") {
  const char* rows[] = {"1 0.5 1.0 2.0", "2 0.2 0.4 0.8", "3 0.0 0.0 0.0"};
  for (int m = 1; m <= 3; ++m) {
    if (k != 0 && k != m) continue;
    c.replace("contaminant_cmd.txt", std::string("\n") + rows[m - 1] + "\n",
              "\n" + std::to_string(m) + " " + K + " " + K + " " + K + "\n");
  }
  if (n != "1.0") {
    c.replace("contaminant_cmd.txt", ":CM13 nonlinear (Freundlich) sorption\nF",
              ":CM13 nonlinear (Freundlich) sorption\nT");
    c.replace("contaminant_cmd.txt", "(1: linear sorption)\n1.0 1.0 1.0",
              "(1: linear sorption)\n" + n + " " + n + " " + n);
  }
}

// Every concentration of contaminant k the run holds: the dynamic region and the dead
// space of every column cell from its bottom, the three compartments of every link.
template <class Visit>
void for_each_concentration(const Model& m, int k, Visit&& visit) {
  const ContaminantState& cm = m.contaminant;
  const int LL = m.subsurface.LL;
  for (int l = 1; l <= m.frame.NLF; ++l) {
    for (int c = LL - 2; c <= LL; ++c) visit(cm.CM_REL_CONC_DYNAMIC(c, l, k));
  }
  for (int e = m.frame.NLF + 1; e <= m.frame.NEL; ++e) {
    for (int c = cm.CM_BOTTOM_CELL(e); c <= LL; ++c) {
      visit(cm.CM_REL_CONC_DYNAMIC(c, e, k));
      visit(cm.CM_REL_CONC_DEAD_SPACE(c, e, k));
    }
  }
}
double largest(const Model& m, int k) {
  double v = 0.0;
  for_each_concentration(m, k, [&](double c) { v = std::fmax(v, std::fabs(c)); });
  return v;
}

// The example with every contaminant at relative concentration 1 everywhere at the start
// and everything that enters bringing 1: no category tables, rain and the columns'
// bases at 1, no decay, no evaporation (net radiation and vapour pressure deficit 0), the
// rain multiplied by `rain`; no sorption (the sediment carries none of it) unless
// `sorbing`, which keeps the shipped sorption by size group (:CM51).
void make_uniform_field(ExampleCopy& c, double rain, bool sorbing = false) {
  const std::string tables = c.output("contaminant_cmd.txt");
  const std::size_t from = tables.find(":CM25 contaminant 1");
  const std::size_t to = tables.find(":CM25 contaminant 2");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  c.replace("contaminant_cmd.txt", tables.substr(from, to - from),
            ":CM25 contaminant 1\nF\n:CM26 contaminant 1: uniform relative concentration\n1.0\n");
  for (int k = 2; k <= 3; ++k) {
    c.replace("contaminant_cmd.txt", "uniform relative concentration at the start\n0.0",
              "uniform relative concentration at the start\n1.0");
  }
  c.replace("contaminant_cmd.txt", "per contaminant\n0.0 0.0 1.0", "per contaminant\n1.0 1.0 1.0");
  c.replace("contaminant_cmd.txt", "every column, per contaminant\n0.0 0.0 0.0",
            "every column, per contaminant\n1.0 1.0 1.0");
  c.replace("contaminant_cmd.txt", "2.0e-7 0.0 0.0", "0.0 0.0 0.0");
  if (!sorbing) {
    c.replace("contaminant_cmd.txt", "\n1 0.5 1.0 2.0\n2 0.2 0.4 0.8\n", "\n1 0.0 0.0 0.0\n2 0.0 0.0 0.0\n");
  }
  // Met records: rain (columns 13-24) and net radiation (25-36) on a site's first line,
  // the vapour pressure deficit (37-48) on its second.
  c.rewrite("contaminant_met.txt", [rain](std::string& line, std::size_t n) {
    if (n == 0 || line.size() < 48) return;
    char field[13];
    if (n % 2 == 1) {
      std::snprintf(field, sizeof field, "%12.4f", rain * std::stod(line.substr(12, 12)));
      line.replace(12, 24, std::string(field) + "      0.0000");
    } else {
      line.replace(36, 12, "      0.0000");
    }
  });
}

// The storm of hours 182 to 185 (met records 183 to 186) `factor` times as heavy.
void make_storm_heavier(ExampleCopy& copy, double factor) {
  copy.rewrite("contaminant_met.txt", [factor](std::string& line, std::size_t n) {
    if (n % 2 == 1 && n >= 2 * 183 - 1 && n <= 2 * 186 - 1) {
      char field[13];
      std::snprintf(field, sizeof field, "%12.4f", factor * std::stod(line.substr(12, 12)));
      line.replace(12, 12, field);
    }
  });
}

// The largest departure from 1 of the hourly records of the top three cells of the
// squares and banks and of the links (items c_c_dr and c_c_ds of the example's
// visualisation file) from hour 24, where it is and how many values were read.
struct Recorded {
  double departure = 0.0;
  std::string where;
  std::size_t records = 0;
};
Recorded recorded_departure(const ExampleCopy& copy) {
  Hdf5File file(copy.root + "/output_contaminant_vis.h5");
  if (!file.is_open()) return {};
  Recorded r;
  for (const char* item : {"002_c_c_dr", "003_c_c_dr", "004_c_c_dr", "005_c_c_ds"}) {
    const std::string at = std::string("/items/") + item;
    const std::vector<double> time = file.values(at + "/time");
    // Links have no dead space: their c_c_ds records hold nothing.
    for (const char* kind : {"/value", "/bank_value", "/link_value"}) {
      if (std::string(item) == "005_c_c_ds" && std::string(kind) == "/link_value") continue;
      const std::vector<double> v = file.values(at + kind);
      const std::size_t per_record = v.size() / time.size();
      for (std::size_t i = 0; i < v.size(); ++i) {
        // Before the contaminants start (hour 24) nothing is recorded; outside the
        // catchment the grid holds fill values.
        if (time[i / per_record] < 24.0 || !std::isfinite(v[i]) || std::fabs(v[i]) > 1e20) continue;
        ++r.records;
        if (std::fabs(v[i] - 1.0) > r.departure) {
          r.departure = std::fabs(v[i] - 1.0);
          r.where = std::string(item) + kind + " at " + std::to_string(time[i / per_record]) + " h";
        }
      }
    }
  }
  return r;
}

// The example as a field of one concentration (make_uniform_field) keeps it: no water,
// bed, sediment or bank change concentrates or dilutes a contaminant that sorbs nothing,
// with sediment on, its rain ten times as heavy (its storm of hours 182 to 185 then
// deposits and scours the link beds, and erodes the banks and the ground; the shipped
// rain does the same, less). Every contaminant in every column cell (both regions) and
// link compartment at the end stays within 1e-10 of 1 (each step's balances close to
// 1e-13), and the hourly records of the top three cells of the
// squares and banks and of the links within 1e-6 (the records are 4-byte reals, 6e-8
// apart at 1). Measured before the bed, bank and ground erosion and
// deposition moved only the sorbed load and the bed started as the sediment left it:
// 2.9 in a link's water at the first step, 1.5e-2 in the squares' top cells (under the
// shipped rain 4.8e-2 and 2.1e-2); now 1.2e-12.
TEST(CmExample, AFieldOfOneConcentrationKeepsIt) {
  const double rain = 10.0;
  ExampleCopy copy("contaminant");
  make_uniform_field(copy, rain);
  InProcessRun run(copy);
  ASSERT_EQ(run.status, 0) << copy.print();
  double worst = 0.0;
  for (int k = 1; k <= 3; ++k) {
    for_each_concentration(run.model, k, [&](double v) { worst = std::fmax(worst, std::fabs(v - 1.0)); });
  }
  EXPECT_LE(worst, 1e-10);
  const Recorded recorded = recorded_departure(copy);
  EXPECT_GT(recorded.records, 100000u);  // 217 hours of 3 x 122 elements, four items
  EXPECT_LE(recorded.departure, 1e-6) << recorded.where;
  std::printf("[ contaminant ] one concentration, rain x %g: largest departure %.2g in the state, "
              "%.2g recorded\n", rain, worst, recorded.departure);
}

// The example as a field of one concentration that sorbs nothing keeps it with a weir
// between links 9 and 10 (a ZQ table on link 9's face 1) under its storm five and ten
// times as heavy, sediment on and off: the weir empties link 9's pool in one step and it
// refills from the links above and from the aquifer below a dry bed. Every concentration
// at the end within 1e-10 of 1, every hourly record within 1e-6 (as above). Measured
// before a channel that empties over a step passed its water on, and before the aquifer
// water a dry channel takes in carried the contaminant: 0.11 (link 3's bed, x 5) and
// 5e-3 (x 10), sediment on or off; with the first mended alone, 3e-2.
TEST(CmExample, AWeirThatEmptiesItsPoolKeepsAFieldOfOneConcentration) {
  struct Case {
    double storm;
    bool sediment;
  };
  for (const Case& c : {Case{5.0, true}, Case{5.0, false}, Case{10.0, true}, Case{10.0, false},
                        Case{20.0, true}}) {
    SCOPED_TRACE("storm x " + std::to_string(c.storm) + (c.sediment ? ", sediment on" : ", sediment off"));
    ExampleCopy copy("contaminant");
    make_uniform_field(copy, 1.0);
    make_storm_heavier(copy, c.storm);
    copy.dir.write("example/contaminant_zq.txt",
                   "Weir between links 9 and 10\n1\nTable reference number\n1\nLink\n9\nFace\n1\n"
               "Operating hour\n0\nNumber of rows\n9\nColumns\nZ >106.0\n106.00 0\n106.05 0\n"
               "106.10 0\n106.20 0.1075\n106.30 0.3041\n106.50 0.86\n106.80 2.02\n107.50 5.70\n"
               "109.00 18.0\n");
    copy.replace("rundata_contaminant.txt", "ZQ table file (unit 51)\n0",
                 "ZQ table file (unit 51)\ncontaminant_zq.txt");
    if (!c.sediment) copy.set_switch("SED", false);
    InProcessRun run(copy);
    ASSERT_EQ(run.status, 0) << copy.print();
    // The weir ran strongly: its table's top discharges were reached.
    double strongest = 0.0;
    for (const std::string& line : lines_of(copy.output("zq_flow_779.txt"))) {
      double level = 0.0, discharge = 0.0;
      if (std::sscanf(line.c_str(), "%lf %lf", &level, &discharge) == 2) strongest = std::fmax(strongest, discharge);
    }
    EXPECT_GE(strongest, 5.7);
    double worst = 0.0;
    for (int k = 1; k <= 3; ++k) {
      for_each_concentration(run.model, k, [&](double v) { worst = std::fmax(worst, std::fabs(v - 1.0)); });
    }
    EXPECT_LE(worst, 1e-10);
    const Recorded recorded = recorded_departure(copy);
    EXPECT_GT(recorded.records, 100000u);
    EXPECT_LE(recorded.departure, 1e-6) << recorded.where;
    std::printf("[ contaminant ] weir, storm x %g, sediment %s: largest departure %.2g in the state, "
                "%.2g recorded; the weir passed up to %g m3/s\n",
                c.storm, c.sediment ? "on" : "off", worst, recorded.departure, strongest);
  }
}

// The squares and banks of the example as a field of one concentration keep it when the
// contaminants sorb to the sediment (K 0.5, 1 and 2 on the three size groups for the
// first, 0.2, 0.4 and 0.8 for the second, as shipped, and a hundred times that): the
// ground erodes into the loose sediment, the overland flow carries it off, and every
// sorbed transfer is the sediment's own. Every grid square's cell (both regions) of every
// contaminant stays within 1e-9 of 1 at the end (each step's balances close to about
// 1e-13), linear and Freundlich (exponents 0.7 and 1.4), the storm ten times as heavy.
// The banks' cells below the bed take their link bed's water, which the links' own
// sorbed transfers set: they are printed, not held here.
// Before the columns' sorbed load followed their sediment, with the shipped rain: 1.4e-3
// (ground erosion taking a depth of loose sediment for each depth of soil, 1.3e-4 of the
// top cell's content a step; the surface capacities' change over the start depths and
// flows, 5e-5 and 1.1e-3; under the storm the sediment's sub-steps, 7.6e-3 at K x 100).
TEST(CmExample, ColumnsOfOneConcentrationKeepItWhenTheContaminantsSorb) {
  struct Case {
    const char* what;
    const char* K1;  // contaminant 1's row of :CM51, "" as shipped
    const char* exponents;
  };
  for (const Case& c : {Case{"linear, K as shipped", "", "1.0 1.0 1.0"},
                        Case{"Freundlich 0.7 and 1.4", "", "0.7 1.4 1.0"},
                        Case{"linear, K x 100", "1 50.0 100.0 200.0", "1.0 1.0 1.0"}}) {
    SCOPED_TRACE(c.what);
    ExampleCopy copy("contaminant");
    make_uniform_field(copy, 1.0, true);
    make_storm_heavier(copy, 10.0);
    if (*c.K1 != '\0') copy.replace("contaminant_cmd.txt", "\n1 0.5 1.0 2.0\n", std::string("\n") + c.K1 + "\n");
    if (std::string(c.exponents) != "1.0 1.0 1.0") {
      copy.replace("contaminant_cmd.txt", ":CM13 nonlinear (Freundlich) sorption\nF",
                   ":CM13 nonlinear (Freundlich) sorption\nT");
      copy.replace("contaminant_cmd.txt", "(1: linear sorption)\n1.0 1.0 1.0",
                   std::string("(1: linear sorption)\n") + c.exponents);
    }
    InProcessRun run(copy);
    ASSERT_EQ(run.status, 0) << copy.print();
    const Model& m = run.model;
    // The ground did erode: there was sorbed load to carry.
    double eroded = 0.0;
    for (int g = 1; g <= m.sediment.NSED; ++g) eroded += m.sediment.solids_eroded(g);
    EXPECT_GT(eroded, 1.0);
    double worst[2] = {0.0, 0.0};  // squares, banks
    const int LL = m.subsurface.LL;
    for (int k = 1; k <= 3; ++k) {
      for (int e = m.frame.NLF + 1; e <= m.frame.NEL; ++e) {
        double& w = worst[m.frame.ICMREF(e, 1, 1) != 0 ? 1 : 0];
        for (int i = m.contaminant.CM_BOTTOM_CELL(e); i <= LL; ++i) {
          w = std::fmax(w, std::fabs(m.contaminant.CM_REL_CONC_DYNAMIC(i, e, k) - 1.0));
          w = std::fmax(w, std::fabs(m.contaminant.CM_REL_CONC_DEAD_SPACE(i, e, k) - 1.0));
        }
      }
    }
    EXPECT_LE(worst[0], 1e-9);
    std::printf("[ contaminant ] columns of one concentration, sorbing, %s: largest departure %.2g "
                "in the squares, %.2g in the banks; %.3g m3 of solids eroded\n", c.what, worst[0],
                worst[1], eroded);
  }
}

// The same field with the shipped sorption to the sediment (contaminant 1 K 0.5, 1 and 2
// on size groups 1 to 3, contaminant 2 0.2, 0.4 and 0.8, contaminant 3 none), without
// rain, under the shipped rain and under rain ten times as heavy, linear and Freundlich
// (exponents 0.7 and 1.4), and with every K a hundred times the shipped: the sediment's
// settling, fines infiltrating the bed, deposition and scour, bank and ground erosion and
// the loose sediment move the sorbed load with the sediment, so every compartment keeps 1
// (1e-10, the balances' rounding) and so does every hourly record of the squares', banks'
// and links' cells (the records' 4-byte reals, 6e-8 apart at 1, within 1e-6). Measured
// before the sorbed transfers followed the sediment: contaminant 1 from 0.138 to 1.513 in
// the links without rain, the columns 1.4e-3 off under the shipped rain.
TEST(CmExample, AFieldOfOneConcentrationKeepsItInTheLinksWithSorbingSediment) {
  struct Case {
    double rain;
    const char* isotherm;  // linear, or Freundlich with these exponents per contaminant
    bool hundredfold;      // every K a hundred times the shipped
  };
  for (const Case& c : {Case{0.0, nullptr, false}, Case{1.0, nullptr, false}, Case{10.0, nullptr, false},
                        Case{0.0, "0.7 1.4 1.0", false}, Case{1.0, "0.7 1.4 1.0", false},
                        Case{10.0, "0.7 1.4 1.0", false}, Case{0.0, nullptr, true}, Case{1.0, nullptr, true},
                        Case{10.0, nullptr, true}}) {
    const double rain = c.rain;
    SCOPED_TRACE(::testing::Message() << "rain x " << rain << (c.isotherm ? " Freundlich " : "")
                                      << (c.isotherm ? c.isotherm : "") << (c.hundredfold ? " K x 100" : ""));
    ExampleCopy copy("contaminant");
    make_uniform_field(copy, rain, true);
    if (c.isotherm) {
      copy.replace("contaminant_cmd.txt", "(Freundlich) sorption\nF\n", "(Freundlich) sorption\nT\n");
      copy.replace("contaminant_cmd.txt", "linear sorption)\n1.0 1.0 1.0\n",
                   std::string("linear sorption)\n") + c.isotherm + "\n");
    }
    if (c.hundredfold) {
      copy.replace("contaminant_cmd.txt", "\n1 0.5 1.0 2.0\n2 0.2 0.4 0.8\n", "\n1 50 100 200\n2 20 40 80\n");
    }
    InProcessRun run(copy);
    ASSERT_EQ(run.status, 0) << copy.print();
    const Model& m = run.model;
    const int LL = m.subsurface.LL;
    double links = 0.0, columns = 0.0;
    for (int k = 1; k <= 3; ++k) {
      for (int l = 1; l <= m.frame.NLF; ++l) {
        for (int c = LL - 2; c <= LL; ++c) {
          links = std::fmax(links, std::fabs(m.contaminant.CM_REL_CONC_DYNAMIC(c, l, k) - 1.0));
        }
      }
      for (int e = m.frame.NLF + 1; e <= m.frame.NEL; ++e) {
        for (int c = m.contaminant.CM_BOTTOM_CELL(e); c <= LL; ++c) {
          columns = std::fmax(columns, std::fabs(m.contaminant.CM_REL_CONC_DYNAMIC(c, e, k) - 1.0));
          columns = std::fmax(columns, std::fabs(m.contaminant.CM_REL_CONC_DEAD_SPACE(c, e, k) - 1.0));
        }
      }
    }
    EXPECT_LE(links, 1e-10);
    EXPECT_LE(columns, 1e-10);
    const Recorded recorded = recorded_departure(copy);
    EXPECT_GT(recorded.records, 100000u);
    EXPECT_LE(recorded.departure, 1e-6) << recorded.where;
    std::printf("[ contaminant ] one concentration, %s sorption%s%s, rain x %g: largest departure "
                "%.2g in the links, %.2g in the columns, %.2g recorded\n",
                c.hundredfold ? "a hundred times the shipped" : "shipped",
                c.isotherm ? ", Freundlich " : "", c.isotherm ? c.isotherm : "", rain, links, columns,
                recorded.departure);
  }
}

// Strongly sorbing contaminants (metals, caesium on clay, hydrophobic organics) run the
// example to its end: no fatal 1096 on the way (it stops a step leaving a value below
// -1e-9 of the contaminant's largest), no value below -1e-12 of it at the end, and the
// strong contaminant stays near where it was spilt: its water in the links carries far
// less than with the shipped sorption. Under Freundlich exponents below 1 the isotherm
// is infinitely steep at zero, where a link compartment emptying over a step took the
// run to 1096 (at 63 h under 0.7 and 54 h under 0.5); both keep their mass (tolerance as
// for the full example; measured 6e-5 and 1e-4 of the rain tracer's). Under 0.5 the
// columns' concentration floor, had it held its sorption, made 12 % of the rain tracer's
// mass; at 1e8 sediment rising out of a link's deep layer, its transfer carried at the
// surface layer's concentration, emptied the layer below zero (1096 at 61 h).
// bench/sorption_sweep.py runs the full range.
TEST(CmExample, StronglySorbingContaminantsRunToTheirEnd) {
  struct Case {
    const char* what;
    int contaminant;
    const char* K;
    const char* n;
    bool budget;
  };
  for (const Case& c : {Case{"1e10, every contaminant", 0, "1e10", "1.0", false},
                        Case{"1e8, the spill alone", 1, "1e8", "1.0", false},
                        Case{"1e4, Freundlich 1.3", 0, "1e4", "1.3", false},
                        Case{"1e4, Freundlich 0.7", 0, "1e4", "0.7", true},
                        Case{"1e4, Freundlich 0.5", 0, "1e4", "0.5", true},
                        Case{"1e8, Freundlich 0.5", 0, "1e8", "0.5", false}}) {
    SCOPED_TRACE(c.what);
    const auto edit = [&](ExampleCopy& copy) { set_sorption(copy, c.contaminant, c.K, c.n); };
    const auto ends_without_negatives = [&](ExampleCopy& copy, const InProcessRun& run) {
      expect_normal_end(copy, run.status, run.console.get(),
                        {"output_contaminant_print.txt", "output_contaminant_cm_print.txt"}, {});
      for (int k = 1; k <= 3; ++k) {
        const double top = largest(run.model, k);
        double lowest = 0.0;
        for_each_concentration(run.model, k, [&](double v) { lowest = std::fmin(lowest, v); });
        EXPECT_GE(lowest, -1e-12 * top) << "contaminant " << k;
        std::printf("[ contaminant ] %s, contaminant %d: lowest %.3g of the largest %.3g\n",
                    c.what, k, top > 0.0 ? lowest / top : 0.0, top);
      }
    };
    if (!c.budget) {
      ExampleCopy copy("contaminant");
      edit(copy);
      InProcessRun run(copy);
      ends_without_negatives(copy, run);
      continue;
    }
    const std::vector<Group> groups{{"spill and daughter", 1, 2}, {"rain tracer", 3, 3}};
    const std::vector<Imbalance> r =
        example_imbalances(edit, groups, "1990 1 11 0", ends_without_negatives);
    for (std::size_t i = 0; i < groups.size(); ++i) {
      SCOPED_TRACE(groups[i].what);
      EXPECT_GT(r[i].scale, 0.0);
      EXPECT_LE(std::fabs(r[i].imbalance), 0.01 * r[i].scale) << r[i];
      std::printf("[ contaminant ] %s, %s: imbalance %.4f %% of M0 + in\n", c.what,
                  groups[i].what, 100.0 * r[i].imbalance / r[i].scale);
    }
  }
}

// A linear problem's answer does not depend on the reference its relative concentrations
// were measured against, nor on the units the balances work in: the spill and the rain
// scaled by 1e-6 and 1e6 give concentrations scaled by the same, and the diffusivity
// scale ten times larger the same concentrations, over the first two days of transport
// with the third day's storm. Tolerance 1e-9 of each contaminant's largest value (the
// balances solve to rounding), plus 1e-15: the columns hold every concentration at no
// less than 1e-16, whatever the scale, which the 1e-6 case's daughter (largest 6e-8)
// sees at 2e-9 of its largest.
TEST(CmExample, LinearResultsScaleWithConcentrationsAndNotWithUnits) {
  const std::string end = "1990 1 4 0";
  const auto run_case = [&](double scale, double diffusivity) {
    auto copy = std::make_unique<ExampleCopy>("contaminant");
    copy->replace("contaminant_frame.txt",
                  "End of simulation: year, month, day, hour, minute\n1990 1 11 0",
                  "End of simulation: year, month, day, hour, minute\n" + end);
    if (scale != 1.0) {
      char s[32];
      std::snprintf(s, sizeof s, "%.17g", scale);
      copy->replace("contaminant_cmd.txt", "0.0 1.0\n0.3 1.0\n0.6 0.0",
                    std::string("0.0 ") + s + "\n0.3 " + s + "\n0.6 0.0");
      copy->replace("contaminant_cmd.txt", "per contaminant\n0.0 0.0 1.0",
                    std::string("per contaminant\n0.0 0.0 ") + s);
    }
    auto run = std::make_unique<InProcessRun>(*copy, [&](Model& m) {
      m.contaminant.CM_DIFFUSIVITY_SCALE = diffusivity;
    });
    EXPECT_EQ(run->status, 0) << copy->print();
    return std::make_pair(std::move(copy), std::move(run));
  };
  const auto base = run_case(1.0, 0.001);
  const Model& b = base.second->model;
  struct Case {
    const char* what;
    double scale, diffusivity;
  };
  for (const Case& c : {Case{"x 1e-6", 1e-6, 0.001}, Case{"x 1e6", 1e6, 0.001},
                        Case{"diffusivity scale x 10", 1.0, 0.01}}) {
    SCOPED_TRACE(c.what);
    const auto other = run_case(c.scale, c.diffusivity);
    const Model& o = other.second->model;
    for (int k = 1; k <= 3; ++k) {
      std::vector<double> mine, theirs;
      for_each_concentration(b, k, [&](double v) { mine.push_back(v * c.scale); });
      for_each_concentration(o, k, [&](double v) { theirs.push_back(v); });
      ASSERT_EQ(mine.size(), theirs.size());
      const double top = largest(o, k);
      ASSERT_GT(top, 0.0);
      double worst = 0.0;
      for (std::size_t i = 0; i < mine.size(); ++i) worst = std::fmax(worst, std::fabs(mine[i] - theirs[i]));
      EXPECT_LE(worst, 1e-9 * top + 1e-15) << "contaminant " << k;
      std::printf("[ contaminant ] %s, contaminant %d: largest difference %.3g of the largest\n",
                  c.what, k, worst / top);
    }
  }
}

}  // namespace
}  // namespace quendal::testing
