// The template file and the CSV tables: hard numbers and names round trip
// to the bit, refused files name the file and the field, and the files the
// old Octave and Python fronts wrote read to the same numbers and write back
// to the same bytes.
#include "src/template/template.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace tavrin;

namespace {

// Checks the template reader and writer and the CSV tables against exact text, exact bits and
// stored files. sample builds a small valid template, roundTrip sends one through a file and back,
// and replaced spoils one piece of the written text to make a refused file. The expected messages
// therefore depend on both sample's numbers and the writer's layout. The last test reads the
// folders under kOld, compares each template with the CSV tables beside it, and writes everything
// back for a byte comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The build must define TAVRIN_TEST_DATA as a string. The closing slash matters, because file and
// folder names are appended to this directly.
const std::string kOld = std::string(TAVRIN_TEST_DATA) + "/old/";

// Binary mode keeps each byte as stored, which the byte comparisons need. A file that cannot be
// opened gives an empty string and no error, so a missing file shows up only as a failed
// comparison or count.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the file is complete before the
// caller reads it. A failed write is not reported here.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A path of the running test's own: ctest runs the tests side by side.
std::string tempPath(const std::string& name) {
    // current_test_info is null outside a running test, so this may be called only from a test
    // body or its helpers. The process id also keeps two simultaneous runs of the same test apart.
    return testing::TempDir() + "tavrin_template_" + testing::UnitTest::GetInstance()->current_test_info()->name() +
           "_" + std::to_string(getpid()) + "_" + name;
}

// Equality on doubles would accept 0.0 for -0.0; comparing the stored patterns tells them apart.
// Copying with memcpy reads the pattern without breaking the aliasing rules.
std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A valid template: default options (80 x 80, halfSize 4, step 1, shift
// limit 3: the candidates span 9..72), unless `step2` asks for subsampleStep
// 2 (candidates on the even numbers 10..70).
Template sample(bool step2 = false) {
    GivenOptions given;
    if (step2) given[Option::SubsampleStep] = GivenValue{GivenValue::Number, {2}, ""};
    Template t;
    // A Fault tests as true when something went wrong, so EXPECT_FALSE asks for success here and
    // below.
    EXPECT_FALSE(resolveOptions(given, nullptr, t.options));
    // The filter has to be derived after the options are resolved: the reader refuses a file whose
    // filter differs from what its options give.
    t.filter = templateFilter(t.options);
    // Orientation, row, column, mean and gain. The refused-file cases search for these values as
    // text, such as "x": 40 for the second element, so a change here must be carried over there.
    // The rows and columns are even and within 10..70, which keeps them valid for step 2 as well.
    t.elements = {{3, 10, 70, 4.5, -0.25}, {15, 40, 12, 0.75, 1.5}};
    t.names = {"a.png", "b.png"};
    t.imageScore = {12.5, 7.25};
    return t;
}

Template roundTrip(const Template& t) {
    const std::string path = tempPath("round_trip.json");
    // These checks do not stop the test, so after a failed write or read the returned template may
    // lack its lists. Callers must assert the sizes before indexing.
    EXPECT_FALSE(writeTemplateFile(t, path));
    Template back;
    const Fault f = readTemplateFile(path, back);
    EXPECT_FALSE(f) << f.message;
    return back;
}

TEST(Template, HardNumbersAndNamesRoundTripToTheBit) {
    Template t = sample();
    // Rows and columns 9 and 72 are the two ends of the candidate grid, and 0 and 15 the first and
    // last orientation. 5e-324 is the smallest positive double. A mean must be above 0, so the
    // negative values and -0.0 are tried as gains.
    t.elements = {{0, 9, 9, 5e-324, -0.1}, {15, 72, 72, 1e300, 123456789.12345679}, {7, 40, 41, 0.1, -0.0}};
    // Seven names, matched by the seven scores below. The one with a zero byte passes its length,
    // 8, because a plain literal would end after "nul".
    t.names = {"say \"hi\"",
               "back\\slash",
               "tab\there",
               "new\nline",
               std::string("nul\0byte", 8),
               "Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x98\x80",
               ""};
    t.imageScore = {5e-324, 1e300, -0.1, 123456789.12345679, kNaN, -0.0, 2.2250738585072014e-308};
    const Template back = roundTrip(t);
    ASSERT_EQ(back.elements.size(), t.elements.size());
    for (std::size_t k = 0; k < t.elements.size(); ++k) {
        EXPECT_EQ(bits(back.elements[k].mean), bits(t.elements[k].mean)) << k;
        EXPECT_EQ(bits(back.elements[k].gain), bits(t.elements[k].gain)) << k;
    }
    EXPECT_EQ(back.names, t.names);
    ASSERT_EQ(back.imageScore.size(), t.imageScore.size());
    // NaN is written as null, so its bit pattern cannot survive; entry 4 is asked only to be NaN
    // and is left out of the bit comparison.
    EXPECT_TRUE(std::isnan(back.imageScore[4]));
    for (std::size_t k : {0, 1, 2, 3, 5, 6}) EXPECT_EQ(bits(back.imageScore[k]), bits(t.imageScore[k])) << k;

    // The round trip alone would also pass if reader and writer shared a mistake, so the written
    // spelling is checked as well.
    const std::string text = templateText(t);
    for (const char* written :
         {"\"mean\": 5e-324", "\"mean\": 1e+300", "\"gain\": -0.1", "\"gain\": 123456789.12345679", "\"gain\": -0.0",
          "null", "\"say \\\"hi\\\"\"", "\"back\\\\slash\"", "\"tab\\u0009here\"", "\"new\\u000aline\"",
          "\"nul\\u0000byte\"", "\"Caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x98\x80\""})
        EXPECT_NE(text.find(written), std::string::npos) << written;
}

TEST(Template, InfinityIsNullAndNoElementsAnEmptyList) {
    Template t = sample();
    t.elements.clear();
    // JSON has no infinities: both signs become null and come back as NaN, so the sign is lost.
    t.imageScore = {kInf, -kInf};
    const std::string text = templateText(t);
    EXPECT_NE(text.find("\n  \"elements\": [],\n"), std::string::npos);
    EXPECT_NE(text.find("\"imageScore\": [null, null]"), std::string::npos);
    const Template back = roundTrip(t);
    EXPECT_TRUE(back.elements.empty());
    EXPECT_TRUE(std::isnan(back.imageScore[0]));
}

// The core lays numbers out as Octave's numberText did (%.15g, %.16g or
// %.17g, the first that reads back), also where Python's repr would not
// ("1e+15", whole numbers without ".0").
TEST(Template, NumbersAreLaidOutAsTheOctaveFrontWroteThem) {
    std::istringstream lines(slurp(kOld + "numbers.txt"));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        // A line holds the bits of a double in hex, a space and the expected text:
        // "3ff8000000000000 1.5" gives the pattern of 1.5, which must be formatted as "1.5".
        const std::size_t space = line.find(' ');
        const std::uint64_t b = std::strtoull(line.substr(0, space).c_str(), nullptr, 16);
        double v;
        std::memcpy(&v, &b, sizeof v);
        EXPECT_EQ(formatNumber(v), line.substr(space + 1));
        ++count;
    }
    // Without this the test would pass on a missing or empty list, since the loop would then
    // compare nothing.
    EXPECT_GT(count, 300);
    // Below the normal range numberText gave 15 digits; the shortest are fewer.
    EXPECT_EQ(formatNumber(5e-324), "5e-324");
}

// One file to refuse. text is the whole file, what only labels a failure, and message starts with
// the space or colon that follows the path, because the test joins the two.
struct Refusal {
    const char* what;
    std::string text;
    FaultKind kind;
    std::string message;  // a part of the message after the file's name
};

// Changes the first occurrence only. If from is absent the test fails and the text comes back
// unchanged, so a case cannot quietly go on with a valid file when the writer's layout changes.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Template, RefusedFilesNameTheFileAndTheField) {
    const std::string good = templateText(sample());
    const std::string step2 = templateText(sample(true));
    const auto with = [&good](const std::string& from, const std::string& to) { return replaced(good, from, to); };
    std::string noFilter = good;
    const std::size_t filterLine = good.find("  \"filter\"");
    // Cuts from the indent up to and including the newline, which leaves valid JSON, so the fault
    // is the missing part and not a parse error. It relies on the filter being written on one
    // line.
    noFilter.erase(filterLine, good.find('\n', filterLine) + 1 - filterLine);
    const FaultKind B = FaultKind::BadTemplate;
    // Each case breaks the valid text in one place, so the message can be traced to one rule.
    // Several stand just past a limit: row 8 and column 73 around the range 9..72, and orientation
    // 16 after the last, 15. Row 41 in the step 2 text lies inside 10..70 but is odd, so it misses
    // the grid. The numElement case lowers the limit to 1 and leaves the two elements as they are.
    const std::vector<Refusal> cases = {
        {"not UTF-8", with("a.png", "a\xff.png"), B, " is not a template file: it is not UTF-8 text (byte "},
        {"an overlong form", with("a.png", "a\xc0\xae.png"), B, " is not a template file: it is not UTF-8 text"},
        {"not JSON", with("\"format\"", "format"), B, " is not a template file: not JSON: parse error at line 2"},
        {"cut short", good.substr(0, good.size() / 2), B, " is not a template file: the text ends before the JSON"},
        {"empty", "", B, " is not a template file: the text ends before the JSON"},
        {"not an object", "[1, 2]", B, " is not a template file: it holds [1, 2], not an object"},
        {"another format", with("\"tavrin-template\"", "\"tavrin-tmpl\""), B,
         " is not a template file: format is \"tavrin-tmpl\", not \"tavrin-template\""},
        {"another version", with("\"version\": 1", "\"version\": 2"), B, ": version is 2; this reader reads version 1"},
        {"a boolean for a number", with("\"numOrient\": 16", "\"numOrient\": true"), B,
         ": options.numOrient must be a number; got true"},
        {"a string for a number", with("\"mean\": 4.5", "\"mean\": \"4.5\""), B,
         ": elements[0].mean must be a number; got \"4.5\""},
        {"a list for a number", with("\"numElement\": 30", "\"numElement\": [30]"), B,
         ": options.numElement must be a number; got [30]"},
        {"a list in an element", with("\"x\": 40", "\"x\": [40]"), B,
         " is not a template file: elements[1].x holds a list or an object, deeper than the format nests"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), B,
         " is not a template file: [0][0][0] holds a list or an object, deeper"},
        {"a fraction", with("\"x\": 40", "\"x\": 40.5"), B, ": elements[1].x must be a whole number; got 40.5"},
        {"an orientation too large", with("\"orient\": 15", "\"orient\": 16"), B,
         ": elements[1].orient must be an orientation from 0 to 15; got 16"},
        {"a negative orientation", with("\"orient\": 3", "\"orient\": -1"), B,
         ": elements[0].orient must be an orientation"},
        {"a row outside the image", with("\"x\": 40", "\"x\": 81"), B,
         ": elements[1].x must be a row of the candidate grid, a multiple of 1 from 9 to 72; got 81"},
        {"a row in the border", with("\"x\": 10", "\"x\": 8"), B,
         ": elements[0].x must be a row of the candidate grid"},
        {"a column in the border", with("\"y\": 70", "\"y\": 73"), B,
         ": elements[0].y must be a column of the candidate grid, a multiple of 1 from 9 to 72; got 73"},
        {"a row off the grid", replaced(step2, "\"x\": 40", "\"x\": 41"), B,
         ": elements[1].x must be a row of the candidate grid, a multiple of 2 from 10 to 70; got 41"},
        {"a huge row", with("\"x\": 40", "\"x\": 1e10"), B, ": elements[1].x must be a whole number; got 10000000000"},
        {"a null mean", with("\"mean\": 4.5", "\"mean\": null"), B,
         ": elements[0].mean must be a finite number above 0; got NaN"},
        {"a zero mean", with("\"mean\": 4.5", "\"mean\": 0"), B,
         ": elements[0].mean must be a finite number above 0; got 0"},
        {"a negative mean", with("\"mean\": 4.5", "\"mean\": -1"), B,
         ": elements[0].mean must be a finite number above 0"},
        {"an overflowing mean", with("\"mean\": 4.5", "\"mean\": 1e400"), B,
         ": elements[0].mean is 1e400, beyond the range of doubles"},
        {"a null gain", with("\"gain\": 1.5", "\"gain\": null"), B,
         ": elements[1].gain must be a finite number; got NaN"},
        {"a missing element field", with(", \"gain\": 1.5", ""), B, ": elements[1].gain is missing"},
        {"an unknown element field", with("\"gain\": 1.5", "\"gain\": 1.5, \"z\": 1"), B, ": elements[1].z is unknown"},
        {"an unknown part", with("\"version\": 1,", "\"version\": 1, \"x\": 0, "), B, ": x is unknown"},
        {"a missing part", noFilter, B, ": filter is missing"},
        {"a missing option", with("\"numBucket\": 100, ", ""), B, ": options.numBucket is missing"},
        {"an unknown option", with("\"numOrient\": 16", "\"numOrient\": 16, \"numOrients\": 3"), B,
         ": options.numOrients is unknown"},
        {"a snake_case option", with("\"numOrient\": 16", "\"num_orient\": 16"), B, ": options.num_orient is unknown"},
        {"an option out of range", with("\"numOrient\": 16", "\"numOrient\": 0"), B,
         ": options.numOrient: option numOrient must be a whole number from 1 to 46340; got 0"},
        {"a threshold above the scores", with("\"threshold\": 0.1", "\"threshold\": 7"), B,
         ": options.threshold: option threshold must be a number above 0 and below 6"},
        {"an image too small", with("\"imageSize\": [80, 80]", "\"imageSize\": [16, 80]"), B,
         ": options.imageSize: option imageSize must be at least"},
        {"another filter", with("\"sigmaAcross\": 2", "\"sigmaAcross\": 2.5"), B,
         ": filter.sigmaAcross is 2.5 where the options give 2: the template was made with another filter"},
        {"another kind", with("\"gabor-energy\"", "\"gabor\""), B, ": filter.kind is \"gabor\" where the options give"},
        {"other gray weights", with("0.587", "0.5"), B, ": filter.grayWeights is [0.299, 0.5, 0.114] where"},
        {"a missing filter field", with(", \"background\": 1", ""), B, ": filter.background is missing"},
        {"more elements than numElement", with("\"numElement\": 30", "\"numElement\": 1"), B,
         ": elements holds 2 elements, more than numElement (1)"},
        {"a name that is not text", with("\"a.png\"", "1"), B, ": training.names[0] must be text; got 1"},
        {"fewer scores than names", with("[12.5, 7.25]", "[12.5]"), B,
         ": training.imageScore holds 1 scores for 2 names"},
        {"a score that is not a number", with("[12.5, 7.25]", "[12.5, false]"), B,
         ": training.imageScore[1] must be a number; got false"},
    };
    const std::string path = tempPath("refused.json");
    for (const Refusal& c : cases) {
        spit(path, c.text);
        // A new template for each case, so nothing read from the one before can affect the result.
        Template t;
        const Fault f = readTemplateFile(path, t);
        EXPECT_EQ(f.kind, c.kind) << c.what << ": " << f.message;
        // Position 0 makes this a prefix test: the path must open the message, the expected part
        // must follow at once, and further text may come after it.
        EXPECT_EQ(f.message.find(path + c.message), 0u) << c.what << ": " << f.message;
        EXPECT_EQ(f.subject, path) << c.what;
    }
}

