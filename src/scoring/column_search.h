// The search of one grid column, written once for any vector width: it is
// included by pooled_scores.cpp once per instruction set (and once with
// scalar "lanes"), each time inside a namespace whose `Lanes` gives that
// set's registers (so there is no include guard). Lanes provides Reg, width, set1, load(a, stride), add, keep and
// store.
//
// best[i] and code[i] for the candidates i = 0 .. n - 1 of a column: from
// -1e10 and initialCode, each source in order replaces them where its value
// is strictly greater, so NaN never wins and the earlier of equal values
// stays. Two registers of candidates at a time are kept across all sources,
// each lane with the code of its winner; the codes are small whole numbers,
// exact in doubles. The lanes' compares and selects copy every value bit for
// bit, so every width gives the same tables.
template <bool withTurn>
void searchColumn(const Source* sources, int numSources, int stride, int n, double initialCode, double* best,
                  double* code) {
    using Reg = Lanes::Reg;
    constexpr int width = Lanes::width;
    int i = 0;
    for (; i + 2 * width <= n; i += 2 * width) {
        Reg b0 = Lanes::set1(-1e10), b1 = b0, k0 = Lanes::set1(initialCode), k1 = k0;
        const int at = i * stride, next = at + width * stride;
        for (int m = 0; m < numSources; ++m) {
            const Source& u = sources[m];
            const Reg base = Lanes::set1(u.base);
            const Reg c0 = withTurn ? Lanes::add(base, Lanes::load(u.turn + at, stride)) : base;
            const Reg c1 = withTurn ? Lanes::add(base, Lanes::load(u.turn + next, stride)) : base;
            Lanes::keep(Lanes::load(u.src + at, stride), c0, b0, k0);
            Lanes::keep(Lanes::load(u.src + next, stride), c1, b1, k1);
        }
        Lanes::store(best + i, b0);
        Lanes::store(best + i + width, b1);
        Lanes::store(code + i, k0);
        Lanes::store(code + i + width, k1);
    }
    for (; i < n; ++i) {
        double b = -1e10, k = initialCode;
        for (int m = 0; m < numSources; ++m) {
            const Source& u = sources[m];
            const double v = u.src[i * stride];
            if (v > b) {
                b = v;
                k = withTurn ? u.base + u.turn[i * stride] : u.base;
            }
        }
        best[i] = b;
        code[i] = k;
    }
}
