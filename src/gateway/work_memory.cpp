/*
 * Hands out zero-filled vectors and row tables from MATLAB's own allocator, and takes the tables
 * back.
 */
#include "learn_state.h"

#include "mex.h"

namespace tavrin {
namespace {

template <typename T>
T* allocZeroed(int n) {
    return static_cast<T*>(mxCalloc(static_cast<mwSize>(n), sizeof(T)));
}

template <typename T>
T** allocRows(int count, int length) {
    // Each row is its own block, so rows are not contiguous and one cannot be indexed into the
    // next.
    T** rows = allocZeroed<T*>(count);
    for (int r = 0; r < count; ++r) rows[r] = allocZeroed<T>(length);
    return rows;
}

// `count` must be the one given to allocRows: a smaller one leaves rows unfreed, a larger one
// reads past the table.
template <typename T>
void releaseRows(T** rows, int count) {
    for (int r = 0; r < count; ++r) mxFree(rows[r]);
    // The table goes last, since the loop reads the row pointers from it.
    mxFree(rows);
}

}  // namespace

double* allocDoubles(int n) { return allocZeroed<double>(n); }
int* allocInts(int n) { return allocZeroed<int>(n); }
double** allocDoubleRows(int count, int length) { return allocRows<double>(count, length); }
int** allocIntRows(int count, int length) { return allocRows<int>(count, length); }
void freeRows(double** rows, int count) { releaseRows(rows, count); }
void freeRows(int** rows, int count) { releaseRows(rows, count); }

}  // namespace tavrin