TEST(Template, MissingFoldersAndHugeFilesAreRefusedBeforeReading) {
    Template t;
    const std::string missing = tempPath("missing.json");
    // Clears a leftover file, so that the path is sure to be missing.
    std::filesystem::remove(missing);
    Fault f = readTemplateFile(missing, t);
    EXPECT_EQ(f.kind, FaultKind::UnreadableFile);
    EXPECT_EQ(f.message, "cannot open " + missing + ": No such file or directory");

    const std::string folder = tempPath("folder.json");
    // On Linux a folder can be opened for reading and fails only when read, so it needs a message
    // of its own.
    std::filesystem::create_directories(folder);
    f = readTemplateFile(folder, t);
    EXPECT_EQ(f.kind, FaultKind::UnreadableFile);
    EXPECT_EQ(f.message, folder + " is a folder, not a template file");

    // A sparse file: its size says it all, nothing is read.
    const std::string huge = tempPath("huge.json");
    spit(huge, templateText(sample()));
    // Growing the file fills it with zero bytes. 300 << 20 is 314572800 bytes, well over the limit
    // of 67108864, which is 64 << 20.
    std::filesystem::resize_file(huge, 300LL << 20);
    f = readTemplateFile(huge, t);
    EXPECT_EQ(f.kind, FaultKind::BadTemplate);
    EXPECT_EQ(f.message, huge +
                             " is not a template file: it holds more than 67108864 bytes, the most a template "
                             "file may hold");
    std::filesystem::remove(huge);
}

