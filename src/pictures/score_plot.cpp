// The plot of the mean score and the gain of each step.
#include "src/pictures/pictures.h"

#include "src/options/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace tavrin {
namespace {

constexpr Rgb kBlue{26, 77, 204};
constexpr Rgb kRedCurve{217, 26, 26};
constexpr Rgb kGridLine{230, 230, 230};
constexpr Rgb kZeroLine{150, 150, 150};
// The width and the height of the plot's frame are fixed; the height of the whole picture follows
// in scorePlot from the text lines and notes around the frame.
constexpr int kWidth = 720;
constexpr int kPlotHeight = 300;
constexpr int kTextSize = 13;
constexpr int kLegendSize = 14;

// Round steps for about five ticks across a span: 1, 2 or 5 times 10^power.
struct TickStep {
    double step;
    int decimals;  // enough to tell the ticks apart
};

// Takes the smallest listed multiple that is not below a fifth of the span. A span of 12 gives raw
// 2.4 and power 0, so 1 and 2 are too small and the step is 5. The span must be above 0, since
// log10 of 0 has no finite value to cast.
TickStep tickStep(double span) {
    const double raw = span / 5;
    int power = static_cast<int>(std::floor(std::log10(raw)));
    for (const double multiple : {1.0, 2.0, 5.0, 10.0}) {
        const double step = multiple * std::pow(10.0, power);
        if (step >= raw || multiple == 10) {
            // Ten times the power belongs to the next decade and needs one decimal fewer: a span
            // of 3 gives raw 0.6 and power -1, the step becomes 1, and its labels have no
            // decimals.
            if (multiple == 10) ++power;
            return TickStep{step, std::max(0, -power)};
        }
    }
    return TickStep{raw, 0};
}

std::vector<double> finite(const std::vector<double>& values) {
    std::vector<double> out;
    for (const double v : values)
        if (std::isfinite(v)) out.push_back(v);
    return out;
}

// The steps labelled along the step axis: 1 and the multiples of a round step.
std::vector<int> stepTicks(int n) {
    // Step 1 is labelled whatever n is, even when there are no steps.
    std::vector<int> ticks{1};
    if (n <= 1) return ticks;
    // Few steps give a fraction, which the cast turns into 0: for n = 3 the step is 0.5. Without
    // the maximum the loop below would never advance.
    const int step = std::max(1, static_cast<int>(tickStep(n - 1).step));
    // For n = 20 the step is 5 and the labels are 1, 5, 10, 15 and 20. The test on k keeps 1 from
    // appearing twice when the step is 1.
    for (int k = step; k <= n; k += step)
        if (k > 1) ticks.push_back(k);
    return ticks;
}

void drawText(Font& font, Raster& raster, const std::string& text, int size, int left, int baseline, Rgb colour) {
    font.draw(raster, decodeUtf8(text), size, left, baseline, colour, 0, raster.cols);
}

int textWidth(Font& font, const std::string& text, int size) { return font.width(decodeUtf8(text), size); }

}  // namespace

PlotAxis scoreAxis(const std::vector<double>& means, const std::vector<double>& gains, double threshold) {
    std::vector<double> values = finite(means);
    for (const double v : finite(gains)) values.push_back(v);
    if (std::isfinite(threshold)) values.push_back(threshold);
    // Besides putting 0 on the axis, this keeps the list from being empty when no mean, gain or
    // threshold is finite, as min_element would then return end().
    values.push_back(0);
    const double lo = *std::min_element(values.begin(), values.end());
    const double hi = *std::max_element(values.begin(), values.end());
    const TickStep t = tickStep(hi > lo ? hi - lo : 1);
    // The axis runs from the tick at or below the lowest value to the one at
    // or above the highest, so values below 0 always have a labelled tick
    // below them. Ticks are whole multiples of the step, so that 0 is
    // exactly 0 and labels do not drift.
    const long long first = static_cast<long long>(std::floor(lo / t.step));
    const long long last = static_cast<long long>(std::ceil(hi / t.step));
    // Values from -0.3 to 1.1 give a step of 0.5, first = floor(-0.6) = -1 and last = ceil(2.2) =
    // 3, so the axis runs from -0.5 to 1.5 with five ticks.
    PlotAxis axis;
    axis.lo = static_cast<double>(first) * t.step;
    axis.hi = static_cast<double>(last) * t.step;
    for (long long k = first; k <= last; ++k) {
        axis.ticks.push_back(static_cast<double>(k) * t.step);
        char label[32];
        std::snprintf(label, sizeof label, "%.*f", t.decimals, static_cast<double>(k) * t.step);
        // Zero is written without decimals even when its neighbours have them, as in -0.5, 0, 0.5.
        axis.labels.push_back(k == 0 ? "0" : label);
    }
    return axis;
}

