// Greedy selection: the selection loop, the suppression of one image around a
// selected element, and the drawing of symbols into sketches.
#pragma once

#include "src/core/learn_state.h"

#include <cmath>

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

// The maps of the turns of `orient` in one image, turn -Lo first, as a
// search reads them: the participant's row of s.turnMaps.
const double* const* mapsOfTurns(LearnState& s, int image, int orient, int participant);

// An image's term of the score for an element of mean m, as a function of
// its local maximum v there: (1 - 1/m) v - ln m, or m sqrt(v). The parts
// that depend on m alone are worked out once, for callers that apply one
// element's term to many values.
class ScoreTerm {
public:
    ScoreTerm(bool likelihood, double m) : likelihood_(likelihood), m_(m), slope_(1 - 1 / m), logMean_(std::log(m)) {}
    double operator()(double v) const { return likelihood_ ? slope_ * v - logMean_ : m_ * std::sqrt(v); }

private:
    bool likelihood_;
    double m_, slope_, logMean_;
};

inline double elementScore(bool likelihood, double m, double v) { return ScoreTerm(likelihood, m)(v); }

// The selection replayed on an image it did not see, as a training image
// lives through it: a state of one image (numImage 1) whose selected
// orientations, places and means hold a template's numElement elements (on
// the candidate grid) and whose imageScore receives the image's score.
//
// The pooled scores of a replay: 1 at each element's candidate, 0
// elsewhere. A training image searches a candidate again while its pooled
// score is positive, and an element's stays positive until its last
// selection, so with these the suppressions search again just what the
// score reads. Only read, they serve every state of the same elements.
double** replayPooledScores(LearnState& s);
// The rest of a replay's work memory, `pooledScore` from replayPooledScores.
void allocReplayWork(LearnState& s, double** pooledScore);
// One image, its maps at s.responseMaps: each element's candidate searched
// as the initial scores search it; then the elements in their order, each
// adding the term of its local maximum v to imageScore[0] and giving where
// v lies (found[k]) and v (localMax[k]), and where v > 0 suppressing the
// maps around found[k], with the refreshes that follow.
void replayElements(LearnState& s, ArgMax* found, double* localMax);

// Pass i of the selection; false, with nothing changed, when no candidate is
// left to choose.
bool selectElement(LearnState& s, int i);

// All numElement passes; when the candidates run out, the remaining entries
// of the per-element vectors become NaN and a warning says how many were
// found. Returns the number of elements selected; a run asked to stop
// (Hooks::cancelled, asked before each pass) ends after the last pass made.
int selectElements(LearnState& s);

}  // namespace tavrin
