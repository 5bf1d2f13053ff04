// The built program, run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "example_copy.h"

#include "test_support.h"

namespace quendal {
namespace {

using testing::quendal_binary;
using testing::read_file;
using testing::run_command;
using testing::TempDir;

TEST(Program, CommandLineStopsAreNonZero) {
  TempDir dir;
  dir.write("notes.txt", "x\n");
  auto r = run_command(quendal_binary() + " -x", dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find(" Unrecognised command line argument -x Recognise only -a, -c and -f\n"
                          " Usage: quendal -f rundata_<name>.txt  or  quendal -c <catchment>\n"),
            std::string::npos)
      << r.output;
  r = run_command(quendal_binary() + " -f notes.txt", dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("RUNDATA FILENAME MUST HAVE FORM \"rundata_name.txt\""), std::string::npos);
  r = run_command(quendal_binary() + " -f missing/rundata_a.txt", dir.path());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("Cannot find rundata file missing/rundata_a.txt"), std::string::npos);
}

TEST(Program, MissingFrameFileIsAnAbnormalEnd) {
  TempDir dir;
  dir.write("run/rundata_bad.txt", "Title\nFrame\nframe.txt\nVSS\n0\nOC\n0\nET\n0\n");
  auto r = run_command(quendal_binary() + " -f run/rundata_bad.txt", dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("ERROR OPENING FILE run/frame.txt\n"
                          " Frame: No such file or directory\nABNORMAL END"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(testing::file_exists(dir.file("run/frame.txt")));
}

// A slip in the run-data file that names an input (the met file) for an output (the
// dated discharge) stops the program before it has written anything: every file of the
// catchment is as it was, and no output or log is made.
TEST(Program, AnOutputNamedAsAnInputStopsBeforeAnyFileIsWritten) {
  TempDir dir;
  std::filesystem::copy(testing::source_dir() + "/examples/example", dir.file("example"),
                        std::filesystem::copy_options::recursive);
  const std::string rd = dir.file("example/rundata_example.txt");
  std::string text = read_file(rd);
  text.replace(text.find("output_example_dated_discharge.txt"), 34, "example_met.txt");
  dir.write("example/rundata_example.txt", text);
  const auto before = testing::tree_of(dir.path());
  auto r = run_command(quendal_binary() + " -f rundata_example.txt", dir.file("example"));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find(" unit 19 (read) Met data file (unit 19): example_met.txt\n"
                          " unit 44 (written) Dated outlet discharge (unit 44): example_met.txt\n"
                          "ABNORMAL END"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(testing::tree_of(dir.path()) == before);
}

// The output files of a run folder: name and contents.
std::map<std::string, std::string> outputs_in(const std::string& root) {
  std::map<std::string, std::string> outputs;
  for (const auto& [name, text] : testing::tree_of(root)) {
    if (name.starts_with("output_")) outputs[name] = text;
  }
  return outputs;
}

// A run started with its standard input, output and error closed (as some launchers
// leave them) writes its outputs as a run with a console does, and no console line
// into any of them; a run that then stops before its outputs are emptied leaves the
// last run's outputs as they were.
TEST(Program, ClosedStandardDescriptorsNeverTakeAnOutput) {
  auto prepare = [](testing::ExampleCopy& copy) {
    copy.replace("example_frame.txt", "1990 1 11 0 0", "1990 1 3 0 0");  // two days
  };
  const std::string q = quendal_binary();
  testing::ExampleCopy with_console;
  prepare(with_console);
  const auto console = run_command(q + " -f rundata_example.txt", with_console.root);
  ASSERT_EQ(console.status, 0);
  ASSERT_NE(console.output.find("Length of Simulation"), std::string::npos);
  ASSERT_NE(console.output.find("Simulation Timestep"), std::string::npos);

  testing::ExampleCopy closed;
  prepare(closed);
  const std::string closed_run =
      "(" + q + " -f rundata_example.txt <&- >&- 2>&-); echo $? > status.txt";
  ASSERT_EQ(run_command(closed_run, closed.root).status, 0);
  EXPECT_EQ(closed.output("status.txt"), "0\n");
  const auto outputs = outputs_in(closed.root);
  const auto expected = outputs_in(with_console.root);
  ASSERT_EQ(outputs.size(), expected.size());
  for (const auto& [name, text] : outputs) {
    SCOPED_TRACE(name);
    // Lines the console alone shows (the print file has the banner and the completion).
    for (const char* console_line : {"Length of Simulation", "Simulation Timestep"}) {
      EXPECT_EQ(text.find(console_line), std::string::npos) << console_line;
    }
    // The visualisation file records the folder it was written in.
    if (!name.ends_with(".h5")) {
      EXPECT_TRUE(text == expected.at(name));
    }
  }

  // The snow data file misspelt: the run stops before it empties an output.
  closed.replace("rundata_example.txt", "example_snow.txt", "example_snwo.txt");
  ASSERT_EQ(run_command(closed_run, closed.root).status, 0);
  EXPECT_EQ(closed.output("status.txt"), "2\n");
  EXPECT_TRUE(outputs_in(closed.root) == outputs);
}

// The example under limits on the process's memory from too small to run the program
// at all up to enough: every run that starts either ends normally or stops with a
// numbered fatal report, and one too small says that memory ran out, on the console
// and in the print file, with status 1. (The sanitizers keep their own shadow memory
// and cannot run under such a limit.)
TEST(Program, TooLittleMemoryIsSaidAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a limit on the address space does not hold under the address sanitizer";
#else
  testing::ExampleCopy copy;
  copy.replace("example_frame.txt", "1990 1 11 0 0", "1990 1 3 0 0");
  const std::string q = quendal_binary();
  int said_out_of_memory = 0;
  bool ran = false;
  for (int limit_kb = 16000; limit_kb <= 200000 && !ran; limit_kb += 500) {
    SCOPED_TRACE(limit_kb);
    const auto r = run_command("(ulimit -v " + std::to_string(limit_kb) + " && " + q +
                                   " -f rundata_example.txt)",
                               copy.root);
    if (r.status == 127) continue;  // the loader could not map the program's libraries
    // A shared library's own start-up code that finds no memory aborts before the
    // program begins (GnuTLS, loaded with the HDF5 library, does): nothing of ours ran.
    if (r.status != 0 && r.status != 1 && r.output.find("QUENDAL") == std::string::npos &&
        r.output.find("1092") == std::string::npos) {
      continue;
    }
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.output;
    EXPECT_EQ(r.output.find("internal error"), std::string::npos) << r.output;
    ran = r.status == 0;
    if (ran) break;
    if (r.output.find("FATAL ERROR 1092") == std::string::npos) continue;
    ++said_out_of_memory;
    EXPECT_NE(r.output.find("MEMORY RAN OUT"), std::string::npos) << r.output;
    const std::string print = copy.print();
    // The print file holds the report once the run has it open.
    if (r.output.find("before the run could start") == std::string::npos) {
      EXPECT_NE(print.find(" !!!FATAL ERROR 1092 at time =        0.00 hours\n"
                           "        MEMORY RAN OUT"),
                std::string::npos)
          << print;
    }
  }
  EXPECT_TRUE(ran);
  EXPECT_GT(said_out_of_memory, 3);
#endif
}

TEST(Program, ExampleCatchmentRunsToANormalEnd) {
  TempDir dir;
  std::filesystem::copy(testing::source_dir() + "/examples/example", dir.file("example"),
                        std::filesystem::copy_options::recursive);
  auto r = run_command(quendal_binary() + " -f rundata_example.txt", dir.file("example"));
  EXPECT_EQ(r.status, 0) << r.output;
  std::string log = read_file(dir.file("example/output_example_log.txt"));
  EXPECT_NE(log.find("OPENING FILE UNIT  10 TO FILE example_frame.txt"), std::string::npos) << log;
  // The print file ends with the budget's residual and the column solver's counts.
  const std::string print = read_file(dir.file("example/output_example_print.txt"));
  const std::size_t residual = print.rfind("         Residual = ");
  ASSERT_NE(residual, std::string::npos);
  const std::string tail = print.substr(print.find('\n', residual) + 1);
  EXPECT_TRUE(tail.starts_with("  VSS Picard rows = ")) << tail;
  EXPECT_NE(tail.find("\nVSS limited steps = "), std::string::npos) << tail;
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 2) << tail;
}

}  // namespace
}  // namespace quendal