// Measures the texts first, since they decide where the frame lies, then paints from back to
// front: grid and axes, the threshold, the gains, the means, and at the end the threshold's label,
// the legend and the notes.
Fault scorePlot(const std::vector<double>& means, const std::vector<double>& gains, double threshold,
                const std::string& fontFile, Raster& out) {
    // Equal lengths are needed further on, where std::equal walks the means for as long as there
    // are gains and both curves are read up to n.
    if (means.size() != gains.size()) return makeFault(FaultKind::BadInput, "gains", "every step needs a mean and a gain");
    Font font;
    if (Fault fault = font.open(fontFile)) return fault;
    try {
        const int n = static_cast<int>(means.size());
        const PlotAxis axis = scoreAxis(means, gains, threshold);
        const std::vector<double> finiteGains = finite(gains);
        // all_of is true for an empty list, so without the first test a plot with no finite gain
        // would carry the note. Gains that are not finite do not count.
        const bool allNegative = !finiteGains.empty() &&
                                 std::all_of(finiteGains.begin(), finiteGains.end(), [](double g) { return g < 0; });
        std::vector<std::string> notes;
        if (allNegative) {
            notes.push_back("Every gain is negative: the cost of searching the shifts and turns makes gains negative.");
            notes.push_back("That is no failure: the elements are ranked by their mean score.");
        }
        // NaN is not equal to itself, so a step that lacks both values needs its own case to count
        // as the same.
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        const bool gainsAreMeans = n > 0 && std::equal(gains.begin(), gains.end(), means.begin(), same);
        if (gainsAreMeans) notes.push_back("Every gain equals its mean score (square-root mode): the gains lie under the means.");

        const int line = font.lineHeight(kTextSize), ascent = font.ascent(kTextSize);
        int labelWidth = 0;
        for (const std::string& label : axis.labels) labelWidth = std::max(labelWidth, textWidth(font, label, kTextSize));
        const int legendTop = 10;
        const int notesTop = legendTop + font.lineHeight(kLegendSize) + 4;
        // Every note moves the plot down by one line. The last line added is room for the word
        // "score" above the frame.
        const int plotTop = notesTop + static_cast<int>(notes.size()) * line + 8 + line;
        // The labels end 8 pixels left of the frame, so labelWidth + 20 leaves 12 pixels before
        // the picture's edge; short labels still get a margin of 50.
        const int plotLeft = std::max(50, labelWidth + 20), plotRight = kWidth - 24;
        const int plotBottom = plotTop + kPlotHeight;
        // The two lines below the frame hold the step numbers and the word "step".
        out = Raster(plotBottom + 2 * line + 20, kWidth, kWhite);

        // The ends of both axes lie this far inside the frame, so that no dot sits on it.
        const double inset = 10;
        // Rows grow downwards, so a higher value is subtracted from the bottom. On an axis from 0
        // to 1 the value 0.5 lies 10 + 0.5 * 280 = 150 pixels above plotBottom.
        auto rowOf = [&](double v) {
            return plotBottom - inset - (v - axis.lo) / (axis.hi - axis.lo) * (plotBottom - plotTop - 2 * inset);
        };
        // k counts from 1. The maximum avoids dividing by 0 for a single step, which then sits at
        // the left end.
        auto colOf = [&](int k) {
            return plotLeft + inset + (k - 1) * (plotRight - plotLeft - 2 * inset) / std::max(n - 1, 1);
        };

        // Grid lines and value ticks, 0 stronger when values lie below it.
        for (std::size_t t = 0; t < axis.ticks.size(); ++t) {
            const int row = static_cast<int>(std::lround(rowOf(axis.ticks[t])));
            const bool zero = axis.ticks[t] == 0 && axis.lo < 0;
            fillRect(out, row, plotLeft, 1, plotRight - plotLeft, zero ? kZeroLine : kGridLine);
            fillRect(out, row, plotLeft - 4, 1, 4, kBlack);
            // Aligned right against the tick. The baseline lies about a third of the ascent below
            // the line, which centres the digits on it: an ascent of 12 gives 4 pixels.
            drawText(font, out, axis.labels[t], kTextSize, plotLeft - 8 - textWidth(font, axis.labels[t], kTextSize),
                     row + ascent * 36 / 100, kBlack);
        }
        for (const int k : stepTicks(n)) {
            const int col = static_cast<int>(std::lround(colOf(k)));
            fillRect(out, plotBottom, col, 4, 1, kBlack);
            const std::string label = std::to_string(k);
            drawText(font, out, label, kTextSize, col - textWidth(font, label, kTextSize) / 2, plotBottom + 6 + ascent,
                     kBlack);
        }
        // Painted after the grid lines, which start in this same column and would otherwise break
        // the axis.
        fillRect(out, plotTop, plotLeft, plotBottom - plotTop + 1, 1, kBlack);
        fillRect(out, plotBottom, plotLeft, 1, plotRight - plotLeft, kBlack);
        drawText(font, out, "score", kTextSize, plotLeft - 8 - textWidth(font, "score", kTextSize) / 2,
                 plotTop - line + ascent - 4, kBlack);
        drawText(font, out, "step", kTextSize, (plotLeft + plotRight - textWidth(font, "step", kTextSize)) / 2,
                 plotBottom + 6 + line + ascent, kBlack);

        // Gains first, so that the means the selection ranks by lie on top.
        const std::vector<double>* series[2] = {&gains, &means};
        // The same index picks series, colours, curves and the legend's names: 0 for the gains, 1
        // for the means.
        const Rgb colours[2] = {kRedCurve, kBlue};
        std::vector<Coverage> curves(2, Coverage(out.rows, out.cols));
        for (int s = 0; s < 2; ++s) {
            const std::vector<double>& v = *series[s];
            for (int k = 1; k <= n; ++k) {
                const double a = v[static_cast<std::size_t>(k - 1)];
                // A value that is not finite leaves a hole: it gets no dot, and its neighbours are
                // not joined across it.
                if (!std::isfinite(a)) continue;
                curves[s].disc(rowOf(a), colOf(k), 2.5);
                // k < n must be tested first, because at the last step v[k] lies past the end.
                if (k < n && std::isfinite(v[static_cast<std::size_t>(k)]))
                    curves[s].segment(rowOf(a), colOf(k), rowOf(v[static_cast<std::size_t>(k)]), colOf(k + 1), 2);
            }
        }
        // The threshold applies to the means: dashed in their colour, under the curves.
        if (std::isfinite(threshold)) {
            // A Coverage of its own keeps the dashes out of curves, so they do not count when the
            // label's place is chosen below.
            Coverage dashes(out.rows, out.cols);
            dashes.dashes(rowOf(threshold), plotLeft + 1, plotRight, 1.5, 8, 5);
            dashes.layOn(out, kBlue);
        }
        for (int s = 0; s < 2; ++s) curves[s].layOn(out, colours[s]);
        // Its label, at the end of the line and on the side of it that the
        // curves cross least.
        if (std::isfinite(threshold)) {
            const std::string label = "threshold " + formatNumber(threshold) + " (applies to the mean)";
            const int width = textWidth(font, label, kTextSize);
            const int row = static_cast<int>(std::lround(rowOf(threshold)));
            // Two ends of the line and two sides of it make four places to try, the right end
            // above the line first.
            const int lefts[2] = {plotRight - 6 - width, plotLeft + 6};
            const int baselines[2] = {row - 5, row + 5 + ascent};
            int bestLeft = lefts[0], bestBaseline = baselines[0];
            // Below 0 means that no place has been accepted yet. Later places must be crossed
            // strictly less, so a tie keeps the earlier one.
            double least = -1;
            for (const int left : lefts) {
                for (const int baseline : baselines) {
                    // A text that would leave the frame is passed over, as above a threshold close
                    // to the top. If no place fits, the right end above the line stays.
                    if (baseline - ascent < plotTop || baseline > plotBottom) continue;
                    double crossed = 0;
                    // Summed from the curves' shares and not from the painted raster, where grid
                    // lines would count too.
                    for (const Coverage& curve : curves) crossed += curve.within(baseline - ascent, left, line, width);
                    if (least < 0 || crossed < least) {
                        least = crossed;
                        bestLeft = left;
                        bestBaseline = baseline;
                    }
                }
            }
            drawText(font, out, label, kTextSize, bestLeft, bestBaseline, kBlue);
        }
        if (n == 0)
            drawText(font, out, "no element", kLegendSize,
                     (plotLeft + plotRight - textWidth(font, "no element", kLegendSize)) / 2, (plotTop + plotBottom) / 2,
                     kBlack);

        // The legend, on one line above the plot, and the notes under it.
        int at = plotLeft;
        // Two thirds of the way from the text's top to its baseline, near the middle of the small
        // letters.
        const int legendRow = legendTop + font.ascent(kLegendSize) * 2 / 3;
        const char* names[2] = {"gain", "mean score"};
        // Counts down so that the mean score comes first in the legend although the gains are
        // drawn first.
        for (int s = 1; s >= 0; --s) {
            Coverage sample(out.rows, out.cols);
            sample.segment(legendRow, at, legendRow, at + 24, 2);
            sample.disc(legendRow, at + 12, 2.5);
            sample.layOn(out, colours[s]);
            drawText(font, out, names[s], kLegendSize, at + 30, legendTop + font.ascent(kLegendSize), kBlack);
            // 30 pixels for the sample and its gap, then the name, then 30 pixels before the next
            // entry.
            at += 30 + textWidth(font, names[s], kLegendSize) + 30;
        }
        for (std::size_t k = 0; k < notes.size(); ++k)
            drawText(font, out, notes[k], kTextSize, plotLeft, notesTop + static_cast<int>(k) * line + ascent, kBlack);
    } catch (const std::bad_alloc&) {
        return makeFault(FaultKind::OutOfMemory, "", "not enough memory for the picture");
    }
    return Fault();
}

}  // namespace tavrin
