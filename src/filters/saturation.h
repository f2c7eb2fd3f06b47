// The front end's saturating transform of an energy map by its local mean
// m: s tanh(e / (m s)), into [0, s). Written as plain arithmetic (an exp of
// its own, no library call) so that every instruction set computes each
// pixel with the same operations in the same order: the same bytes with AVX,
// SSE2 or none, on any processor.
#pragma once

#include <cstddef>

namespace tavrin {

// What saturate takes for a pixel of local mean m: computed once per pixel
// for all the orientations' maps.
inline double saturationScale(double mean, double saturation) { return 2 / (mean * saturation); }

// map[j] = s tanh(map[j] / (m s)) for j < n, s the saturation, given
// scale[j] = saturationScale(m, s); energies map >= 0 and means m > 0, NaN
// kept as NaN.
void saturate(double* map, const double* scale, std::size_t n, double saturation);

}  // namespace tavrin
