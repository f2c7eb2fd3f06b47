// The filter front end: images to the maps that the learning core takes.
// Even/odd Gabor pairs, one per orientation; the response maps (the pair's
// energy, divided by the local mean energy over all orientations, squashed
// into [0, saturation)); the factor maps with which a selected element
// suppresses the responses its filter explains; the symbols with which
// elements are drawn. Every map is column-major, x (the row) fastest, and
// the results are the same bytes on every run and at any thread count.
#pragma once

#include "src/images/images.h"

#include <vector>

namespace tavrin {

class WorkerPool;

// The numbers that fix the front end for elements of half size h, as the
// template file's "filter" object stores them.
struct FilterParameters {
    int size = 0;                      // 2h + 1, the side of every filter and symbol
    double sigmaAcross = 0;            // h / 2, the envelope's width across the edge
    double sigmaAlong = 0;             // h, its width along the edge
    double wavelength = 0;             // pi * h / 2, the carrier's period across the edge
    int normalisationSize = 0;         // 4h + 1, the side of the normalisation box
    double normalisationFloor = 0.01;  // share of the image's mean energy added to the local mean
};
FilterParameters filterParameters(int halfSize);

// Filter o of orientation o oscillates along the angle o * pi / numOrient
// from the x axis toward the y axis: the direction along which the learner
// shifts an element of orientation o. Each (2h+1)^2, unit norm, the even
// ones of zero mean; filter o at o * (2h+1)^2.
struct FilterBank {
    int numOrient = 0;
    int halfSize = 0;
    std::vector<double> even, odd;
};
FilterBank gaborBank(int numOrient, int halfSize);

// How responseMaps applies the filters: directly, or as a product of
// discrete Fourier transforms (FFTW). The direct cost grows with the
// filter's area, the transform's does not: the rule takes the transform from
// half size kFourierHalfSize on, where it was the faster of the two on
// images of 80 x 80 and of 300 x 300 alike (bench/bench_frontend.cpp,
// Convolution/...). The two agree to rounding.
enum class Convolution { ByRule, Direct, Fourier };
constexpr int kFourierHalfSize = 4;

// The response maps of `numImage` gray images of one size: the map of image
// i and orientation o is written to maps[i + o * numImage] (rows * cols
// doubles, allocated by the caller). Work is shared over images and
// orientations among the pool's threads; `cancelled`, when given, is polled
// by the calling thread between pieces of work, and a true answer ends the
// call early with a Cancelled fault (the maps then hold nothing usable);
// `progress`, when given, is told by the calling thread after each piece of
// work how many images are done. Both take `context`. BadInput when the
// images differ in size, OutOfMemory when the work memory cannot be had.
Fault responseMaps(const GrayImage* images, int numImage, const FilterBank& bank, double saturation,
                   double* const* maps, WorkerPool& pool, bool (*cancelled)(void*) = nullptr,
                   void* context = nullptr, Convolution how = Convolution::ByRule,
                   void (*progress)(void*, int done) = nullptr);

// The factor maps, (4h+1)^2 each, the pair (a, b) written to
// factors[a + b * numOrient]: entry (dx + 2h, dy + 2h) is 0 where the
// complex filter even + i odd of orientation b, placed at offset (dx, dy)
// from that of a, correlates with it above `cutoff` (the modulus of the
// normalised correlation), and 1 elsewhere. With a pool, the maps are
// shared among its threads (the same bytes). `cancelled`, when given, is
// polled by the calling thread between pieces of work with `context`; a true
// answer ends the call early with false (the maps then hold nothing usable).
bool inhibitionFactors(const FilterBank& bank, double cutoff, double* const* factors, WorkerPool* pool = nullptr,
                       bool (*cancelled)(void*) = nullptr, void* context = nullptr);

// The symbols, (2h+1)^2 each, symbol o written to symbols[o]: a bar of
// value 1 through the centre, along the edge that filter o finds, one pixel
// wide, anti-aliased, 2h+1 pixels long at every orientation.
void elementSymbols(int numOrient, int halfSize, double* const* symbols);

}  // namespace tavrin
