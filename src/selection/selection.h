// Greedy selection: the selection loop, the suppression of one image around a
// selected element, and the drawing of symbols into sketches.
#pragma once

#include "src/core/learn_state.h"

namespace tavrin {

// Stamps the symbol of `orient` centred on (x, y) by per-pixel maximum; the
// part of the symbol that falls outside the map is not drawn.
void drawSymbol(const LearnState& s, double* sketch, int x, int y, int orient);

// Multiplies the response maps of `image` around (x, y) by the factor maps of
// `orient`, then refreshes the local maxima that were multiplied by exactly 0.
void inhibitAround(LearnState& s, int image, int orient, int x, int y);

// Pass i of the selection; false, with nothing changed, when no candidate is
// left to choose.
bool selectElement(LearnState& s, int i);

// All numElement passes; when the candidates run out, the remaining entries
// of the per-element vectors become NaN and a warning says how many were
// found. Returns the number of elements selected.
int selectElements(LearnState& s);

}  // namespace tavrin