TEST(Template, AFileThatCannotBeWrittenIsAFault) {
    const Template t = sample();
    // The folders in this path do not exist, and the writer is expected to report that and not to
    // create them.
    Fault f = writeTemplateFile(t, tempPath("no/such/folder.json"));
    EXPECT_EQ(f.kind, FaultKind::CannotWrite);
    EXPECT_NE(f.message.find("No such file or directory"), std::string::npos) << f.message;
    // A full disk shows only when the file is closed.
    f = writeElementsCsv(t, "/dev/full");
    // /dev/full is a Linux device that opens normally and fails writes with "No space left on
    // device", so a successful open does not prove that the table was written.
    EXPECT_EQ(f.kind, FaultKind::CannotWrite);
    EXPECT_EQ(f.message, "cannot write /dev/full: No space left on device");
}

TEST(Template, AnInvalidTemplateIsNotWritten) {
    Template t = sample();
    // Column 5 lies before 9, the first candidate column.
    t.elements[1].y = 5;
    const std::string path = tempPath("invalid.json");
    // A file left by an earlier run would spoil the check below that nothing was written.
    std::filesystem::remove(path);
    Fault f = writeTemplateFile(t, path);
    EXPECT_EQ(f.kind, FaultKind::BadTemplate);
    EXPECT_EQ(f.message, "cannot write " + path +
                             ": the template is not valid: elements[1].y must be a column of the "
                             "candidate grid, a multiple of 1 from 9 to 72; got 5");
    EXPECT_FALSE(std::filesystem::exists(path));
    // Starts again from a valid template, so the name is the only thing wrong with it.
    t = sample();
    t.names[0] = "\xe9.png";  // Latin-1: the reader would refuse the file
    // Here the subject is the field at fault, whereas a refused file being read has its path as
    // the subject.
    EXPECT_EQ(writeTemplateFile(t, path).subject, "training.names[0]");
}

