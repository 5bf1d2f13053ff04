// Damaged copies of the examples, each refused where its input is read or set up. Codes
// that index a table of the run (a met site, a rain station, a vegetation type, a
// contaminant, a boundary type, a category count), given one beyond what the run has:
// refused naming the file, the record, the code and what it may be, before anything
// reads the table at it (the test build checks every array index: a code that reached a
// table would abort the run instead). And refusals that came late or named no input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "refusal_cases.h"

namespace quendal {
namespace {

using testing::ImpossibleCase;

// A class of the banks example's bank data file (all copy from their neighbours) given
// by `data` instead.
testing::Edit bank_class(const std::string& title, const std::string& data) {
  return {"banks_bkd.txt", title + "\n      1      0\n", title + "\n" + data};
}
const std::string MET_SITE = "Met site: copied from the neighbouring grid square";
const std::string RAIN_STATION = "Rain station: copied from the neighbouring grid square";
const std::string VEGETATION = "Vegetation type: copied from the neighbouring grid square";

// Input type 4: a value for each of the 28 bank elements (15 to 42), five pairs a line;
// bank element `odd_one` gets `odd_value`, the others 1.
std::string value_per_bank(int odd_one, int odd_value) {
  std::string text = "      4      0\n";
  for (int e = 15; e <= 42; ++e) {
    char pair[32];
    std::snprintf(pair, sizeof pair, "%7d%7d", e, e == odd_one ? odd_value : 1);
    text += pair;
    if ((e - 14) % 5 == 0 || e == 42) text += "\n";
  }
  return text;
}

std::vector<ImpossibleCase> bad_codes() {
  return {
      // The bank data's codes, in the banks valley, which has one met site, one rain
      // station and two vegetation types.
      {"bank met site 5 of 1",
       "banks",
       {bank_class(MET_SITE, "      2      0\n      5\n")},
       3,
       0,
       {"BKD data class 2: met site code 5 of every bank element is outside 1 to 1, the met "
        "sites the frame data file counts (NMETS)",
        "banks_bkd.txt, record 8, columns 1-7: \"5\""}},
      {"bank met site 0",
       "banks",
       {bank_class(MET_SITE, "      2      0\n      0\n")},
       3,
       0,
       {"met site code 0 of every bank element is outside 1 to 1", "banks_bkd.txt, record 8"}},
      {"bank rain station 7 of 1",
       "banks",
       {bank_class(RAIN_STATION, "      2      0\n      7\n")},
       3,
       0,
       {"BKD data class 3: rain station code 7 of every bank element is outside 1 to 1",
        "banks_bkd.txt, record 10, columns 1-7: \"7\""}},
      {"bank vegetation type 9 of 2, one bank element's",
       "banks",
       {bank_class(VEGETATION, value_per_bank(20, 9))},
       3,
       0,
       {"BKD data class 4: vegetation type code 9 of bank element 20 is outside 1 to 2, the "
        "vegetation types the frame data file counts (NVT)",
        "banks_bkd.txt, record 13, columns 8-14: \"9\""}},
      {"contaminant number 11 of 3 in :CM53",
       "contaminant",
       {{"contaminant_cmd.txt", "\n1 1.0e-6 1.0e-6 1.0e-7\n", "\n11 1.0e-6 1.0e-6 1.0e-7\n"}},
       1,
       3007,
       {"Index    11 (given as part of data item CM53) is not a valid contaminant number",
        "Row 1 of CM53 gives 11.0; valid: 1 to 3; read from file contaminant_cmd.txt, record "
        "85, columns 1-2: \"11\""}},
      // The column solver's own codes for a face towards a channel link are 9 and 10: a
      // lateral boundary of type 9 acted as one, reading the water level of element 0.
      {"lateral boundary type 9",
       "example",
       {{"example_vss.txt", "      9 000000000040", "      9 000000000090"}},
       1,
       1077,
       {"Lateral boundary type      9 of grid square",
        "is not 0 (none), 3 (flow, LFB), 4 (head, LHB) or 5 (head gradient, LGB)",
        "the value was read from file example_vss.txt, record 36, columns 19-19: \"9\""}},
      {"roughness category count of -2",
       "upland",
       {{"upland_oc.txt", "       0      2      3       F", "       0     -2      3       F"}},
       1,
       1047,
       {"Number of roughness categories NCATR =  -2  lies outside range 0:NOCTAB = 0 :  20",
        "NCATR was read from file upland_oc.txt, record 2, columns 14-15: \"-2\""}},
  };
}

// Refusals that named no input, or came only later as another number (1033 for every
// link, 3010 a day into the run, 1034 at the first step, an internal error): each now
// stops where the input is read or set up, naming the file, the record and the value.
std::vector<ImpossibleCase> unnamed_before() {
  return {
      // Bank ground 999.9 m above bank-full: the link's bed lies far below the bank's
      // layers, 10 m deep, and the link is left none (it was fourteen 1033 and 1040).
      {"bank ground leaving the links no layer",
       "banks",
       {{"banks_bkd.txt", "      2      0\n    0.0\n", "      2      0\n  999.9\n"}},
       1,
       1089,
       {"BKD data class 1: link 1 is left no layer: the layers of its bank element 29 end at "
        "1103.4 m (10 m below the bank's ground at 1113.4 m)",
        "the ground level of bank element 29 (1113.4 m) was set by file banks_bkd.txt, record 5, "
        "columns 1-7: \"999.9\"",
        "the depths of the layers of bank element 29 were read from file banks_vss.txt, record "
        "23"}},
      // Bank ground 50 m below bank-full, below its link's bed: it ran a day and stopped
      // with 3010 when the contaminants looked for the bank cell at the bed.
      {"bank ground below its link's bed",
       "contaminant",
       {{"contaminant_bkd.txt", "      2      0\n    0.0\n", "      2      0\n  -50.0\n"}},
       1,
       1089,
       {"BKD data class 1: no cell of bank element 15 lies at the level of the bed of link 1: "
        "the bank's cells end at its ground, 63.5 m, below the link's bed at 112.75 m",
        "was set by file contaminant_bkd.txt, record 5, columns 1-7: \"-50.0\""}},
      {"initial heads asked for, no heads file named",
       "example",
       {{"example_vss.txt", "\n3 3 0 1\n", "\n3 3 0 3\n"}},
       1,
       1085,
       {"The initial conditions file (vsi, unit 29) is in use (initial condition mode 3 of :VS03) "
        "but not named in the run-data file",
        "the mode was read from file example_vss.txt, record 6, columns 7-7: \"3\""}},
      // A data file read at set-up whose unit is left unused stopped the program with an
      // internal error (a read of a unit that is not open).
      {"ET data file not named",
       "example",
       {{"rundata_example.txt", "\nexample_et.txt\n", "\n0\n"}},
       1,
       1069,
       {"The ET data file (unit 13) is read by every run but not named in the run-data file"}},
      {"bank data file not named, banks on",
       "banks",
       {{"rundata_banks.txt", "\nbanks_bkd.txt\n", "\n0\n"}},
       1,
       1069,
       {"The bank data file (unit 16) is in use (banks are switched on in the frame data file) "
        "but not named in the run-data file"}},
      {"stream-bed surface layer of no depth",
       "contaminant",
       {{"contaminant_cmd.txt", "surface layer (m)\n0.1\n", "surface layer (m)\n0\n"}},
       1,
       3010,
       {"Stream bed of link     1 side 1: the surface layer depth (CM15) must be positive",
        "the surface layer depth was read from file contaminant_cmd.txt, record 14, columns 1-1: "
        "\"0\""}},
      // A depth below ground was not held to anything: 1034 at the first step, no record.
      {"lateral head depth of 1e39",
       "example",
       {{"example_lhb.txt", "1990 1 12 0 0  1.0", "1990 1 12 0 0  1e39"}},
       3,
       0,
       {"lateral head depth of column 1 = 1e+39 m is outside the physical range of depth of a "
        "head below the ground: -10000 to 13000 m",
        "example_lhb.txt, record 3, columns 16-19: \"1e39\""}},
      {"initial head of -1e39",
       "upland",
       {{"upland_vsi.txt", "     3.913     2.903     2.070", "     3.913     -1e39     2.070"}},
       3,
       0,
       {"initial pressure head of element 34, cell 8 = -1e+39 m is outside the physical range "
        "of pressure head of a soil cell: -1000000 to 15000 m",
        "upland_vsi.txt, record 81, columns 66-70: \"-1e39\""}},
      // The set-up's reports of the aquifer connections named an entry's number only.
      {"aquifer connection entries that contradict each other",
       "upland",
       {{"upland_vss.txt", "\n 20 2  21 2\n", "\n 20 2  21 0\n"}},
       1,
       1040,
       {"(see IAQCON entry 11)",
        "IAQCON entry 11 was read from file upland_vss.txt, record 67, columns 2-11: \"20 2 21 4\"",
        "entry 10, which it contradicts, from file upland_vss.txt, record 66",
        "the first of them: the value was read from file upland_vss.txt, record 67"}},
      {"aquifer connections that split a cell between two of a neighbour",
       "upland",
       {{"upland_vss.txt", "\n 20 2  21 2\n", "\n 20 0  21 2\n"}},
       1,
       1080,
       {"Element    16, layer  2, cell 11, face 2",
        "the depths of the layers of element 20 were read from file upland_vss.txt, record 43",
        "IAQCON entry 10 pairs layers of elements 20 and 21, read from file upland_vss.txt, "
        "record 66, columns 2-11: \"20 0 21 2\""}},
      // Held only to not negative: 1e39 ran on to a 1096 at the first step.
      {"initial suspended concentration of 1e39",
       "upland",
       {{"upland_syd.txt", "(m3/m3)\n0.0 0.0 0.0\n", "(m3/m3)\n1e39 0.0 0.0\n"}},
       3,
       0,
       {"initial suspended concentration FDEL (m3/m3) = 1e+39 is outside the physical range of "
        "fraction: 0 to 1",
        "upland_syd.txt, record 77, columns 1-4: \"1e39\""}},
      // The count of elements with their own layers against the grid's squares without a
      // profile: the message gave the count it expected and nothing else.
      {"a grid square left without a layer profile",
       "upland",
       {{"upland_vss.txt", "\n      8 021120\n", "\n      8 021020\n"}},
       1,
       1032,
       {"NELEM should be    1",
        "NELEM = 0 was read from file upland_vss.txt, record 36, columns 3-3: \"0\"",
        "grid square 34 has no profile (0) in :VS08c, read from file upland_vss.txt, record 46, "
        "columns 12-12: \"0\""}},
      // Erodibilities were held only to not negative: 1e39 ran on to a 1096.
      {"bank erodibility of 1e7 kg/m2/s",
       "upland",
       {{"upland_syd.txt", "400.0 0.5 1.0E-7\n", "400.0 0.5 1.0E+7\n"}},
       3,
       0,
       {"BKB of soil type 1 = 1e+07 kg/m2/s is outside the physical range of soil detachment "
        "coefficient of flow (GKF) or bank erodibility (BKB): 0 to 1 kg/m2/s",
        "upland_syd.txt, record 12, columns 22-27: \"1.0E+7\""}},
      // The place stood twice in the message, before and after the element.
      {"unreadable initial head",
       "upland",
       {{"upland_vsi.txt", "     3.913     2.903     2.070", "     3.913     x.903     2.070"}},
       3,
       0,
       {"Input error: Cannot read a real number (VSS initial conditions of element 34) in file "
        "upland_vsi.txt, record 81, columns 66-70: \"x.903\"\n"}},
  };
}

TEST(BadCodes, AreRefusedWhereTheyAreRead) {
  for (const ImpossibleCase& c : bad_codes()) testing::expect_refused(c);
}

TEST(RefusalsNameTheirInput, AtReadOrSetUp) {
  for (const ImpossibleCase& c : unnamed_before()) testing::expect_refused(c);
}

}  // namespace
}  // namespace quendal
