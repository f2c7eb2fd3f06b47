// Greedy selection: the selection loop, the suppression of one image around a
// selected element, and the drawing of symbols into sketches.
#pragma once

#include "src/core/learn_state.h"

namespace tavrin {

// Stamps `symbol` ((2 halfSize + 1)^2, column-major) centred on (x, y), both
// from 1, into a sizeX x sizeY sketch by per-pixel maximum; the part of the
// symbol that falls outside the sketch is not drawn. The pictures draw
// with it too, so that they show what the learner drew.
void stampSymbol(double* sketch, int sizeX, int sizeY, const double* symbol, int halfSize, int x, int y);

// stampSymbol with the symbol of `orient` and the sizes of the state.
void drawSymbol(const LearnState& s, double* sketch, int x, int y, int orient);

// Step sketch k of the first numSelected elements: elements k, k + 1, ...
// drawn into it in their order, from the selected orientations and places.
void drawStepSketches(const LearnState& s, int numSelected);

// The work memory of the selection steps: each image's list of refreshes
// and their scratch per thread, and the images to suppress. Obtained with
// the rest of the work memory, before the first pass writes anything.
void allocSelectionWork(LearnState& s);

// One image's suppression in a selection step, in three parts, so that the
// images of one step can run side by side: the suppression (its response
// maps around (x, y) multiplied by the factor maps of `orient`); the
// refreshes of the local maxima it multiplied by exactly 0, judged by the pooled scores as
// they stood before the step, which write only the image's own tables and
// its list of refreshes; and, image by image in index order, the
// corrections of the pooled scores of one orientation (orientations are
// independent of each other).
void suppressAround(LearnState& s, int image, int orient, int x, int y);
// `participant` names the scratch of the thread that runs it.
void refreshAround(LearnState& s, int image, int orient, int x, int y, int participant);
void applyRefreshes(LearnState& s, int image, int orient);

// Pass i of the selection; false, with nothing changed, when no candidate is
// left to choose.
bool selectElement(LearnState& s, int i);

// All numElement passes; when the candidates run out, the remaining entries
// of the per-element vectors become NaN and a warning says how many were
// found. Returns the number of elements selected; a run asked to stop
// (Hooks::cancelled, asked before each pass) ends after the last pass made.
int selectElements(LearnState& s);

}  // namespace tavrin