TEST(Template, CsvTablesQuoteNamesAndShowNonFiniteNumbers) {
    Template t = sample();
    // These values would make the template file invalid, but the CSV table is expected to show
    // them as NaN and -Inf.
    t.elements[0].mean = kNaN;
    t.elements[1].gain = -kInf;
    EXPECT_EQ(elementsCsvText(t), "step,orient,x,y,mean,gain\n1,3,10,70,NaN,-0.25\n2,15,40,12,0.75,-Inf\n");
    std::string text;
    // Quotes inside a name are doubled, and the tab stays a raw tab, unlike in the JSON, where it
    // is escaped.
    EXPECT_FALSE(scoresCsvText({"say \"hi\"", "a,b\tc"}, {kInf, 0.1}, text));
    EXPECT_EQ(text, "image,name,score\n1,\"say \"\"hi\"\"\",Inf\n2,\"a,b\tc\",0.1\n");
    // One name without a score: lists of different lengths are refused.
    EXPECT_EQ(scoresCsvText({"a"}, {}, text).kind, FaultKind::BadInput);
}

TEST(Template, ScoresTableHasAColumnPerTemplate) {
    std::string text;
    // The outer list goes by template and the inner by image, so the table is the transpose: a.png
    // takes the first score of each list, 1.5 and -2. In the header, bars stays bare, while the
    // name with a comma and quotes is quoted.
    EXPECT_FALSE(scoresTableText({"a.png", "b.png"}, {"bars", "odd, \"one\""}, {{1.5, kNaN}, {-2, 0.25}}, text));
    EXPECT_EQ(text, "image,name,bars,\"odd, \"\"one\"\"\"\n1,\"a.png\",1.5,-2\n2,\"b.png\",NaN,0.25\n");
    // First two templates with one list of scores, then one image with two scores: both dimensions
    // are checked.
    EXPECT_EQ(scoresTableText({"a"}, {"x", "y"}, {{1}}, text).kind, FaultKind::BadInput);
    EXPECT_EQ(scoresTableText({"a"}, {"x"}, {{1, 2}}, text).kind, FaultKind::BadInput);
}

