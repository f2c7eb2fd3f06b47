// Images to scores: read a group of images, make its maps once per set of
// front-end options, replay every template of that set on them.
#include "src/run/score_images.h"

#include "src/core/learn_state.h"
#include "src/core/worker_pool.h"
#include "src/run/learn.h"
#include "src/run/run_support.h"
#include "src/selection/selection.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace tavrin {
namespace {

// The options the maps depend on.
bool sameMaps(const TemplateOptions& a, const TemplateOptions& b) {
    // Templates that differ in other options, such as the threshold or the number of elements,
    // still share their maps. The comparison is exact, so even a tiny difference in saturation
    // makes a separate front end.
    return a.imageSize[0] == b.imageSize[0] && a.imageSize[1] == b.imageSize[1] && a.numOrient == b.numOrient &&
           a.halfSize == b.halfSize && a.saturation == b.saturation && a.inhibitionCutoff == b.inhibitionCutoff;
}

// The templates of one set of front-end options, and what their maps share.
struct FrontEnd {
    // Only the options compared by sameMaps hold for the whole set; anything else must come from
    // each template itself, as makeReplay does.
    TemplateOptions options;  // the first template's
    // Indexes into the caller's list of templates, in rising order.
    std::vector<int> templates;
    FilterBank bank;
    std::vector<double> factors;
    // Points into `factors`. Moving a FrontEnd keeps these pointers valid because the vector's
    // storage moves along; in a copy they would still point into the source.
    std::vector<const double*> factorMaps;  // pair (a, b) at a + b * numOrient
    std::size_t mapSize = 0;
    // The doubles one image takes over all orientations: 16 orientations of 100 x 100 pixels make
    // 160000.
    std::size_t imageMaps() const { return static_cast<std::size_t>(options.numOrient) * mapSize; }
};

FrontEnd makeFrontEnd(const TemplateOptions& o, WorkerPool& pool) {
    FrontEnd f;
    f.options = o;
    f.bank = gaborBank(o.numOrient, o.halfSize);
    const std::size_t side = 4 * static_cast<std::size_t>(o.halfSize) + 1;
    // Every ordered pair of orientations has its own map, so 16 orientations need 256.
    const std::size_t pairs = static_cast<std::size_t>(o.numOrient) * o.numOrient;
    f.factors.assign(pairs * side * side, 0.0);
    const std::vector<double*> factorMaps = mapTable(f.factors.data(), pairs, side * side);
    inhibitionFactors(f.bank, o.inhibitionCutoff, factorMaps.data(), &pool);
    f.factorMaps.assign(factorMaps.begin(), factorMaps.end());
    f.mapSize = static_cast<std::size_t>(o.imageSize[0]) * static_cast<std::size_t>(o.imageSize[1]);
    return f;
}

// The maps of the n images of a group, resized for the front end into
// `sized`, image after image in `maps`.
Fault groupMaps(const FrontEnd& f, const std::vector<GrayImage>& read, int n, WorkerPool& pool,
                const RunHooks& hooks, std::vector<GrayImage>& sized, double* maps) {
    // Any of the pool's threads may set this, hence the atomic; it is examined once the whole run
    // of the pool is over.
    std::atomic<bool> noMemory{false};
    pool.run(n, [&](int i, int) {
        try {
            // The image as read is left unchanged, because the next front end may want another
            // size and resizes from the original again.
            resizeImage(read[i], f.options.imageSize[0], f.options.imageSize[1], sized[i]);
        } catch (const std::bad_alloc&) {
            noMemory.store(true);
        }
    });
    if (noMemory.load()) return outOfMemory("resizing the images");
    // Orientation o of image i at i + o * n, as responseMaps writes them.
    std::vector<double*> table(static_cast<std::size_t>(n) * f.options.numOrient);
    // The table follows the order the filters expect, but the storage keeps one image's
    // orientations together, so that scoreOne can copy an image in one stretch. With n = 8,
    // orientation 3 of image 2 is table entry 26, pointing 2 * imageMaps() + 3 * mapSize doubles
    // into `maps`.
    for (int i = 0; i < n; ++i)
        for (int o = 0; o < f.options.numOrient; ++o)
            table[static_cast<std::size_t>(i + o * n)] =
                maps + static_cast<std::size_t>(i) * f.imageMaps() + static_cast<std::size_t>(o) * f.mapSize;
    // The caller's cancel hook already has the signature the filters take, so it is passed with
    // its own context, without an adapter.
    return responseMaps(sized.data(), n, f.bank, f.options.saturation, table.data(), pool, hooks.cancelled,
                        hooks.context);
}

// Each thread's copy of the maps of the image it replays (a replay
// suppresses them), with the views the learning core reads, and where the
// image found the elements.
struct Participant {
    // Sized for the largest front end; a smaller one uses just the beginning.
    std::vector<double> maps;
    // Pointers into `maps`, set anew for each front end because the distance between orientations
    // changes with the map size.
    std::vector<double*> mapTable;  // orientation o at o
    std::vector<ArgMax> found;
    std::vector<double> localMax;
};

// One template's elements as the learner's selected ones, and a state of
// one image per participant; the first state holds the pooled scores that
// all of them read.
struct Replay {
    // The states are built from pointers into these vectors, so they must not grow once makeReplay
    // is done. Moving the whole Replay is fine, as their storage moves with it.
    std::vector<double> orient, x, y, mean;
    // Indexed by participant number, which gives each thread a state of its own.
    std::vector<LearnState> states;
};

Replay makeReplay(const Template& t, const FrontEnd& frontEnd, std::vector<Participant>& participants) {
    Replay replay;
    for (const TemplateElement& e : t.elements) {
        replay.orient.push_back(e.orient);
        replay.x.push_back(e.x);
        replay.y.push_back(e.y);
        replay.mean.push_back(e.mean);
    }
    Problem problem;
    // With one image, the index i + o * numImage comes down to o, which is how a participant's
    // table is laid out.
    static_cast<Params&>(problem) = learnerParams(t.options, 1);
    // Overrides the number from the options: a template can hold fewer elements than were asked
    // for, and the replay must go by those it has.
    problem.numElement = static_cast<int>(t.elements.size());
    problem.factorMaps = frontEnd.factorMaps.data();
    problem.selectedOrient = replay.orient.data();
    problem.selectedX = replay.x.data();
    problem.selectedY = replay.y.data();
    problem.selectedMean = replay.mean.data();
    replay.states.reserve(participants.size());
    double** pooled = nullptr;
    for (Participant& w : participants) {
        // The table's entries are still null at this point. scoreImages fills them before each
        // front end's replays, so the table must not be reallocated in between.
        problem.responseMaps = w.mapTable.data();
        replay.states.push_back(makeState(problem, standardHooks()));
        LearnState& s = replay.states.back();
        // Obtained once, from the first participant's state, and handed to every state of this
        // template.
        if (pooled == nullptr) pooled = replayPooledScores(s);
        allocReplayWork(s, pooled);
    }
    return replay;
}

Fault templateFault(std::size_t t, const Fault& fault) {
    // The prefix tells the caller which template is at fault: a subject "threshold" in the third
    // template becomes "templates[2].threshold".
    const std::string at = "templates[" + std::to_string(t) + "].";
    return makeFault(fault.kind, at + fault.subject, at + fault.message);
}

// Image i of a group under one template: its maps copied for the
// participant and the template's elements replayed on them.
void scoreOne(const double* maps, const FrontEnd& frontEnd, int i, Replay& replay, Participant& w,
              int participant, double& score, ImagePlaces& places) {
    // The size of this front end's maps, which can be less than the participant's buffer holds.
    const std::size_t size = frontEnd.imageMaps();
    std::copy(maps + static_cast<std::size_t>(i) * size, maps + static_cast<std::size_t>(i + 1) * size,
              w.maps.begin());
    LearnState& s = replay.states[static_cast<std::size_t>(participant)];
    score = 0.0;
    // Set for each item, because the state is reused from image to image while the score belongs
    // in that image's own slot of the result.
    s.imageScore = &score;
    replayElements(s, w.found.data(), w.localMax.data());
    // `found` and `localMax` have room for the largest template, so the loop stops at the element
    // count of this one.
    for (int k = 0; k < s.numElement; ++k) {
        places.orient[k] = w.found[k].orient;
        places.x[k] = w.found[k].x;
        places.y[k] = w.found[k].y;
        places.localMax[k] = w.localMax[k];
    }
}

}  // namespace

