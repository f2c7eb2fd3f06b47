// The core on its own: learn over plain pointer tables with plain hooks, no
// host at all, against the same call through the MEX gateway.
#include "src/core/kept_memory.h"
#include "src/run/learn.h"
#include "src/core/learn_state.h"
#include "tests/support/call_args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

using namespace testing_support;

namespace {

// Hooks that count what the core holds and can refuse the n-th allocation
// or stop the run at the n-th time the cancelled hook is asked.
struct Ledger {
    std::set<void*> held;
    int allocations = 0;
    int refuseAt = -1;  // the allocation (from 0) to refuse; -1 refuses none
    std::string printed;
    std::string warnings;
    int asks = 0;
    int stopAt = 0;  // the ask (from 1) that answers true; 0: none
    bool waitPastInterval = false;  // so that the next poll asks again
    std::thread::id caller = std::this_thread::get_id();
    bool askedElsewhere = false;

    tavrin::Hooks hooks() {
        tavrin::Hooks h;
        h.context = this;
        h.allocate = [](void* c, std::size_t count, std::size_t size) -> void* {
            auto& l = *static_cast<Ledger*>(c);
            if (l.allocations++ == l.refuseAt) return nullptr;
            void* block = std::calloc(count > 0 ? count : 1, size);
            l.held.insert(block);
            return block;
        };
        h.release = [](void* c, void* block) {
            auto& l = *static_cast<Ledger*>(c);
            ASSERT_EQ(l.held.erase(block), 1u) << "released a block it does not hold";
            std::free(block);
        };
        h.print = [](void* c, const char* line) { static_cast<Ledger*>(c)->printed += line; };
        h.warn = [](void* c, tavrin::Warning, const char* message) {
            static_cast<Ledger*>(c)->warnings += std::string(message) + "\n";
        };
        h.cancelled = [](void* c) {
            auto& l = *static_cast<Ledger*>(c);
            l.askedElsewhere |= std::this_thread::get_id() != l.caller;
            if (l.waitPastInterval)
                std::this_thread::sleep_for(tavrin::Cancellation::interval + std::chrono::milliseconds(2));
            return ++l.asks == l.stopAt;
        };
        return h;
    }
};

// The arrays of a CallArgs as the core's plain pointer tables.
struct PlainProblem {
    explicit PlainProblem(const CallArgs& a) {
        const auto table = [&](tavrin::Input k, std::vector<double*>& out) {
            for (const mxArray* e : a.args[k]->cells) out.push_back(CallArgs::data(e));
        };
        table(tavrin::ResponseMaps, responses);
        table(tavrin::InhibitionMaps, factors);
        table(tavrin::SymbolMaps, symbols);
        table(tavrin::ImageSketches, imageSketches);
        table(tavrin::StepSketches, stepSketches);
        static_cast<tavrin::Params&>(problem) = a.p;
        problem.responseMaps = responses.data();
        problem.factorMaps = factors.data();
        problem.symbolMaps = symbols.data();
        problem.imageSketches = imageSketches.data();
        problem.stepSketches = stepSketches.data();
        problem.selectedOrient = CallArgs::data(a[tavrin::SelectedOrient]);
        problem.selectedX = CallArgs::data(a[tavrin::SelectedX]);
        problem.selectedY = CallArgs::data(a[tavrin::SelectedY]);
        problem.selectedMean = CallArgs::data(a[tavrin::SelectedMean]);
        problem.selectedGain = CallArgs::data(a[tavrin::SelectedGain]);
        problem.imageScore = CallArgs::data(a[tavrin::ImageScore]);
        problem.templateSketch = CallArgs::data(a[tavrin::TemplateSketch]);
        problem.numThreads = 3;
    }
    std::vector<double*> responses, factors, symbols, imageSketches, stepSketches;
    tavrin::Problem problem;
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The same run through the core with plain hooks as through the command.
// A front may also leave the step sketches out (null): none is drawn, and
// drawStepSketches afterwards, on as many maps as steps were made, draws
// what the command draws into its numElement maps.
TEST(Core, LearnWithPlainHooksWritesWhatTheCommandWritesAndReleasesEverything) {
    for (const bool sketchesAfter : {false, true})
        for (const int numElement : {3, 40}) {  // 40: the candidates run out
            Params p = peaksParams();
            p.numElement = numElement;
            CallArgs viaCommand(p), viaCore(p);
            fillPeaks(viaCommand, 5);
            fillPeaks(viaCore, 5);
            const host::CallResult r = viaCommand.run();
            ASSERT_FALSE(r.raised) << r.error.text;

            Ledger ledger;
            PlainProblem plain(viaCore);
            if (sketchesAfter) plain.problem.stepSketches = nullptr;
            const tavrin::Outcome outcome = tavrin::learn(plain.problem, ledger.hooks());
            EXPECT_EQ(outcome.fault, tavrin::FaultKind::None) << outcome.message;
            if (sketchesAfter) {
                for (const double* sketch : plain.stepSketches)
                    EXPECT_TRUE(std::all_of(sketch, sketch + p.sizeX * p.sizeY, [](double v) { return v == 0.0; }));
                plain.problem.stepSketches = plain.stepSketches.data();
                tavrin::drawStepSketches(plain.problem, outcome.numSelected);
            }
            EXPECT_TRUE(sameBits(everythingWritten(viaCore), everythingWritten(viaCommand)));
            EXPECT_EQ(ledger.printed, r.printed);
            EXPECT_EQ(ledger.warnings.empty(), r.warnings.empty());
            // One line per selected element.
            EXPECT_EQ(outcome.numSelected, std::count(r.printed.begin(), r.printed.end(), '\n'));
            EXPECT_EQ(outcome.numSelected < numElement, !r.warnings.empty());
            EXPECT_TRUE(ledger.held.empty()) << ledger.held.size() << " blocks left";
            EXPECT_GT(ledger.allocations, 0);
        }
}

// An allocation that a hook refuses, by returning null or by throwing (as
// Octave's mxCalloc throws): the run stops, writes nothing, gives back every
// block it had and leaves no kept table in use, and the next run gives the
// results of an undisturbed one.
TEST(Core, MemoryThatCannotBeHadIsReportedBeforeAnythingIsWrittenAndAllIsGivenBack) {
    struct Refused {};
    const Params p = peaksParams();
    const auto inputs = [&] {
        auto a = std::make_unique<CallArgs>(p);
        fillPeaks(*a, 9);
        return a;
    };
    std::vector<double> undisturbed;
    for (const bool keep : {false, true}) {
        // The kept tables do not come from the hook.
        Ledger counting;
        {
            const auto a = inputs();
            PlainProblem plain(*a);
            plain.problem.keepWorkMemory = keep;
            tavrin::learn(plain.problem, counting.hooks());
            undisturbed = everythingWritten(*a);
        }
        for (const bool throws : {false, true})
            for (int refuse = 0; refuse < counting.allocations; ++refuse) {
                const std::string what = std::string(keep ? "kept tables, " : "") + (throws ? "throws" : "null") +
                                         " at allocation " + std::to_string(refuse);
                tavrin::releaseKeptMemory();
                const auto a = inputs();
                const std::vector<double> before = everythingWritten(*a);
                Ledger ledger;
                ledger.refuseAt = refuse;
                tavrin::Hooks hooks = ledger.hooks();
                if (throws)
                    hooks.allocate = [](void* c, std::size_t count, std::size_t size) -> void* {
                        auto& l = *static_cast<Ledger*>(c);
                        if (l.allocations == l.refuseAt) throw Refused{};
                        return l.hooks().allocate(c, count, size);
                    };
                PlainProblem plain(*a);
                plain.problem.keepWorkMemory = keep;
                bool thrown = false;
                try {
                    const tavrin::Outcome outcome = tavrin::learn(plain.problem, hooks);
                    EXPECT_EQ(outcome.fault, tavrin::FaultKind::OutOfMemory) << what;
                } catch (const Refused&) {
                    thrown = true;
                }
                EXPECT_EQ(thrown, throws) << what;
                EXPECT_TRUE(sameBits(everythingWritten(*a), before)) << what;
                EXPECT_TRUE(ledger.held.empty()) << what;
                EXPECT_TRUE(ledger.printed.empty()) << what;
                tavrin::releaseKeptMemory();
                EXPECT_EQ(tavrin::keptBytes(), 0u) << what << ": kept tables left in use";

                const auto again = inputs();
                PlainProblem next(*again);
                next.problem.keepWorkMemory = keep;
                Ledger fresh;
                EXPECT_EQ(tavrin::learn(next.problem, fresh.hooks()).fault, tavrin::FaultKind::None) << what;
                EXPECT_TRUE(sameBits(everythingWritten(*again), undisturbed)) << what;
            }
    }
    tavrin::releaseKeptMemory();
}

// A run stopped by the cancelled hook ends with FaultKind::Cancelled and
// gives back all its memory, kept tables included; the hook is asked only
// on the calling thread, and a hook that never stops the run changes
// nothing. Waiting past the polling interval, the hook is asked at each
// poll (the first is asked at once, in the initial scores).
TEST(Core, ACancelledRunStopsGivesBackEverythingAndTheNextRunIsRight) {
    Params p = peaksParams();
    p.numElement = 6;
    const auto run = [&](Ledger& ledger, tavrin::Outcome& outcome) {
        CallArgs a(p);
        fillPeaks(a, 4);
        PlainProblem plain(a);
        plain.problem.keepWorkMemory = true;
        plain.problem.numThreads = 4;
        outcome = tavrin::learn(plain.problem, ledger.hooks());
        EXPECT_TRUE(ledger.held.empty());
        return everythingWritten(a);
    };
    Ledger undisturbed;
    tavrin::Outcome plainOutcome;
    const std::vector<double> plainRun = run(undisturbed, plainOutcome);
    ASSERT_EQ(plainOutcome.fault, tavrin::FaultKind::None);
    const struct {
        const char* what;
        int stopAt;
        bool wait;
    } cases[] = {{"never", 0, false}, {"never, every poll asked", 0, true}, {"at once", 1, false},
                 {"at the second poll", 2, true}, {"at the fourth poll", 4, true}};
    for (const auto& c : cases) {
        tavrin::releaseKeptMemory();
        Ledger ledger;
        ledger.stopAt = c.stopAt;
        ledger.waitPastInterval = c.wait;
        tavrin::Outcome outcome;
        const std::vector<double> written = run(ledger, outcome);
        EXPECT_GE(ledger.asks, 1) << c.what;
        EXPECT_FALSE(ledger.askedElsewhere) << c.what << ": asked on a worker thread";
        if (c.stopAt == 0) {
            EXPECT_EQ(outcome.fault, tavrin::FaultKind::None) << c.what;
            EXPECT_TRUE(sameBits(written, plainRun)) << c.what;
        } else {
            EXPECT_EQ(outcome.fault, tavrin::FaultKind::Cancelled) << c.what;
            EXPECT_EQ(ledger.asks, c.stopAt) << c.what << ": asked again after it said stop";
            EXPECT_LT(outcome.numSelected, p.numElement) << c.what;
        }
        if (c.stopAt == 1) {
            EXPECT_EQ(outcome.numSelected, 0) << c.what;
        }
        tavrin::releaseKeptMemory();
        EXPECT_EQ(tavrin::keptBytes(), 0u) << c.what << ": kept tables left in use";
        Ledger fresh;
        tavrin::Outcome next;
        EXPECT_TRUE(sameBits(run(fresh, next), plainRun)) << c.what;
    }
    tavrin::releaseKeptMemory();
}

// Kept tables come back from one run to the next holding what the last run
// left; a run clears them or writes them in full before it reads them, so
// even blocks filled with NaN, out-of-range codes and links gives the
// results of fresh memory.
TEST(Core, KeptWorkMemoryIsReusedWithTheResultsOfFreshMemoryAndFreedOnClear) {
    tavrin::releaseKeptMemory();
    ASSERT_EQ(tavrin::keptBytes(), 0u);
    const Params p = peaksParams();
    const auto run = [&](bool keep) {
        CallArgs a(p);
        fillPeaks(a, 5);
        PlainProblem plain(a);
        plain.problem.keepWorkMemory = keep;
        Ledger ledger;
        const tavrin::Outcome outcome = tavrin::learn(plain.problem, ledger.hooks());
        EXPECT_EQ(outcome.fault, tavrin::FaultKind::None) << outcome.message;
        EXPECT_TRUE(ledger.held.empty());
        return everythingWritten(a);
    };
    const std::vector<double> fresh = run(false);
    EXPECT_EQ(tavrin::keptBytes(), 0u);
    EXPECT_TRUE(sameBits(run(true), fresh));
    const std::size_t kept = tavrin::keptBytes();
    EXPECT_GT(kept, 0u);
    // The kept tables, poisoned.
    tavrin::overwriteKeptMemory(0xff);
    EXPECT_TRUE(sameBits(run(true), fresh));
    EXPECT_EQ(tavrin::keptBytes(), kept) << "the second run took new memory";

    // A much smaller run does not hold on to a large block: it is given back
    // and blocks of the run's own size kept instead.
    void* large = tavrin::takeKeptBlock(kept * 4);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(tavrin::giveBackKeptBlock(large));
    EXPECT_EQ(tavrin::keptBytes(), kept * 4);
    EXPECT_TRUE(sameBits(run(true), fresh));
    EXPECT_EQ(tavrin::keptBytes(), kept) << "the small run kept the large block";

    // The command keeps them too, until it is cleared.
    CallArgs viaCommand(p);
    fillPeaks(viaCommand, 5);
    ASSERT_FALSE(viaCommand.run().raised);
    EXPECT_TRUE(sameBits(everythingWritten(viaCommand), fresh));
    EXPECT_EQ(tavrin::keptBytes(), kept);
    host::clearCommand();
    EXPECT_EQ(tavrin::keptBytes(), 0u);
}

// Runs on several threads at once share the kept memory: each takes blocks
// of its own (ThreadSanitizer runs this too). The inputs are made first, as
// fillPeaks draws from the one std::rand.
TEST(Core, RunsAtOnceOnKeptMemoryGiveTheResultsOfOne) {
    const Params p = peaksParams();
    std::vector<std::unique_ptr<CallArgs>> calls;
    for (int k = 0; k < 5; ++k) {
        calls.push_back(std::make_unique<CallArgs>(p));
        fillPeaks(*calls.back(), 7);
    }
    const auto run = [](CallArgs& a) {
        PlainProblem plain(a);
        plain.problem.keepWorkMemory = true;
        plain.problem.numThreads = 2;
        Ledger ledger;
        EXPECT_EQ(tavrin::learn(plain.problem, ledger.hooks()).fault, tavrin::FaultKind::None);
    };
    run(*calls[0]);
    std::vector<std::thread> threads;
    for (int k = 1; k < 5; ++k) threads.emplace_back(run, std::ref(*calls[static_cast<std::size_t>(k)]));
    for (auto& t : threads) t.join();
    const std::vector<double> alone = everythingWritten(*calls[0]);
    for (int k = 1; k < 5; ++k) EXPECT_TRUE(sameBits(everythingWritten(*calls[static_cast<std::size_t>(k)]), alone)) << k;
    tavrin::releaseKeptMemory();
    EXPECT_EQ(tavrin::keptBytes(), 0u);
}

TEST(Core, RefusesParametersWithTheInputAndTheRule) {
    const struct {
        const char* what;
        void (*change)(tavrin::Params&);
        tavrin::FaultKind fault;
        tavrin::Input input;
        const char* message;
    } cases[] = {
        {"halfSize -1", [](tavrin::Params& q) { q.halfSize = -1; }, tavrin::FaultKind::OutOfRange, tavrin::HalfSize,
         "needs halfSize >= 0; got -1"},
        {"NaN saturation", [](tavrin::Params& q) { q.saturation = std::nan(""); }, tavrin::FaultKind::NotFinite,
         tavrin::Saturation, "needs a finite value; got nan"},
        {"orientShiftLimit above numOrient", [](tavrin::Params& q) { q.orientShiftLimit = 4; }, tavrin::FaultKind::OutOfRange,
         tavrin::OrientShiftLimit, "needs 0 <= orientShiftLimit <= 3; got 4"},
    };
    for (const auto& c : cases) {
        CallArgs a(peaksParams());
        PlainProblem plain(a);
        c.change(plain.problem);
        Ledger ledger;
        const tavrin::Outcome outcome = tavrin::learn(plain.problem, ledger.hooks());
        EXPECT_EQ(outcome.fault, c.fault) << c.what;
        EXPECT_EQ(outcome.input, c.input) << c.what;
        EXPECT_STREQ(outcome.message, c.message) << c.what;
        EXPECT_EQ(ledger.allocations, 0) << c.what;
    }
}

}  // namespace
