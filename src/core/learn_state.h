// The record of one learning run: its parameters and views of the caller's
// arrays (the Problem), the derived scalars, the work arrays the stages build
// and the hooks through which the stages reach the host. One LearnState is
// made per run and handed to every stage; its WorkMemory owns every work
// array, so nothing survives a run, however the run ends.
#pragma once

#include "src/core/grid.h"
#include "src/core/problem.h"
#include "src/core/work_memory.h"
#include "src/core/worker_pool.h"

#include <atomic>
#include <chrono>
#include <cstddef>

namespace tavrin {

// Where a local maximum was found.
struct ArgMax {
    int x = 0;
    int y = 0;
    int orient = 0;
};

// One refresh of a stored maximum (its search made again after a
// suppression), kept until its correction of the pooled score is applied:
// the candidate's cell and pixel, the maximum and code that the search
// replaced, and the maximum it found.
struct Refresh {
    int cell, pixel;
    unsigned oldCode;
    double old, fresh;
};

// An image to suppress in the present selection step, around the place
// where it found the element.
struct Suppression {
    int image;
    ArgMax max;
};

// The caller's request to stop (Hooks::cancelled): asked on the calling
// thread at most once an interval, and seen by the workers through a flag.
// A state is copied only before its threads start.
class Cancellation {
public:
    static constexpr std::chrono::milliseconds interval{10};
    Cancellation() = default;
    Cancellation(const Cancellation& other) : asked_(other.asked()), lastPoll_(other.lastPoll_) {}
    Cancellation& operator=(const Cancellation& other) {
        asked_.store(other.asked(), std::memory_order_relaxed);
        lastPoll_ = other.lastPoll_;
        return *this;
    }
    // On the calling thread: asks the hook, unless it was asked less than an
    // interval ago; whether the run is to stop.
    bool poll(const Hooks& hooks);
    // On any thread: whether the hook has asked the run to stop.
    bool asked() const { return asked_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> asked_{false};
    std::chrono::steady_clock::time_point lastPoll_{};
};

struct LearnState : Problem {
    Hooks hooks;
    WorkMemory memory;  // owns every work array below
    Cancellation cancel;

    // Derived.
    double bucketWidth = 0.0;
    int topBucket = -1;  // highest non-empty bucket; -1 once every bucket is empty

    // Shift tables: numOrient rows of 2R + 1 offsets, step l at column l + R,
    // where R = shiftReach keeps only the steps that can land on a map.
    int shiftReach = 0;
    int** shiftX = nullptr;
    int** shiftY = nullptr;
    int** shiftOffset = nullptr;  // shiftX + shiftY * sizeX: the step as a pixel offset

    // The threads of the run; null when the stages run on the calling
    // thread alone (or make their own threads, when called one by one).
    WorkerPool* pool = nullptr;

    // Pooled score per candidate: row o, sizeX * sizeY entries addressed by
    // pixelIndex, so that every position a window reaches has an entry.
    double** pooledScore = nullptr;

    // Per image and candidate (row i + o * numImage), only at the locations
    // of the candidate grid: entry gridCell(x, y). localMax holds the local
    // maximum; argCode where it was found, as the step l and turn k of the
    // search: (l + shiftReach) * (2 Lo + 1) + k + Lo, in codeBytes bytes.
    CandidateGrid grid;
    int gridRows = 0, numCells = 0;
    double** localMax = nullptr;
    unsigned char** argCode = nullptr;
    int codeBytes = 1;
    int numCodes = 0;
    int* codeStep = nullptr;  // l + shiftReach of each code
    int* codeTurn = nullptr;  // k + Lo of each code

    // The refreshes of one selection step, refreshCapacity per image in
    // orientation order, those of image i and orientation o from entry
    // refreshStart[i * (numOrient + 1) + o] on; and each image's cells to
    // refresh in one orientation, cellCapacity per image.
    Refresh* refreshes = nullptr;
    int refreshCapacity = 0;
    int* refreshStart = nullptr;
    int* refreshCells = nullptr;
    int cellCapacity = 0;
    // Per participant of the run's threads: which factors of a suppression
    // are exactly 0, numOrient tables of zeroRows * zeroColumns flags
    // centred on the suppression and wide enough for every stored maximum a
    // refresh window can name (0 outside the factor window); and the
    // 2 Lo + 1 maps one refresh reads.
    int zeroRows = 0, zeroColumns = 0;
    unsigned char* zeroFactors = nullptr;
    int* zeroBuiltFor = nullptr;  // per participant: 1 + the suppression orientation its tables hold, or 0
    Box* zeroBoxes = nullptr;     // per participant and orientation: the box of its 0 flags
    Box* shiftBoxes = nullptr;    // per orientation: the box of its shifts
    // Per orientation and argmax code: where that maximum lies in the flag
    // tables relative to its candidate, numOrient * numCodes entries.
    int* zeroOffset = nullptr;
    const double** turnMaps = nullptr;
    Suppression* suppressed = nullptr;  // numImage entries