Fault scoreImages(const std::vector<Template>& templates, const ImageRequest& request, int numThreads,
                  const RunHooks& hooks, ScoredImages& out) {
    const Clock::time_point started = Clock::now();
    if (templates.empty()) return makeFault(FaultKind::BadInput, "", "no template was given");
    // The templates are all checked before any image is opened, and the first bad one ends the
    // run.
    for (std::size_t t = 0; t < templates.size(); ++t)
        if (Fault fault = checkTemplate(templates[t])) return templateFault(t, fault);
    // Built apart from `out`, which is assigned only at the very end, so a returned fault leaves
    // the caller's object as it was.
    ScoredImages result;
    try {
        std::vector<ImageSource> sources;
        if (Fault fault = imageSources(request, sources, result.names)) return fault;
        const int count = static_cast<int>(sources.size());

        WorkerPool pool(std::clamp(numThreads, 1, maxThreads));
        // The front ends in the order of their first template.
        std::vector<FrontEnd> frontEnds;
        // Holds indexes rather than pointers, because `frontEnds` may move its elements as it
        // grows.
        std::vector<std::size_t> frontEndOf;
        for (std::size_t t = 0; t < templates.size(); ++t) {
            const TemplateOptions& o = templates[t].options;
            auto same = std::find_if(frontEnds.begin(), frontEnds.end(),
                                     [&](const FrontEnd& f) { return sameMaps(f.options, o); });
            // insert returns an iterator to the new element, so `same` is valid even if the vector
            // was reallocated. Templates with map options A, B, A give two front ends, indexes 0,
            // 1, 0, and the first one lists templates 0 and 2.
            if (same == frontEnds.end()) same = frontEnds.insert(frontEnds.end(), makeFrontEnd(o, pool));
            same->templates.push_back(static_cast<int>(t));
            frontEndOf.push_back(static_cast<std::size_t>(same - frontEnds.begin()));
        }

        // Bounds the memory by the group instead of by all the images: 4 threads take at most 32
        // images at a time.
        const int group = std::min(count, pool.size() * kImagesPerThread);
        std::size_t imageMaps = 0, numOrient = 0, numElement = 0;
        // One block of maps and one set of participants serve all the front ends in turn, so they
        // are sized for the largest.
        for (const FrontEnd& f : frontEnds) {
            imageMaps = std::max(imageMaps, f.imageMaps());
            numOrient = std::max(numOrient, static_cast<std::size_t>(f.options.numOrient));
        }
        for (const Template& t : templates) numElement = std::max(numElement, t.elements.size());
        std::vector<Participant> participants(static_cast<std::size_t>(pool.size()));
        // Must come before the replays are made, since those take the address of each
        // participant's table.
        for (Participant& w : participants) {
            w.maps.resize(imageMaps);
            w.mapTable.resize(numOrient);
            w.found.resize(numElement);
            w.localMax.resize(numElement);
        }
        std::vector<Replay> replays;
        replays.reserve(templates.size());
        for (std::size_t t = 0; t < templates.size(); ++t)
            replays.push_back(makeReplay(templates[t], frontEnds[frontEndOf[t]], participants));
        // Every slot of the result exists before scoring begins, so the threads write to separate
        // places and no vector grows under them.
        result.templates.resize(templates.size());
        for (std::size_t t = 0; t < templates.size(); ++t) {
            const std::size_t n = templates[t].elements.size();
            ImagePlaces empty{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n),
                              std::vector<double>(n)};
            result.templates[t].score.assign(static_cast<std::size_t>(count), 0.0);
            result.templates[t].places.assign(static_cast<std::size_t>(count), empty);
        }

        // Written in full by the filters before they are read: not cleared.
        const MapBlock maps = mapBlock(static_cast<std::size_t>(group) * imageMaps);
        std::vector<GrayImage> read(static_cast<std::size_t>(group)), sized(static_cast<std::size_t>(group));
        for (int first = 0; first < count; first += group) {
            // The last group may be short: 70 images in groups of 32 go as 32, 32 and 6.
            const int n = std::min(group, count - first);
            if (cancelled(hooks)) return cancelledFault();
            Clock::time_point stage = Clock::now();
            if (Fault fault = readSources(sources, result.names, first, n, pool, read.data())) return fault;
            result.timing.read += secondsSince(stage);
            // Each front end overwrites the maps of the one before, so all of its templates are
            // scored before moving on. The images are read just once for all of them.
            for (FrontEnd& f : frontEnds) {
                if (cancelled(hooks)) return cancelledFault();
                stage = Clock::now();
                if (Fault fault = groupMaps(f, read, n, pool, hooks, sized, maps.get())) return fault;
                result.timing.filter += secondsSince(stage);

                stage = Clock::now();
                for (Participant& w : participants)
                    for (int o = 0; o < f.options.numOrient; ++o) w.mapTable[o] = w.maps.data() + o * f.mapSize;
                const int numTemplates = static_cast<int>(f.templates.size());
                // Items run through the images of one template, then the next: with n = 32, item
                // 70 is image 6 of the front end's third template. Each item writes its own slot
                // at first + i, and the participant number picks buffers no other thread is using.
                pool.run(n * numTemplates, [&](int item, int participant) {
                    const int t = f.templates[static_cast<std::size_t>(item / n)], i = item % n;
                    ImageScores& scores = result.templates[static_cast<std::size_t>(t)];
                    scoreOne(maps.get(), f, i, replays[static_cast<std::size_t>(t)],
                             participants[static_cast<std::size_t>(participant)], participant,
                             scores.score[static_cast<std::size_t>(first + i)],
                             scores.places[static_cast<std::size_t>(first + i)]);
                });
                result.timing.score += secondsSince(stage);
            }
            progress(hooks, true, Stage::Scoring, first + n, count);
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory("scoring the images");
    } catch (const OutOfMemory& failed) {
        // Kept apart from bad_alloc because this exception carries the number of bytes, which the
        // message can then report.
        return makeFault(FaultKind::OutOfMemory, "",
                         "cannot obtain " + formatNumber(failed.bytes) + " bytes of work memory");
    }
    result.timing.total = secondsSince(started);
    out = std::move(result);
    return Fault();
}

}  // namespace tavrin
