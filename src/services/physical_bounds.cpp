/*
 * Holds one row of bounds per Quantity, in the order of the enumeration, and turns a value that
 * breaks them into an input error that names where the value was read. Each row gives the
 * quantity, its name, its unit, the lower and upper bounds, whether the lower bound itself is
 * excluded, and the physical reason. bound_of finds a row by the enumerator's number;
 * within_bounds only answers yes or no; require_within and require_at_most refuse through check
 * and refuse_at, with a message built by outside_bounds_text from value_text and range_text. A
 * value that is NaN or infinite fails every one of these checks, whatever the row's bounds.
 */
#include "services/physical_bounds.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "services/stops.h"

namespace quendal {

namespace {

using Q = Quantity;

// The bounds leave room above every extreme measured: a value beyond them is a typing
// slip, a shifted column or a wrong unit, never weather or ground that exists.
constexpr PhysicalBound TABLE[] = {
    {Q::AIR_TEMPERATURE, "air temperature", "degC", -90.0, 60.0, false,
     "the coldest air measured is -89.2 degC (Vostok), the hottest 56.7 degC (Death Valley)"},
    {Q::RAINFALL_RATE, "rainfall rate", "mm/h", 0.0, 2000.0, false,
     "rain is never negative; the heaviest minute measured, 31 mm, is 1900 mm/h"},
    {Q::NET_RADIATION, "net radiation", "W/m2", -500.0, 1400.0, false,
     "sunlight above the atmosphere is 1361 W/m2; a surface at night loses a few hundred W/m2"},
    {Q::WIND_SPEED, "wind speed", "m/s", 0.0, 120.0, false,
     "a speed has no sign; the strongest gust measured is 113 m/s"},
    {Q::AIR_PRESSURE, "air pressure", "mbar", 250.0, 1100.0, false,
     "314 mbar on the summit of Everest, 1084 mbar the highest measured at sea level; 0 "
     "in a met file is a pressure not given"},
    {Q::VAPOUR_PRESSURE_SLOPE, "slope of the saturation vapour pressure curve (DEL)",
     "mbar/degC", 0.0, 10.0, false, "9.2 mbar/degC at 60 degC, the hottest air"},
    {Q::VAPOUR_PRESSURE_DEFICIT, "vapour pressure deficit (VPD)", "mbar", 0.0, 200.0, false,
     "a deficit is never negative nor above the saturation vapour pressure, 199 mbar at "
     "60 degC; a met record's VPD is also held to the saturation vapour pressure 20 degC "
     "above its own air temperature"},
    {Q::POTENTIAL_EVAPORATION, "potential evaporation rate", "mm/h", 0.0, 10.0, false,
     "evaporating 10 mm/h takes 6.8 kW/m2, five times full sunlight; a negative value is "
     "read as 0 with warning 4999"},
    // Below a tenth of a millimetre beside a spacing of a kilometre, a node's distance to
    // its face is lost in rounding: the node lands on the face.
    {Q::GRID_SPACING, "grid spacing", "m", 1.0e-4, 1.0e6, true,
     "elements have a size, above a tenth of a millimetre (finer than the finest sand), and "
     "none is wider than the largest river basins"},
    {Q::ELEVATION, "elevation of the ground, a channel bed or a water level", "m", -1000.0,
     9000.0, false,
     "the lowest dry land lies 430 m below sea level (Dead Sea), the highest summit at 8849 m"},
    {Q::VEGETATION_HEIGHT,
     "vegetation height, zero-plane displacement or leaf-drip fall height", "m", 0.0, 150.0,
     false, "the tallest tree measured is 116 m"},
    {Q::ANEMOMETER_HEIGHT, "anemometer height", "m", 0.0, 1000.0, true,
     "measuring masts and towers are at most a few hundred metres tall"},
    {Q::ROUGHNESS_LENGTH, "roughness length", "m", 0.0, 150.0, true,
     "a fraction of the height of the roughness elements, none taller than the tallest tree"},
    {Q::AERODYNAMIC_RESISTANCE, "aerodynamic resistance (RA)", "s/m", 0.0, 50000.0, true,
     "molecular diffusion alone, through 1 m of still air, gives 45000 s/m"},
    {Q::CANOPY_RESISTANCE, "canopy resistance (RC)", "s/m", 0.0, NO_BOUND, false,
     "a resistance is never negative; closed stomata may give any large value"},
    {Q::CANOPY_STORAGE, "canopy storage capacity (CSTCAP)", "mm", 0.0, 100.0, false,
     "leaves hold a film of water, a few millimetres in the densest forest"},
    {Q::GROUND_COVER, "ground cover of the canopy (PLAI)", "-", 0.0, 1.0, false,
     "a share of the ground"},
    {Q::LEAF_AREA_INDEX, "leaf area index (CLAI)", "-", 0.0, 30.0, false,
     "the densest canopies measured have leaf area indices near 15"},
    {Q::ROOT_FRACTION, "root fraction of a cell (RDF)", "-", 0.0, 1.0, false,
     "a share of the roots"},
    {Q::TRANSPIRATION_RATIO, "ratio of actual to potential transpiration", "-", 0.0, 1.0,
     false, "a plant transpires no more than the potential"},
    {Q::DEGREE_DAY_FACTOR, "degree-day factor (DDF)", "mm/s/degC", 0.0, 0.01, false,
     "factors measured on snow and ice are below 20 mm/day/degC (0.00023 mm/s/degC)"},
    {Q::SNOW_SPECIFIC_GRAVITY, "snow specific gravity (RHOS)", "-", 0.0, 1.0, true,
     "fresh snow is about 0.05, old snow and firn up to 0.9 (ice); no pack is denser than "
     "water"},
    {Q::SNOW_DEPTH, "snow depth", "mm", 0.0, 100000.0, false,
     "the deepest snow cover measured is 11.8 m; a pack of 100 m is a glacier"},
    {Q::SNOW_TEMPERATURE, "snow pack temperature", "degC", -90.0, 0.0, false,
     "a pack is no colder than the coldest air, and melts at 0 degC"},
    {Q::STRICKLER, "Strickler roughness coefficient", "m^(1/3)/s", 0.0, 1000.0, true,
     "the smoothest surfaces (glass, Manning n 0.009) give about 110"},
    {Q::WATER_DEPTH, "surface water depth", "m", 0.0, 2000.0, false,
     "water has no negative depth; the deepest lake is 1642 m deep (Baikal)"},
    {Q::CHANNEL_WIDTH, "channel width", "m", 0.0, 100000.0, false,
     "the widest rivers in flood are a few tens of kilometres across"},
    {Q::STRUCTURE_DISCHARGE, "discharge of a level-discharge (ZQ) table", "m3/s", 0.0, 1.0e6,
     false,
     "a structure passes no more than its river: the Amazon, the largest, carries under "
     "400000 m3/s in its greatest floods; a negative discharge would draw water up through "
     "the structure"},
    {Q::CONDUCTIVITY, "saturated hydraulic conductivity", "m/day", 0.0, 100000.0, false,
     "never negative; open gravel conducts about 1 m/s (86400 m/day)"},
    {Q::MOISTURE_CONTENT, "moisture content", "m3/m3", 0.0, 1.0, false,
     "a share of the soil's volume"},
    {Q::SPECIFIC_STORAGE, "specific storage", "1/m", 0.0, 1.0, false,
     "a metre of head releases at most the water that a cubic metre holds"},
    {Q::VAN_GENUCHTEN_ALPHA, "alpha of a van Genuchten or exponential soil",
     "1/cm or 1/m", 0.0, NO_BOUND, true,
     "the inverse of an air-entry suction, which is positive"},
    {Q::DEPTH, "depth or thickness below the ground or a channel bed", "m", 0.0, 13000.0,
     false, "the deepest borehole reaches 12.3 km"},
    {Q::PRESSURE_HEAD, "pressure head of a soil cell", "m", -1.0e6, 15000.0, false,
     "oven-dry soil (105 degC) holds its water at about -1e5 m; below a water table the "
     "head is the height of the water above the cell, and no cell lies deeper than the "
     "deepest borehole (12.3 km) below the deepest lake (1642 m)"},
    {Q::HEAD_DEPTH, "depth of a head below the ground", "m", -10000.0, 13000.0, false,
     "no water level lies deeper than the deepest borehole (12.3 km); one above the ground "
     "stands no higher than the highest ground above the lowest (about 9.3 km)"},
    {Q::WELL_RATE, "well abstraction rate", "m3/s", -100.0, 100.0, false,
     "the most productive wells yield a few m3/s; negative rates are injection"},
    // The flux series of the boundaries: lateral subsurface flows and overland and channel
    // inflows in m3/s, flows through a column's base in m/s, and lateral head gradients.
    {Q::BOUNDARY_INFLOW, "inflow of a boundary flux series (LFB, OC flux)", "m3/s", -1.0e6,
     1.0e6, false,
     "no river carries more than the Amazon, under 400000 m3/s in its greatest floods; a "
     "negative inflow takes water out"},
    {Q::BASE_FLUX, "flow through a column base (BFB)", "m/s", -10.0, 10.0, false,
     "a Darcy flux: open gravel (about 1 m/s) passes 1 m/s under a unit gradient, and 10 "
     "m/s would need ten times that across the whole base; negative downwards"},
    {Q::HEAD_GRADIENT, "lateral head gradient (LGB)", "-", -100.0, 100.0, false,
     "head lost per metre of flow path; gradients near wells and under dams are a few "
     "metres a metre"},
    {Q::DRIP_DIAMETER, "drop diameter of leaf drip", "m", 0.0, 0.01, true,
     "drops larger than about 8 mm break up as they fall"},
    {Q::GRAIN_DIAMETER, "sediment grain diameter", "m", 0.0, 10.0, true,
     "the largest boulders that floods move are a few metres across"},
    {Q::SOIL_DENSITY, "soil density (RHOSO)", "kg/m3", 0.0, 6000.0, true,
     "soil minerals are below 5300 kg/m3 (magnetite); quartz is 2650 kg/m3"},
    // Negative values keep their numbered input checks (2020, 2021, 2023).
    {Q::RAIN_ERODIBILITY, "soil detachment coefficient of drops (GKR)", "1/J", 0.0, 1.0e4, false,
     "values measured lie between about 0.1 and 60; at 10000 rain of 100 mm/h would "
     "detach a metre of bare soil an hour"},
    {Q::FLOW_ERODIBILITY, "soil detachment coefficient of flow (GKF) or bank erodibility (BKB)",
     "kg/m2/s", 0.0, 1.0, false,
     "values measured on soils and banks lie below about 0.01 kg/m2/s; at 1 a soil of "
     "1500 kg/m3 at twice its critical shear would lose 2.4 m an hour"},
    {Q::FRACTION, "fraction", "-", 0.0, 1.0, false, "a share of a whole"},
    // A relative concentration is a concentration over a reference the user chooses;
    // the bound is the widest ratio two concentrations that exist can have.
    {Q::CONCENTRATION, "relative concentration", "-", 0.0, 1.0e24, false,
     "a concentration over a reference of one's choice; water holds at most about 1e4 "
     "kg/m3 of any substance and nothing is measured below about 1e-19 kg/m3 (a thousand "
     "atoms in a litre), so no two concentrations are more than 1e23 apart"},
    // The source is read as the flow of water at relative concentration 1 that would
    // bring the same contaminant onto each square metre of ground. The data file gives
    // a negative source no meaning, and a sink at a fixed rate would take contaminant
    // whatever the ground holds, so a source is not negative.
    {Q::SURFACE_SOURCE, "contaminant source at the ground surface", "m/s", 0.0, 1.0e24, false,
     "given as water of relative concentration 1 per m2 and s; a negative source would "
     "take contaminant whatever the ground holds; no more arrives than the most "
     "concentrated water (1e24) at 1 m/s, far faster than any rain (2000 mm/h is "
     "0.00056 m/s) or spill"},
    // The exponent enters every run, linear sorption or not (the capacity is Kd C^(n-1)).
    {Q::FREUNDLICH_EXPONENT, "Freundlich exponent", "-", 0.0, 10.0, true,
     "sorption grows as the concentration to this power and vanishes with it, so the "
     "power is above 0; exponents measured lie between about 0.1 and 2"},
    {Q::DECAY_RATE, "first-order decay rate", "1/s", 0.0, 1000.0, false,
     "a negative rate would make mass; a half-life of 1 ms (693 1/s) empties the "
     "contaminant within the shortest step the model takes (0.18 s), so no faster decay "
     "changes a result"},
    {Q::BED_EXCHANGE, "exchange velocity of the stream-bed layers", "m/s", 0.0, 100.0, false,
     "never negative; exchange with and within the bed is carried by water moving through "
     "it or by the stream's turbulence, neither faster than the stream, and the fastest "
     "floods run at about 10 m/s"},
    // The model adds the coefficient to the water content of a volume of sediment, so it
    // is the volume-based distribution coefficient: the sediment's density times Kd.
    {Q::SORPTION_COEFFICIENT, "sorption coefficient on sediment", "m3/m3", 0.0, 1.0e10, false,
     "what sediment holds over what the same volume of water holds; the strongest sorption "
     "measured (Kd near 1e8 L/kg for the most hydrophobic organics on organic matter, 1e6 "
     "L/kg for actinides on clay) times at most 2.65 kg/L, the grains' own density, stays "
     "below 3e8"},
    {Q::DEAD_SPACE_EXCHANGE, "exchange rate between dynamic region and dead space", "1/s",
     0.0, 1000.0, false,
     "never negative; at 1000 1/s the two regions even out within a millisecond, far inside "
     "the shortest step the model takes (0.18 s), so no faster exchange changes a result"},
    // The spring discharges coefficient x head above its outlet x relative conductivity.
    {Q::SPRING_COEFFICIENT, "spring discharge coefficient", "m2/s", 0.0, NO_BOUND, false,
     "a negative coefficient would make water"},
    // The state a hot-start record restores that no input file bounds. A canopy above its
    // capacity drains; only one whose drainage coefficient CK is 0 keeps all it catches.
    {Q::CANOPY_WATER, "water held on the canopy", "mm", 0.0, 1.0e6, false,
     "a film on the leaves, at most the storage capacity (100 mm at most) and what has not "
     "yet drained; a canopy that never drains keeps what it catches, and 1000 m is more "
     "than eighty years of the rain of the wettest place measured (about 12 m a year)"},
    // Sediment handed to an element already visited in a sub-step, kept for its next visit.
    {Q::HELD_SEDIMENT, "sediment held for an element's next visit", "m3", 0.0, 1.0e9, false,
     "a volume of grains handed on within one step; the Yellow River, the most "
     "sediment-laden large river, carries about 1.6e9 t a year, some 6e8 m3 of grains"},
    {Q::GROUND_EROSION_RATE, "ground erosion rate", "m/s", 0.0, 1.0, false,
     "detachment lowers the ground, never raises it; the fiercest flood scours metres in "
     "an hour (1e-3 m/s), a thousandth of this"},
    {Q::BED_AREA, "cross-sectional area of a channel bed", "m2", 0.0, 1.3e9, false,
     "no wider than the widest channel (100 km) and no deeper than the deepest borehole "
     "(13 km)"},
    // A flow the surface or the subsurface hands from one step to the next, either way.
    {Q::FACE_FLOW, "flow through a face of an element or a cell", "m3/s", -1.0e8, 1.0e8, false,
     "no flood on record, the ice-age outbursts included (about 1.7e7 m3/s), carried more; "
     "the Amazon carries under 400000 m3/s in its greatest floods"},
    // A pack grows by its snowfall, which no input bounds over a run as a whole.
    {Q::SNOW_PACK, "snow pack of a restored state", "mm", 0.0, 1.0e8, false,
     "1000 m of water (more than eighty years of the rain of the wettest place measured) as "
     "snow of specific gravity 0.01, lighter than the lightest fresh snow"},
    {Q::MELTWATER, "meltwater on its way through a snow pack", "mm", 0.0, 1.0e6, false,
     "a step's melt and warm rain, held until it has passed through the pack: no more than "
     "the water of the deepest pack, 1000 m"},
};

// Rows and enumerators are matched by position, so the count must equal the last enumerator's
// number plus one. This only holds while MELTWATER stays the last enumerator: a quantity added
// before it without a row fails to compile here, and a row placed out of order is caught by
// bound_of at run time.
static_assert(sizeof(TABLE) / sizeof(TABLE[0]) == static_cast<std::size_t>(Q::MELTWATER) + 1,
              "one row per quantity");

// With an open lower bound the value must lie strictly above it, so the bound itself counts as
// below. For example GRID_SPACING (1e-4, open) refuses 1e-4 and accepts 1.0001e-4, while
// ROUGHNESS_LENGTH (0, open) refuses 0. A closed bound refuses only values strictly under it. The
// open form also counts NaN as below, but every caller tests finiteness as well.
bool below_lower(const PhysicalBound& b, double value) {
  return b.lower_open ? !(value > b.lower) : value < b.lower;
}

// With lower_too false only finiteness and the upper bound are tested, so a negative value passes
// even where the row's lower bound is 0. refuse_at throws, so check returns only when the value is
// accepted.
void check(Quantity quantity, std::string_view item, double value, const FieldPlace& place,
           bool lower_too) {
  const PhysicalBound& b = bound_of(quantity);
  // isfinite comes first, so NaN and both infinities are refused even for rows whose upper bound
  // is NO_BOUND, where value > b.upper is never true. Example: CANOPY_RESISTANCE accepts 1e300 but
  // refuses +inf.
  const bool bad = !std::isfinite(value) || value > b.upper || (lower_too && below_lower(b, value));
  if (bad) refuse_at(place, outside_bounds_text(quantity, item, value));
}

}  // namespace

// The span covers the whole static table in enumeration order and stays valid for the life of the
// program.
std::span<const PhysicalBound> physical_bounds() { return TABLE; }

// Enumerators carry no explicit values, so they number from 0 in declaration order.
// AIR_TEMPERATURE is row 0 and MELTWATER is the last row.
const PhysicalBound& bound_of(Quantity quantity) {
  const auto i = static_cast<std::size_t>(quantity);
  // This guards against a row inserted or moved in TABLE, which would otherwise give a quantity
  // its neighbour's bounds without any message. std::logic_error marks this as a fault in the
  // table, not in the input.
  if (TABLE[i].quantity != quantity) throw std::logic_error("physical bounds out of order");
  return TABLE[i];
}

// Both bounds are always tested here, unlike require_at_most. Example: WIND_SPEED gives false for
// -0.5 (below 0), true for 120 (not above 120), and false for 120.5 and for NaN.
bool within_bounds(Quantity quantity, double value) {
  const PhysicalBound& b = bound_of(quantity);
  return std::isfinite(value) && !below_lower(b, value) && !(value > b.upper);
}

// %.7g keeps at most seven significant digits, drops trailing zeros and switches to exponent form
// for very large or small values: 1e39 gives "1e+39", 1234567.8 gives "1234568", and 0.0001 gives
// "0.0001". Forty characters hold any double in this form with room to spare.
std::string value_text(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.7g", value);
  return buffer;
}

// The two bounds are tested with isfinite, so -NO_BOUND and NO_BOUND read as missing bounds.
// Examples from the table: AIR_TEMPERATURE gives "-90 to 60 degC", ANEMOMETER_HEIGHT gives "above
// 0 to 1000 m", CANOPY_RESISTANCE gives "0 or more s/m", and VAN_GENUCHTEN_ALPHA gives "above 0
// 1/cm or 1/m".
std::string range_text(const PhysicalBound& b) {
  // The unit "-" marks a pure number and is left out. GROUND_COVER therefore reads "0 to 1", not
  // "0 to 1 -".
  const std::string unit = std::string(b.unit) == "-" ? "" : std::string(" ") + b.unit;
  const bool has_lower = std::isfinite(b.lower);
  const bool has_upper = std::isfinite(b.upper);
  if (has_lower && has_upper) {
    return (b.lower_open ? "above " : "") + value_text(b.lower) + " to " + value_text(b.upper) +
           unit;
  }
  // Only a closed lower bound gets "or more", since "above 0 or more" would say the same thing
  // twice.
  if (has_lower) return (b.lower_open ? "above " : "") + value_text(b.lower) + unit +
                        (b.lower_open ? "" : " or more");
  // This branch and the next are used only for a row with no finite lower bound.
  if (has_upper) return value_text(b.upper) + unit + " or less";
  return "any finite value";
}

// The unit rule matches range_text. Example: WIND_SPEED, item "wind speed of met site 1" and value
// 1e39 give "wind speed of met site 1 = 1e+39 m/s is outside the physical range of wind speed: 0
// to 120 m/s".
std::string outside_bounds_text(Quantity quantity, std::string_view item, double value) {
  const PhysicalBound& b = bound_of(quantity);
  const std::string unit = std::string(b.unit) == "-" ? "" : std::string(" ") + b.unit;
  return std::string(item) + " = " + value_text(value) + unit +
         " is outside the physical range of " + b.name + ": " + range_text(b);
}

// Copies the file, record, columns and text of the place into the InputError, so a refusal shows
// where the value stands in its file. Readers that write their own problem text call it directly;
// check calls it with the text from outside_bounds_text.
void refuse_at(const FieldPlace& place, const std::string& problem) {
  throw InputError(place.file, place.record, place.first_column, place.last_column, place.text,
                   problem);
}

// Tests the lower bound, honouring lower_open, as well as finiteness and the upper bound.
void require_within(Quantity quantity, std::string_view item, double value,
                    const FieldPlace& place) {
  check(quantity, item, value, place, true);
}

// Leaves the lower bound to its caller: a value below the row's lower bound passes here, and only
// a non-finite value or one above the upper bound is refused.
void require_at_most(Quantity quantity, std::string_view item, double value,
                     const FieldPlace& place) {
  check(quantity, item, value, place, false);
}

}  // namespace quendal