    // Bucket lists: links are (x, y, orientation) triples.
    int* bucketHeadX = nullptr;
    int* bucketHeadY = nullptr;
    int* bucketHeadOrient = nullptr;
    int** nextX = nullptr;
    int** nextY = nullptr;
    int** nextOrient = nullptr;
    int** prevX = nullptr;
    int** prevY = nullptr;
    int** prevOrient = nullptr;
    int** bucketOf = nullptr;
    int* windowBuckets = nullptr;  // the wanted bucket of each entry of a re-bucketing window
};

// The state of a run of `problem`: its parameters and views, the derived
// bucket width and the hooks; no work array yet.
LearnState makeState(const Problem& problem, const Hooks& hooks);

// Linear index of 1-based entry (x, y) of a column-major array with `rows` rows.
inline int pixelIndex(int x, int y, int rows, int /*cols*/) { return (x - 1) + (y - 1) * rows; }

// Entry of grid location (x, y) in the per-image tables; -1 off the grid.
inline int gridCell(const LearnState& s, int x, int y) {
    const int step = s.subsampleStep;
    if (x % step != 0 || y % step != 0) return -1;
    const int i = x / step - s.grid.first, j = y / step - s.grid.first;
    if (i < 0 || j < 0 || x / step > s.grid.lastX || y / step > s.grid.lastY) return -1;
    return i + j * s.gridRows;
}

inline unsigned argCodeAt(const LearnState& s, int row, int cell) {
    const unsigned char* r = s.argCode[row];
    switch (s.codeBytes) {
        case 1: return r[cell];
        case 2: return reinterpret_cast<const unsigned short*>(r)[cell];
        default: return reinterpret_cast<const unsigned*>(r)[cell];
    }
}

inline void setArgCode(LearnState& s, int row, int cell, unsigned code) {
    unsigned char* r = s.argCode[row];
    switch (s.codeBytes) {
        case 1: r[cell] = static_cast<unsigned char>(code); break;
        case 2: reinterpret_cast<unsigned short*>(r)[cell] = static_cast<unsigned short>(code); break;
        default: reinterpret_cast<unsigned*>(r)[cell] = code;
    }
}

// The position that code `code` of candidate (orient, x, y) names.
inline ArgMax decodeArgMax(const LearnState& s, int orient, int x, int y, unsigned code) {
    const int l = s.codeStep[code], k = s.codeTurn[code] - s.orientShiftLimit;
    return {x + s.shiftX[orient][l], y + s.shiftY[orient][l], turnedOrient(orient, k, s.numOrient)};
}

// Zero-filled work memory from the installed allocate hook, owned by
// s.memory; OutOfMemory when the hook has none.
int* allocInts(LearnState& s, int n);
void* allocBlock(LearnState& s, std::size_t count, std::size_t size);
// Gives back a stage's scratch before the run ends.
void giveBack(LearnState& s, void* block);
// A table length that the 32-bit indices hold; a longer one is more memory
// than a call can have (OutOfMemory).
int tableLength(long long entries);
// Tables of `count` rows of `length` entries, the rows one after the other
// in one block (rows[0]): one allocation and one run of pages instead of
// one per row. allocIntRows takes its block from the hook, zero-filled; the
// large tables take theirs from the memory the process keeps when the
// front asks for it (keepWorkMemory), filled as `fill` says.
int** allocIntRows(LearnState& s, int count, int length);
double** allocDoubleTable(LearnState& s, int count, int length, Fill fill);
int** allocIntTable(LearnState& s, int count, int length, Fill fill);
unsigned char** allocByteTable(LearnState& s, int count, int length, Fill fill);

// How many participants forEachItem uses for `count` items, so that a stage
// can obtain scratch memory for each before the work starts.
inline int numParticipants(const LearnState& s, int count) {
    if (s.pool != nullptr) return s.pool->size();
    return count < s.numThreads ? (count < 1 ? 1 : count) : s.numThreads;
}

// Runs job(item, participant) for the items 0 .. count - 1 on the run's
// threads; a stage called on its own starts numThreads threads for the call.
template <typename Job>
void forEachItem(const LearnState& s, int count, Job job) {
    if (s.pool != nullptr) {
        s.pool->run(count, job);
        return;
    }
    WorkerPool pool(numParticipants(s, count));
    pool.run(count, job);
}

// Whether the run is to stop, for a job of forEachItem: participant 0, the
// calling thread, asks the cancelled hook (Cancellation::poll); the others
// read the answer.
inline bool stopAsked(LearnState& s, int participant) {
    return participant == 0 ? s.cancel.poll(s.hooks) : s.cancel.asked();
}

// One printed line and one warning through the installed hooks.
void printLine(const LearnState& s, const char* format, ...);
void warn(const LearnState& s, Warning warning, const char* format, ...);

}  // namespace tavrin
