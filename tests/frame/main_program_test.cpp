/*
 * Checks how run_guarded turns the outcome of a run body into an exit status and reports. A fatal
 * error report gives EXIT_FATAL_ERROR. An unreadable formatted value gives EXIT_INPUT_ERROR, and
 * the print file names the file, the record and the text. A std::bad_alloc becomes fatal report
 * 1092, naming the innermost sizing step. An ImmediateStop gives EXIT_IMMEDIATE_STOP, and a plain
 * return gives EXIT_NORMAL.
 */
#include "frame/main_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "model_fixture.h"
#include "services/error_reporting.h"
#include "services/record_reader.h"
#include "services/stops.h"

namespace quendal {
namespace {

using testing::read_file;

// The fixture supplies model, dir, print_path, console_path and console_file, which every test
// below reads or writes through.
struct MainProgramTest : testing::ModelWithFiles {};

TEST_F(MainProgramTest, FatalReportEndsWithStatusOneAndKeepsWhatWasWritten) {
  int status = run_guarded(model, [&] {
    model.io.units.print().write_record("written before the failure");
    model.frame.UZNOW = 12.25;
    REPORT_ERROR(model.io, SEVERITY_FATAL, 1, PRINT_UNIT, 0, 0, "something fatal");
    return 0;
  });
  EXPECT_EQ(status, EXIT_FATAL_ERROR);
  std::string print = read_file(print_path);
  // The record written before the report must survive unchanged ahead of the report, and the
  // heading carries the time set in UZNOW.
  EXPECT_EQ(print, "written before the failure\n\n\n\n\n"
                   " !!!FATAL ERROR 0001 at time =       12.25 hours\n"
                   "        something fatal\n");
  std::string console = read_file(console_path);
  EXPECT_NE(console.find(" ### Error asummary and Advice ###"), std::string::npos);
  EXPECT_NE(console.find("Program terminating due to fatal error"), std::string::npos);
}

TEST_F(MainProgramTest, UnreadableValueEndsWithStatusThreeNamingWhere) {
  // The second record "  12x.5" cannot be read with F7.2 because of the x, so the failure comes on
  // record 2 of this file.
  std::string data = dir.write("frame.txt", "title\n  12x.5\n");
  ASSERT_TRUE(model.io.units.open(10, data, UnitDirection::Input));
  int status = run_guarded(model, [&] {
    std::string title;
    model.io.units.input(10).read_record(title);
    double x = 0;
    read_formatted(model.io.units.input(10), "(F7.2)", x);
    return 0;
  });
  EXPECT_EQ(status, EXIT_INPUT_ERROR);
  std::string print = read_file(print_path);
  EXPECT_NE(print.find(data), std::string::npos) << print;
  EXPECT_NE(print.find("record 2"), std::string::npos) << print;
  EXPECT_NE(print.find("12x.5"), std::string::npos) << print;
}

// Memory that runs out is a numbered fatal report saying so, with what was being sized
// when a step says it (the nearest step's name when steps nest), on the print file and
// the console, and status 1, not the internal error's 4.
TEST_F(MainProgramTest, MemoryThatRunsOutIsFatalReport1092NamingWhatWasSized) {
  struct Case {
    const char* what;
    std::function<void()> body;
    std::string message;
  };
  const Case cases[] = {
      {"a sized step",
       [] { sizing("the test cells (3 elements x 4 cells)", [] { throw std::bad_alloc(); }); },
       "        MEMORY RAN OUT while sizing the test cells (3 elements x 4 cells)\n"},
      {"steps within steps",
       [] {
         sizing("the outer state", [] {
           // Only the inner step's name is expected in the message, not the outer one.
           sizing("the inner arrays (7 elements)", [] { throw std::bad_alloc(); });
         });
       },
       "        MEMORY RAN OUT while sizing the inner arrays (7 elements)\n"},
      {"an allocation outside any sized step", [] { throw std::bad_alloc(); },
       "        MEMORY RAN OUT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh Model on its own print file, so one case's report cannot show up in
    // another's print.
    Model fresh{console_file};
    const std::string fresh_print = dir.file(std::string(c.what) + ".txt");
    ASSERT_TRUE(fresh.io.units.open(PRINT_UNIT, fresh_print, UnitDirection::Output));
    fresh.frame.UZNOW = 3.5;
    std::fflush(console_file);
    // The console file is shared by all cases. Flushing and taking the offset here lets the substr
    // below see only this case's console text.
    const long from = std::ftell(console_file);
    const int status = run_guarded(fresh, [&] {
      c.body();
      return 0;
    });
    EXPECT_EQ(status, EXIT_FATAL_ERROR);
    // UZNOW 3.5 is expected printed as 3.50 in a field padded with leading spaces.
    const std::string heading = " !!!FATAL ERROR 1092 at time =        3.50 hours\n";
    const std::string print = read_file(fresh_print);
    EXPECT_NE(print.find(heading + c.message + "        The system gave the run no more memory"),
              std::string::npos)
        << print;
    const std::string console = read_file(console_path).substr(static_cast<std::size_t>(from));
    EXPECT_NE(console.find(heading + c.message), std::string::npos) << console;
    EXPECT_NE(console.find("Program terminating due to fatal error"), std::string::npos);
  }
  // A step that sizes nothing that fails passes its result and other stops through.
  EXPECT_EQ(sizing("nothing", [] { return 42; }), 42);
  // sizing passes a stop other than std::bad_alloc through unchanged, rather than turning it into
  // a memory report.
  EXPECT_THROW(sizing("nothing", []() -> int { throw ImmediateStop("x"); }), ImmediateStop);
}

TEST_F(MainProgramTest, ImmediateStopIsStatusTwo) {
  EXPECT_EQ(run_guarded(model, []() -> int { throw ImmediateStop("ABNORMAL END"); }),
            EXIT_IMMEDIATE_STOP);
  EXPECT_EQ(run_guarded(model, [] { return 0; }), EXIT_NORMAL);
}

}  // namespace
}  // namespace quendal