// --- The files the old fronts wrote ---------------------------------------

std::vector<std::string> csvRows(const std::string& path) {
    // Splits at each newline without regard to quotes, so it suits only tables whose names hold no
    // line break.
    std::istringstream in(slurp(path));
    std::vector<std::string> rows;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) rows.push_back(line);
    return rows;
}

std::vector<std::string> fields(const std::string& row) {
    // Splits at each comma and knows nothing of quotes. That is enough for the numbers in
    // elements.csv; the score rows, whose names are quoted, are cut apart separately in the test.
    std::vector<std::string> out;
    std::istringstream in(row);
    std::string field;
    while (std::getline(in, field, ',')) out.push_back(field);
    return out;
}

// Byte for byte what the Octave front writes, from what the Python front
// wrote: Python wrote h/2 as a float, escaped non-ASCII characters and wrote
// a tab as \t.
std::string asOctaveWrites(std::string text) {
    // Goes through replaced, so a Python file without this exact spelling fails the test.
    text = replaced(text, "\"sigmaAcross\": 2.0", "\"sigmaAcross\": 2");
    // Repeats until the Python spelling is gone, which ends because neither replacement contains
    // the text searched for. Only these two spellings are translated; another difference would
    // show in the byte comparison.
    for (const auto& [python, octave] :
         {std::pair<std::string, std::string>{"\\u00e9", "\xc3\xa9"}, {"\\t", "\\u0009"}})
        for (std::size_t at; (at = text.find(python)) != std::string::npos;) text.replace(at, python.size(), octave);
    return text;
}

