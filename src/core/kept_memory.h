// Memory that a process keeps from one run to the next for the tables of a
// run (the stored maxima and their argmax codes, which a run writes in full
// before it reads them, and the pooled scores and bucket links, which it
// clears first). Fresh memory costs a page fault and a zeroing by the
// system per page on every run; kept memory costs them once. Runs of the process share it, each block used by one run at a time,
// so runs on several threads at once are safe.
#pragma once

#include <cstddef>

namespace tavrin {

// A block of at least `bytes`, not zero-filled: a kept one not in use of at most twice that size, else
// a new one, the unused ones freed first (so what is kept follows the runs
// of the moment: runs of one size reuse their blocks, and a smaller run does
// not hold on to a much larger block). Null when the system has no memory.
void* takeKeptBlock(std::size_t bytes);
// Hands a block from takeKeptBlock back for a later run; false when the
// block is not one of them.
bool giveBackKeptBlock(void* block);
// Writes `value` over every kept block not in use, as if a run had left it
// there (the tests show that no run reads what an earlier one left).
void overwriteKeptMemory(unsigned char value);
// Frees every kept block that no run is using.
void releaseKeptMemory();
// Bytes kept, in use or not.
std::size_t keptBytes();

}  // namespace tavrin
