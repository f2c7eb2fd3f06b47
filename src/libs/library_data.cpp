// The data of libc and libstdc++ that the static libraries of the front end
// read. Debian builds those libraries for executables: they load libc's
// stderr and some of libstdc++'s type_info objects PC-relative, which in a
// shared object (a MEX file, the Python module) works only for its own data.
// src/libs/copy_libs.sh points those references of the copies the builds
// link at the hidden objects here instead (the rename lines of
// src/sources.txt), so the libraries can be linked into each module and need
// no symbol of another copy of themselves.
#include <cstdio>
#include <cxxabi.h>
#include <typeinfo>

#define TAVRIN_HIDDEN __attribute__((visibility("hidden")))

// The libraries only pass it to fprintf and the like. Set when the module is
// loaded, before any of their code can run.
TAVRIN_HIDDEN std::FILE* tavrin_stderr = stderr;

// Lerc picks its code for an element type by comparing typeid(T) with
// typeid(signed char) and the others (type_info compares by name), and
// throws const char*: objects of libstdc++'s classes under the same names.
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_a("a");
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_h("h");
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_s("s");
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_t("t");
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_i("i");
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_j("j");
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_l("l");
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_m("m");
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_f("f");
TAVRIN_HIDDEN abi::__fundamental_type_info tavrin_typeinfo_d("d");
TAVRIN_HIDDEN abi::__pointer_type_info tavrin_typeinfo_PKc("PKc", abi::__pbase_type_info::__const_mask, &typeid(char));
