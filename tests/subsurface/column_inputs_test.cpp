// What a subsurface failure report says after it about the column: for a column that a
// well, a lateral flow or a base flow series feeds, the series' file, the records in force
// over the step and the value the step took.
#include "subsurface/column_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quendal {
namespace {

// Two elements of one layer each; element 2 has a well on series column 2, a lateral flow
// boundary of category 1 (two layers listed) and a base flow boundary of category 1.
SubsurfaceState two_columns() {
  SubsurfaceState v;
  v.NLYR.resize(2, 1);
  v.NTSOIL.resize(2, NLYREE, 1);
  v.LAYER_BOTTOM_LEVEL.resize(2, NLYREE + 1, 90.0);
  for (int e = 1; e <= 2; ++e) v.LAYER_BOTTOM_LEVEL(e, 2) = 100.0;
  v.WELL_NUMBER.resize(2, 0);
  v.WELL_SERIES_COLUMN.resize(2, 1);
  v.LATERAL_BOUNDARY_TYPE.resize(2, 0);
  v.LATERAL_BOUNDARY_CATEGORY.resize(2, 1);
  v.BASE_BOUNDARY_TYPE.resize(2, 0);
  v.BASE_BOUNDARY_CATEGORY.resize(2, 1);
  v.WELL_NUMBER(2) = 1;
  v.WELL_SERIES_COLUMN(2) = 2;
  v.WELL_RATE.resize(2, 0.0);
  v.WELL_RATE(2) = 9.002;
  v.LATERAL_BOUNDARY_TYPE(2) = VSS_LATERAL_FLOW;
  v.LFB.count.resize(VSS_CATEGORY_ROOM, 0);
  v.LFB.count(1) = 2;
  v.LFB_VALUE.resize(VSS_CATEGORY_LAYER_ROOM, 1, 0.0);
  v.LFB_VALUE(1, 1) = 999999.9;
  v.LFB_VALUE(2, 1) = 4e-5;
  v.BASE_BOUNDARY_TYPE(2) = VSS_BASE_FLOW;
  v.BFB_VALUE.resize(1, -1e-8);
  v.WLD.file = "wld.txt";
  v.LFB_SERIES.file = "lfb.txt";
  v.BFB.file = "bfb.txt";
  return v;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ColumnInputs, SeriesThatFeedAColumnAreNamedWithTheirRecordsInForce) {
  SubsurfaceState v = two_columns();
  // Before any record was read (a failure at set-up), no series is named.
  EXPECT_EQ(column_input_lines(v, 2, 0).size(), 1u);

  v.WLD.record = v.WLD.first_record_in_force = 4;
  v.LFB_SERIES.record = 8;
  v.LFB_SERIES.first_record_in_force = 7;  // the step took in the record before too
  v.BFB.record = v.BFB.first_record_in_force = 2;
  const std::vector<std::string> lines = column_input_lines(v, 2, 0);
  EXPECT_TRUE(has(lines, "the well of element 2 takes its rate from the well abstraction series "
                         "(WLD), column 2: file wld.txt, record 4 in force over the step, its "
                         "mean rate 9.002 m3/s"));
  EXPECT_TRUE(has(lines, "element 2 is fed by the lateral flow boundary (LFB) of category 1: "
                         "file lfb.txt, records 7 to 8 in force over the step, its mean flow "
                         "999999.9, 4e-05 m3/s"));
  EXPECT_TRUE(has(lines, "element 2 is fed by the column base flow boundary (BFB) of category 1: "
                         "file bfb.txt, record 2 in force over the step, its mean flow -1e-08 m/s"));
  EXPECT_EQ(lines.size(), 4u);
  // A column that none of them feeds: its layers alone.
  EXPECT_EQ(column_input_lines(v, 1, 0).size(), 1u);
}

}  // namespace
}  // namespace quendal
