// What the roots and the soil surface take from a cell: the demand the ET step asks of
// it, as far as the cell's water allows.
//
// A cell near its residual moisture content cannot give a fixed rate: holding it to one
// drives its head towards minus infinity (an exponential soil of alpha 1.5 /m holds
// 3e-7 of its pore space above residual at -10 m), and the head runs off the dry end
// of the soil tables. So a cell's sink fades as the cell dries: in full while its
// effective saturation is at least SINK_FADE_WIDTH above the soil's sink-dry
// content, nothing at or below that content, and a smooth step between (its slope
// continuous, so that the Newton iteration meets no kink). The sink-dry content is
// SINK_DRY_SATURATION of the pore space above residual, or what the soil holds at the
// driest head at which its table still follows the soil function (table point N - 1,
// -6,607 m; -4,365 m with short tables), whichever is wetter: a van Genuchten soil of
// small n still holds some per cent of its pores there, and its table falls from there
// to residual in one straight interval to -1e6 m, where 1 % would lie some 8e5 m down
// and a Newton step of half the head could leave the table. A sink can thus never take
// a cell below the driest point its table follows.
//
// The fraction is a function of the cell's own moisture content inside the column
// solve, with its derivative for the Newton iteration; what the cell could not give is
// neither transpired nor evaporated (the subsurface step books what was taken back into
// the ET outputs).
#pragma once

namespace quendal {

// In effective saturation (the fraction of the pore space above residual).
constexpr double SINK_DRY_SATURATION = 0.02;
constexpr double SINK_FADE_WIDTH = 0.05;

struct SinkFraction {
  double fraction = 1.0;  // of the demand taken, 0..1
  double slope = 0.0;     // d(fraction)/d(theta)
};

// The fraction of its demand a cell of moisture content `theta` gives, for a soil whose
// sink is dry at `dry_theta` and full from dry_theta + 1 / inverse_width: 1 at and above
// full (exactly, with slope 0), 0 at and below dry, s^2 (3 - 2 s) between, s the place
// in the band.
inline SinkFraction sink_fraction(double theta, double dry_theta, double inverse_width) {
  double s = (theta - dry_theta) * inverse_width;
  s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
  return {s * s * (3.0 - 2.0 * s), 6.0 * s * (1.0 - s) * inverse_width};
}

}  // namespace quendal
