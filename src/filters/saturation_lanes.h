// The saturating transform of a run of pixels, written once for any vector
// width: included by saturation.cpp once per instruction set (and once with
// scalar "lanes"), each time inside a namespace whose `Lanes` gives that
// set's registers (so there is no include guard), after the constants.
// Lanes provides Reg, width, set1, load, store, add, sub, mul, div, min (as
// SSE2's minpd: the second operand unless the first is less) and
// powerOfTwo (2^-k for the k that kRound left in the low bits).
//
// s tanh(q / s) = s (1 - t) / (1 + t), t = exp(-y), y = 2q / s, capped at
// kFlat; t = 2^-k exp(r), k = round(y / ln 2), r = k ln 2 - y, and exp(r) by
// its Taylor series, its terms summed in pairs (Estrin's scheme, shorter
// chains of dependent operations than Horner's).

// Taylor terms n and n + 1 of exp(r).
TAVRIN_ALWAYS_INLINE Lanes::Reg taylorPair(int n, Lanes::Reg r) {
    return Lanes::add(Lanes::set1(kTaylor.c[n]), Lanes::mul(Lanes::set1(kTaylor.c[n + 1]), r));
}

// The lanes' pixels from map on, in place.
TAVRIN_ALWAYS_INLINE void saturateAt(double* map, const double* scale, double s) {
    using Reg = Lanes::Reg;
    static_assert(kTerms == 14, "the sum below takes the terms to r^13");
    const Reg y = Lanes::min(Lanes::set1(kFlat), Lanes::mul(Lanes::load(map), Lanes::load(scale)));
    const Reg rounded = Lanes::add(Lanes::mul(y, Lanes::set1(kLog2e)), Lanes::set1(kRound));
    const Reg k = Lanes::sub(rounded, Lanes::set1(kRound));
    const Reg r = Lanes::add(Lanes::sub(Lanes::mul(k, Lanes::set1(kLn2High)), y), Lanes::mul(k, Lanes::set1(kLn2Low)));
    const Reg r2 = Lanes::mul(r, r), r4 = Lanes::mul(r2, r2), r8 = Lanes::mul(r4, r4);
    const Reg to3 = Lanes::add(taylorPair(0, r), Lanes::mul(taylorPair(2, r), r2));
    const Reg from4 = Lanes::add(taylorPair(4, r), Lanes::mul(taylorPair(6, r), r2));
    const Reg from8 = Lanes::add(taylorPair(8, r), Lanes::mul(taylorPair(10, r), r2));
    const Reg from12 = taylorPair(12, r);
    const Reg sum = Lanes::add(Lanes::add(to3, Lanes::mul(from4, r4)),
                               Lanes::mul(Lanes::add(from8, Lanes::mul(from12, r4)), r8));
    const Reg t = Lanes::mul(sum, Lanes::powerOfTwo(rounded));
    const Reg one = Lanes::set1(1.0);
    Lanes::store(map, Lanes::mul(Lanes::set1(s), Lanes::div(Lanes::sub(one, t), Lanes::add(one, t))));
}

// Whole registers, then the rest one lane at a time: the same value for a
// pixel whichever way it is reached.
inline void saturateRun(double* map, const double* scale, std::size_t n, double s) {
    std::size_t j = 0;
    for (; j + Lanes::width <= n; j += Lanes::width) saturateAt(map + j, scale + j, s);
    for (; j < n; ++j) scalar::saturateAt(map + j, scale + j, s);
}
