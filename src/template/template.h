// A learned template as every front keeps it: its file (JSON,
// "tavrin-template" version 1) and its CSV tables, written and read here
// only, so that every front writes the same bytes and refuses the same files.
#pragma once

#include "src/core/fault.h"
#include "src/filters/filters.h"
#include "src/options/options.h"

#include <string>
#include <vector>

namespace tavrin {

// The file's "filter" object: what the filter front end makes of the
// options, so that another program can make the same maps and a reader can
// see that it would.
struct TemplateFilter {
    std::string kind;  // "gabor-energy"
    FilterParameters parameters;
    double grayWeights[3] = {};
    double background = 0;
    double saturation = 0;
    double inhibitionCutoff = 0;
};
TemplateFilter templateFilter(const TemplateOptions& options);

struct TemplateElement {
    int orient = 0;  // from 0
    int x = 0;       // the row, from 1
    int y = 0;       // the column, from 1
    double mean = 0;
    double gain = 0;
};

struct Template {
    TemplateOptions options;
    TemplateFilter filter;                  // templateFilter(options)
    std::vector<TemplateElement> elements;  // in the order of selection
    std::vector<std::string> names;         // of the training images, UTF-8
    std::vector<double> imageScore;         // one per name; NaN allowed
};

// The largest template file that is read: a larger one is refused before
// it is read.
constexpr long long kMaxTemplateFileBytes = 64LL << 20;

// Whether `t` could be read back from its file: options that resolveOptions
// accepts, the filter of those options, at most numElement elements, each
// on the candidate grid of the options (orient 0..numOrient-1, x and y
// multiples of subsampleStep from (floor((h+1)/s) + 1 + L)*s to
// (floor((size-h)/s) - 1 - L)*s), with a finite mean above 0 and a finite
// gain; names in UTF-8, as many as scores. A BadTemplate fault whose subject
// is the field at fault ("elements[3].x") and whose message starts with it.
Fault checkTemplate(const Template& t);

// The file's text: every number the shortest text that reads back to the
// same double (formatNumber), NaN and Inf as null; strings with quotes,
// backslashes and control characters escaped, other bytes as they are.
std::string templateText(const Template& t);
// Writes templateText(t) after checkTemplate; BadTemplate or CannotWrite.
Fault writeTemplateFile(const Template& t, const std::string& path);

// Reads the template kept in `path`. UnreadableFile when it is missing, a
// folder or unreadable; BadTemplate, naming the file and the field at fault,
// when it is larger than kMaxTemplateFileBytes, not UTF-8, not JSON, cut
// short, nested deeper than the format, not "tavrin-template" version 1, or
// a field is missing, unknown, of the wrong type or fails checkTemplate (an
// option through resolveOptions, as learning checks it). The filter's
// numbers may differ from those of the options by 1e-12 of their size; `t`
// then holds the front end's own. `t` is written only when there is no fault.
Fault readTemplateFile(const std::string& path, Template& t);

// `text` as the whole content of the file at `path` (replaced if it
// exists); CannotWrite, subject the path, when it cannot be made or written.
Fault writeText(const std::string& text, const std::string& path);

// A CSV field quoted, inner quotes doubled, as spreadsheets read it.
std::string csvQuoted(const std::string& s);

// "step,orient,x,y,mean,gain": one row per element, step from 1; numbers
// as formatNumber writes them (NaN, Inf, -Inf as such).
std::string elementsCsvText(const Template& t);
Fault writeElementsCsv(const Template& t, const std::string& path);

// "image,name,score": one row per image, image from 1, the name quoted with
// inner quotes doubled. BadInput when the counts differ.
Fault scoresCsvText(const std::vector<std::string>& names, const std::vector<double>& scores, std::string& text);
Fault writeScoresCsv(const std::vector<std::string>& names, const std::vector<double>& scores, const std::string& path);

// "image,name,<headers>...": the table of scoresCsvText with a column of
// scores per header (images scored with several templates); a header that
// holds a comma, a quote or a line break is quoted. BadInput when a column
// does not hold a score per name or the headers and columns differ in count.
Fault scoresTableText(const std::vector<std::string>& names, const std::vector<std::string>& headers,
                      const std::vector<std::vector<double>>& columns, std::string& text);

}  // namespace tavrin
