/*
 * Reduces the outcome of a call to one 64-bit number. callDigest feeds array values, printed text
 * and warnings into a single running hash, so their order counts as well as their content. Array
 * shapes are not hashed, only the values.
 */
#include "tests/support/digest.h"

#include "src/core/arguments.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace testing_support {
namespace {

class Fnv1a {
public:
    // The xor comes before the multiplication, as FNV-1a requires, and the unsigned product wraps
    // modulo 2^64.
    void byte(unsigned char b) { h_ = (h_ ^ b) * 1099511628211ull; }
    // Least significant byte first, whatever the machine's byte order.
    void value(double v) {
        if (std::isnan(v)) v = std::numeric_limits<double>::quiet_NaN();
        std::uint64_t bits;
        // Copying the bits keeps differences that == would hide, such as 0.0 against -0.0.
        std::memcpy(&bits, &v, sizeof bits);
        for (int k = 0; k < 8; ++k) byte(static_cast<unsigned char>(bits >> (8 * k)));
    }
    // With its terminating zero, so that "ab" + "c" differs from "a" + "bc".
    void text(const std::string& s) {
        for (char c : s) byte(static_cast<unsigned char>(c));
        byte(0);
    }
    std::uint64_t get() const { return h_; }

private:
    std::uint64_t h_ = 1469598103934665603ull;
};

}  // namespace

std::uint64_t callDigest(const CallArgs& args, const host::CallResult& result) {
    Fnv1a digest;
    const auto fold = [&](const mxArray* array) {
        for (double v : *array->data) digest.value(v);
    };
    for (int k = 0; k < tavrin::NumInputs; ++k) {
        // Pure inputs are skipped, so the digest depends on them only through what the call makes
        // of them.
        if (!tavrin::kInputs[k].written) continue;
        const mxArray* arg = args.args[static_cast<std::size_t>(k)];
        if (arg->classId == host::ClassId::Cell)
            for (const mxArray* element : arg->cells) fold(element);
        else
            fold(arg);
    }
    digest.text(result.printed);
    for (const host::Message& w : result.warnings) {
        digest.text(w.id);
        digest.text(w.text);
    }
    return digest.get();
}

}  // namespace testing_support
