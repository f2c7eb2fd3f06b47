// The part of Octave's quit.h that Tavrin1 reads: the interrupt state that
// Octave's Ctrl-C handler sets (> 0: an interrupt is pending). Our host
// keeps it as a plain variable that tests set.
#pragma once

#include <csignal>

extern sig_atomic_t octave_interrupt_state;