TEST(Template, FilesOfTheOldFrontsReadToTheirNumbersAndWriteBackTheSame) {
    for (const char* front : {"octave", "python"}) {
        for (const char* run : {"default", "mode0", "odd"}) {
            const std::string folder = kOld + front + "-" + run + "/";
            // Adds the folder to each failure message, since the same checks run for six folders.
            SCOPED_TRACE(folder);
            Template t;
            const Fault f = readTemplateFile(folder + "template.json", t);
            // Leaves the whole test, not just this round, so the folders after a failing one are
            // not checked.
            ASSERT_FALSE(f) << f.message;

            // The same numbers as the front's CSV tables, to the bit.
            const std::vector<std::string> elements = csvRows(folder + "elements.csv");
            // The sizes must agree before the loop indexes both lists by k.
            ASSERT_EQ(t.elements.size(), elements.size());
            for (std::size_t k = 0; k < elements.size(); ++k) {
                const std::vector<std::string> v = fields(elements[k]);
                const TemplateElement& e = t.elements[k];
                // v[0] is the step number, so the element's own values start at v[1]. The whole
                // numbers are compared as text, which also catches a stray ".0".
                EXPECT_EQ(std::to_string(e.orient) + "," + std::to_string(e.x) + "," + std::to_string(e.y),
                          v[1] + "," + v[2] + "," + v[3]);
                EXPECT_EQ(bits(e.mean), bits(std::strtod(v[4].c_str(), nullptr)));
                EXPECT_EQ(bits(e.gain), bits(std::strtod(v[5].c_str(), nullptr)));
            }
            const std::vector<std::string> scores = csvRows(folder + "scores.csv");
            ASSERT_EQ(t.names.size(), scores.size());
            for (std::size_t k = 0; k < scores.size(); ++k) {
                const std::string& row = scores[k];
                // A name may hold commas and doubled quotes, so it is cut between the first ," and
                // the last ", in the row. In 2,"a,""b""",0.5 these stand at 1 and 10, giving the 7
                // characters a,""b"" from position 3; the loop below then halves the quotes to
                // a,"b".
                const std::size_t open = row.find(",\""), close = row.rfind("\",");
                std::string name = row.substr(open + 2, close - open - 2);
                for (std::size_t at; (at = name.find("\"\"")) != std::string::npos;) name.erase(at, 1);
                EXPECT_EQ(t.names[k], name);
                // The score starts two characters after close, past the closing quote and the
                // comma.
                EXPECT_EQ(bits(t.imageScore[k]), bits(std::strtod(row.c_str() + close + 2, nullptr)));
            }
            const bool mode0 = std::string(run) == "mode0";
            EXPECT_EQ(t.options.likelihoodMode, mode0 ? 0 : 1);
            // The three runs used different settings: 12 elements for mode0, 5 for odd and 30 for
            // default. This shows that the options come from the file and not from the defaults.
            EXPECT_EQ(t.options.numElement, mode0 ? 12 : std::string(run) == "odd" ? 5 : 30);
            EXPECT_EQ(t.options.threshold, mode0 ? 0.5 : 0.1);
            EXPECT_EQ(t.options.halfSize, 4);
            EXPECT_EQ(t.options.locationShiftLimit, 3);
            EXPECT_FALSE(t.options.verbose);

            // Written back: the Octave front's bytes.
            const std::string json = slurp(folder + "template.json");
            // An Octave file must come back unchanged, while a Python file is first put into the
            // Octave spelling. The CSV tables below need no such step and are compared directly
            // for both.
            EXPECT_EQ(templateText(t), std::string(front) == "octave" ? json : asOctaveWrites(json));
            EXPECT_EQ(elementsCsvText(t), slurp(folder + "elements.csv"));
            std::string text;
            EXPECT_FALSE(scoresCsvText(t.names, t.imageScore, text));
            EXPECT_EQ(text, slurp(folder + "scores.csv"));
        }
    }
}

}  // namespace
