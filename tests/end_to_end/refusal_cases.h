// Damaged copies of the examples run through the built program, each to be refused with
// the stated exit status and a message (or lines after its numbered report) that shows
// the file, the record, the columns and the value as written.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_copy.h"

namespace quendal::testing {

struct Edit {
  const char* file;
  std::string from, to;
};

struct ImpossibleCase {
  const char* what;
  const char* example;
  std::vector<Edit> edits;
  int status;
  int number;                        // the report's number; 0 for an input error (status 3)
  std::vector<std::string> pieces;   // each in the message and the lines after it
};

// Runs the case and checks its refusal: the status, the report's number, every piece
// where the refusal stands (the console and the print file for an input error, the
// print files and the console before the summary for a numbered report), and that the
// run did not complete.
inline void expect_refused(const ImpossibleCase& c) {
  SCOPED_TRACE(c.what);
  ExampleCopy ex(c.example);
  for (const Edit& e : c.edits) ex.replace(e.file, e.from, e.to);
  auto r = ex.run();
  EXPECT_EQ(r.status, c.status) << r.output;
  // Sediment and contaminant reports stand on their own print files.
  const std::string run = "output_" + std::string(c.example);
  const std::string print =
      ex.print() + ex.output(run + "_sediment_print.txt") + ex.output(run + "_cm_print.txt");
  // An input error stands on the console and the print file, a numbered report and
  // the lines after it on the print file.
  const std::string& where = c.status == 3 ? r.output : print;
  if (c.status == 3) {
    EXPECT_NE(r.output.find("Input error: "), std::string::npos) << r.output;
  }
  if (c.number != 0) {
    // The heading shows at least four digits: error 16 as 0016.
    std::string number = std::to_string(c.number);
    number.insert(0, number.size() < 4 ? 4 - number.size() : 0, '0');
    EXPECT_NE(print.find(" " + number + " at time ="), std::string::npos) << print;
  }
  // A numbered report stands on the console too, before the summary: whoever watches
  // it sees why the run stopped.
  const std::size_t summary = r.output.find(" ### Error asummary and Advice ###");
  EXPECT_EQ(summary == std::string::npos, c.status != 1) << r.output;
  for (const std::string& piece : c.pieces) {
    EXPECT_NE(where.find(piece), std::string::npos) << piece << "\n" << where;
    if (c.status == 3) {
      EXPECT_NE(print.find(piece), std::string::npos) << piece;
    } else {
      EXPECT_LT(r.output.find(piece), summary) << piece << "\n" << r.output;
    }
  }
  EXPECT_EQ(r.output.find("Normal completion"), std::string::npos);
}

}  // namespace quendal::testing
