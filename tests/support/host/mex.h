// The part of the MEX interface that Tavrin1 uses, implemented by our own host
// over in-memory arrays (host.cpp). Compiled instead of MATLAB's or Octave's
// mex.h when the command runs without them, in the unit tests and the fuzzer.
#pragma once

#include <cstddef>

struct mxArray;
typedef std::size_t mwSize;
typedef std::size_t mwIndex;

double mxGetScalar(const mxArray* array);
double* mxGetPr(const mxArray* array);
mxArray* mxGetCell(const mxArray* cell, mwIndex index);
std::size_t mxGetNumberOfElements(const mxArray* array);
std::size_t mxGetM(const mxArray* array);
std::size_t mxGetN(const mxArray* array);
std::size_t mxGetNumberOfDimensions(const mxArray* array);
const char* mxGetClassName(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);
bool mxIsCell(const mxArray* array);

int mxGetString(const mxArray* array, char* buffer, std::size_t size);
void mxDestroyArray(mxArray* array);
// Answers "typeinfo" alone: the storage form Octave would report.
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);

void* mxCalloc(std::size_t n, std::size_t size);
void mxFree(void* block);

int mexPrintf(const char* format, ...);
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
// Registers the function the host calls when it clears the command
// (host::clearCommand).
int mexAtExit(void (*exitFunction)());

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
