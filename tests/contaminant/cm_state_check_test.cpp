// The contaminant state at the end of a step: a value no output can hold, or a negative
// concentration beyond rounding, stops the run with 1096 naming where it stands.
#include "contaminant/cm_state_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "contaminant/cm_data_file.h"
#include "contaminant/cm_saved_state.h"
#include "model_fixture.h"
#include "services/state_limits.h"
#include "services/stops.h"

namespace quendal {
namespace {

// One link (element 1) and two columns (2 and 3) of 6 cells; column 3 starts at cell 2.
// Two contaminants. Every concentration starts at 0.5.
struct CmStateCheckTest : testing::ModelWithFiles {
  static constexpr int LL = 6;
  std::string cm_print_path = dir.file("cm_print.txt");

  void SetUp() override {
    ModelWithFiles::SetUp();
    ASSERT_TRUE(model.io.units.open(CM_PRINT_UNIT, cm_print_path, UnitDirection::Output));
    model.frame.NLF = 1;
    model.frame.NEL = 3;
    model.frame.AREA.resize(3, 2500.0);
    model.frame.UZNOW = 36.5;
    model.subsurface.LAYER_BOTTOM_CELL.resize(3, NLYREE + 1, LL + 1);
    model.subsurface.LAYER_BOTTOM_CELL(2, 1) = 1;
    model.subsurface.LAYER_BOTTOM_CELL(3, 1) = 2;
    ContaminantState& cm = model.contaminant;
    cm.size(3, 1, LL);
    cm.NCON = 2;
    cm.CM_TOP_CELL = LL;
    for (int k = 1; k <= 2; ++k) {
      for (int e = 1; e <= 3; ++e) {
        for (int c = 1; c <= LL; ++c) {
          cm.CM_REL_CONC_DYNAMIC(c, e, k) = 0.5;
          cm.CM_REL_CONC_DEAD_SPACE(c, e, k) = 0.5;
        }
      }
    }
  }
  void check() {
    CM_CHECK_STATE(model.frame, model.subsurface, model.contaminant, model.io);
  }
  std::string cm_print() {
    model.io.units.flush_all();
    return testing::read_file(cm_print_path);
  }
};

TEST_F(CmStateCheckTest, ValuesAnOutputHoldsPass) {
  ContaminantState& cm = model.contaminant;
  // The largest 4-byte real itself, and a negative value that rounding of an emptied
  // store can leave (far above -1e-9).
  cm.CM_REL_CONC_DYNAMIC(LL, 1, 2) = 3.4028234663852886e38;
  cm.CM_REL_CONC_DYNAMIC(LL - 2, 1, 1) = -1e-12;
  // Cells below a column's lowest cell and a link's cells below its three compartments
  // are not the state of any compartment.
  cm.CM_REL_CONC_DYNAMIC(1, 3, 1) = std::nan("");
  cm.CM_REL_CONC_DYNAMIC(LL - 3, 1, 1) = 1e39;
  cm.CM_REL_CONC_DEAD_SPACE(LL, 1, 1) = 1e39;
  EXPECT_NO_THROW(check());
  EXPECT_EQ(cm_print(), "");
}

// A negative value is judged against the largest magnitude of its own contaminant in
// the catchment: concentrations are relative to a reference the user chose, and a
// contaminant scaled by 1e6 or 1e-6 is the same problem.
TEST_F(CmStateCheckTest, NegativeValuesAreJudgedByTheirContaminantsLargest) {
  ContaminantState& cm = model.contaminant;
  const struct {
    double scale, value;
    bool passes;
  } cases[] = {
      {1e6, -1e-4, true},     // -2e-10 of the largest, 5e5
      {1e6, -1e-3, false},    // -2e-9
      {1e-6, -1e-16, true},   // -2e-10 of 5e-7
      {1e-6, -1e-14, false},  // -2e-8: rounding of a store this size leaves far less
      {0.0, -1e-30, false},   // nothing else: the value is its own largest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale << " " << c.value);
    for (int e = 1; e <= 3; ++e) {
      for (int cell = 1; cell <= LL; ++cell) {
        cm.CM_REL_CONC_DYNAMIC(cell, e, 2) = 0.5 * c.scale;
        cm.CM_REL_CONC_DEAD_SPACE(cell, e, 2) = 0.5 * c.scale;
      }
    }
    cm.CM_REL_CONC_DEAD_SPACE(4, 2, 2) = c.value;
    ConcentrationExtent extent;
    extent.add(&cm.CM_REL_CONC_DYNAMIC(1, 2, 2), LL);
    extent.add(&cm.CM_REL_CONC_DEAD_SPACE(1, 2, 2), LL);
    EXPECT_EQ(extent.within_outputs(), c.passes);
    if (c.passes) {
      EXPECT_NO_THROW(check());
    } else {
      EXPECT_THROW(check(), FatalError);
      EXPECT_NE(cm_print().find("relative concentration in the dead space"), std::string::npos);
    }
  }
}

TEST_F(CmStateCheckTest, AValueBeyondTheOutputsStopsTheRunNamingWhereItStands) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const struct {
    bool dead_space;
    int element, cell, contaminant;
    double value;
    const char* heading;  // after the time
    const char* message;
  } cases[] = {
      // 3.5e38 is just beyond the largest 4-byte real, 3.4028235e38.
      {false, 1, LL, 2, 3.5e38, ", iel =    1, cell =    6",
       "Contaminant 2, relative concentration in the channel water = 3.5e+38: beyond "
       "3.402823e+38, the largest 4-byte real"},
      // -1e-8 against a largest value of 0.5: below -5e-10.
      {false, 1, LL - 1, 1, -1e-8, ", iel =    1, cell =    5",
       "Contaminant 1, relative concentration in the stream-bed surface layer = -1e-08: "
       "below -1e-09 times its largest in the catchment: a concentration cannot be negative\n"
       "        The largest relative concentration of contaminant 1 in the catchment is 0.5"},
      {false, 1, LL - 2, 1, -inf, ", iel =    1, cell =    4",
       "Contaminant 1, relative concentration in the stream-bed deep layer = -inf: not a "
       "finite number"},
      {false, 3, 2, 1, nan, ", iel =    3, cell =    2",
       "Contaminant 1, relative concentration in the dynamic region = nan: not a finite "
       "number"},
      {true, 2, 1, 2, 1e39, ", iel =    2, cell =    1",
       "Contaminant 2, relative concentration in the dead space = 1e+39: beyond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ContaminantState& cm = model.contaminant;
    double& value = (c.dead_space ? cm.CM_REL_CONC_DEAD_SPACE
                                  : cm.CM_REL_CONC_DYNAMIC)(c.cell, c.element, c.contaminant);
    value = c.value;
    EXPECT_THROW(check(), FatalError);
    value = 0.5;
    const std::string print = cm_print();
    EXPECT_NE(print.find(std::string(" !!!FATAL ERROR 1096 at time =       36.50 hours") +
                         c.heading + "\n        " + c.message),
              std::string::npos)
        << print;
  }
}

// The contaminant state of a hot-start record is held as the run's own check holds the
// state it leaves, and the concentrations to their physical bound: a value that is not
// finite, a relative concentration above 1e24 or below -1e-9 times the largest of its
// contaminant in the record (the rounding of the steps: a value far below that largest
// is rounding, one near it a fault, whatever the reference chosen), a bed area below
// -1e-9 (units of 2500 m2) or above 1.3e9 m2, a bed layer's sorption below 0. The first
// value that fails is named with the item, the element (a link for its bank and bed
// values), the cell and the value.
// The mesh of the fixture, its links with their beds at cell 4; two contaminants, three
// size groups. Contaminant 1 stands at 0.5 everywhere, contaminant 2 at 0 but for
// `peak` in the first cell of column 2.
TEST_F(CmStateCheckTest, RestoredConcentrationsAndBedAreasAreHeldAsTheStepsLeaveThem) {
  model.subsurface.LL = LL;
  model.subsurface.LINK_BED_CELL.resize(1, 2, 4);
  const auto record = [&](double peak) {
    SavedState s = CM_SAVED_LAYOUT(model, 2, 3);
    s.counts = {2, 3};
    s.given = true;
    for (SavedItem& item : s.items) {
      const bool concentration = item.label.starts_with("CM_REL_CONC") ||
                                 item.label == "CM_WELL_REL_CONC=" ||
                                 item.label == "CM_BANK_EXCHANGE_CONC=";
      if (!concentration) continue;
      // Contaminant 1's values come first, then contaminant 2's, as many.
      const std::size_t half = item.values.size() / 2;
      for (std::size_t i = 0; i < half; ++i) item.values[i] = 0.5;
      if (item.label == "CM_REL_CONC_DYNAMIC=") item.values[half] = peak;
    }
    return s;
  };
  const auto at = [](SavedState& s, const std::string& label) -> std::vector<double>& {
    for (SavedItem& item : s.items) {
      if (item.label == label) return item.values;
    }
    throw std::logic_error(label);
  };
  // Per contaminant, the dynamic item holds column 2's cells 1 to 6, column 3's 2 to 6,
  // then link 1's deep layer, surface layer and water; the dead space the columns' cells;
  // the wells columns 2 and 3; the bank exchange link 1's sides 1 and 2.
  const double nan = std::nan("");
  struct Case {
    const char* label;
    std::size_t index;
    double value, peak;
    int element, cell;  // element 0: accepted
    std::string what;
  } cases[] = {
      {"CM_REL_CONC_DYNAMIC=", 13, -0.5, 1.0, 1, LL,
       "relative concentration of contaminant 1 in the channel water = -0.5 is below -1e-09 "
       "times the largest of the contaminant in the record, 0.5: a concentration cannot be "
       "negative"},
      {"CM_REL_CONC_DYNAMIC=", 11, 1e30, 1.0, 1, LL - 2,
       "relative concentration of contaminant 1 in the stream-bed deep layer = 1e+30 is above "
       "1e+24, the highest a relative concentration can be"},
      {"CM_REL_CONC_DYNAMIC=", 0, nan, 1.0, 2, 1,
       "relative concentration of contaminant 1 in the dynamic region = nan is not a number"},
      {"CM_REL_CONC_DEAD_SPACE=", 5, -1e-3, 1.0, 2, LL,
       "relative concentration of contaminant 1 in the dead space = -0.001 is below"},
      {"CM_WELL_REL_CONC=", 1, -2.0, 1.0, 3, 0,
       "relative concentration of contaminant 1 in the water its well takes = -2 is below -1e-09 "
       "times the largest of the contaminant in the record, 2"},
      // The bank exchange's net ratio: a bank whose cells of side 2 give the link 3 units
      // of water at 0 and take 2 at the link's 1 passes 1 unit of water and -2 of
      // contaminant, a ratio of -2 that a step leaves; only a value that is no number fails.
      {"CM_BANK_EXCHANGE_CONC=", 3, -2.0, 1.0, 0, 0, ""},
      {"CM_BANK_EXCHANGE_CONC=", 3, 1e30, 1.0, 0, 0, ""},
      {"CM_BANK_EXCHANGE_CONC=", 3, nan, 1.0, 1, 0,
       "ratio of the contaminant 2 to the water exchanged with its bank of side 2 = nan is not a "
       "number"},
      // Contaminant 2 peaks at 1e10: -1 is a rounding of its steps, -100 is not.
      {"CM_REL_CONC_DYNAMIC=", 20, -1.0, 1e10, 0, 0, ""},
      {"CM_REL_CONC_DYNAMIC=", 20, -100.0, 1e10, 3, 2,
       "relative concentration of contaminant 2 in the dynamic region = -100 is below"},
      // Nowhere above 0, contaminant 2 allows no value below it.
      {"CM_REL_CONC_DYNAMIC=", 20, -1e-300, 0.0, 3, 2,
       "relative concentration of contaminant 2 in the dynamic region = -1e-300 is below -1e-09 "
       "times the largest of the contaminant in the record, 1e-300"},
      {"CM_REL_CONC_DYNAMIC=", 14, 1e24, 1.0, 0, 0, ""},
      {"CM_LINK_BED_AREA=", 0, -1e-12, 1.0, 0, 0, ""},
      {"CM_LINK_BED_AREA=", 0, -1e-6, 1.0, 1, 0,
       "bed area = -1e-06 (in units of 2500 m2: -0.0025 m2) is negative"},
      {"CM_LINK_BED_AREA=", 0, 1e6, 1.0, 1, 0,
       "bed area = 1000000 (in units of 2500 m2: 2.5e+09 m2) is above 1.3e+09 m2, the largest "
       "cross-sectional area of a channel bed"},
      // What a bed layer sorbs, per contaminant and link: 0 or more, a number.
      {"CM_LINK_SURFACE_SORBED=", 1, 0.0, 1.0, 0, 0, ""},
      {"CM_LINK_SURFACE_SORBED=", 1, -1e-3, 1.0, 1, 0,
       "sorption coefficient of contaminant 2 in the stream-bed surface layer = -0.001 is negative"},
      {"CM_LINK_DEEP_SORBED=", 0, nan, 1.0, 1, 0,
       "sorption coefficient of contaminant 1 in the stream-bed deep layer = nan is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.value));
    SavedState s = record(c.peak);
    at(s, c.label).at(c.index) = c.value;
    const SavedStateFault fault = CM_CHECK_SAVED_STATE(model, s);
    if (c.element == 0) {
      EXPECT_EQ(fault.label, "") << fault.what;
      continue;
    }
    EXPECT_EQ(fault.label, c.label);
    EXPECT_EQ(fault.element, c.element);
    EXPECT_EQ(fault.cell, c.cell);
    EXPECT_TRUE(fault.what.starts_with(c.what)) << fault.what;
  }
  // A record without contaminant state has nothing to check.
  SavedState none = record(1.0);
  at(none, "CM_LINK_BED_AREA=").at(0) = -1.0;
  none.given = false;
  EXPECT_EQ(CM_CHECK_SAVED_STATE(model, none).label, "");
}

}  // namespace
}  // namespace quendal
