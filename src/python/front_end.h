// The front end's functions of tavrin._core (front_end.cpp), added to the
// module beside the learning core's.
#pragma once

#include <pybind11/pybind11.h>

void addFrontEnd(pybind11::module_& m);
