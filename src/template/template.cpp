/*
 * Turns a template into JSON text and back, and writes its elements and image scores as CSV
 * tables. Reading runs from the file's bytes through a UTF-8 check and a depth-limited parse to a
 * document in memory, which is converted field by field and then judged by checkTemplate. Writing
 * passes the same check first, so both directions hold a template to one set of rules. The filter
 * is worked out from the options on both paths, and a stored filter is only compared with it.
 * Failures come back as Fault values that name the field or the path, and an empty Fault means
 * success.
 */
#include "src/template/template.h"

#include "src/core/grid.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

namespace tavrin {

namespace {

// Objects keep their order, so that the file's fields come in the order of
// the format.
using Json = nlohmann::ordered_json;

// The reader compares both values before it looks at any other field, and templateText writes them
// first.
const char* const kFormat = "tavrin-template";
constexpr int kVersion = 1;
// The document, its parts and their lists: nothing in the format nests deeper.
constexpr std::size_t kMaxDepth = 3;

// The field is both the fault's subject and the start of its message: "options" with "is missing"
// reads "options is missing".
Fault badField(const std::string& field, const std::string& what) {
    return makeFault(FaultKind::BadTemplate, field, field + " " + what);
}

// An empty field stands for the document itself, so its parts get no leading dot: "version" at the
// top, but "elements[3].x" further in.
std::string member(const std::string& field, const std::string& name) {
    return field.empty() ? name : field + "." + name;
}

// The index counts from 0, unlike the step column of the CSV, where elements[0] is step 1.
std::string item(const std::string& field, std::size_t k) { return field + "[" + std::to_string(k) + "]"; }

// A fault of resolveOptions as one of the template's fields.
Fault optionFault(const Fault& f) {
    const std::string field = member("options", f.subject);
    return makeFault(FaultKind::BadTemplate, field, field + ": " + f.message);
}

// --- Text ---------------------------------------------------------------

// Quotes, backslashes and control characters escaped; other bytes (UTF-8)
// as they are.
std::string quoted(const std::string& s) {
    std::string text = "\"";
    for (const char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test against
        // 0x20 below, so the parts of UTF-8 characters would be escaped one by one. The cast
        // prevents that.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

// A value on one line: "{"a": 1, "b": [2, 3]}".
std::string inlineText(const Json& v) {
    std::string text;
    switch (v.type()) {
        case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
        case Json::value_t::string: return quoted(v.get_ref<const std::string&>());
        case Json::value_t::array:
            // An empty text marks the first item, which gets no comma before it. This works
            // because no value is rendered as nothing: even an empty list gives "[]".
            for (const Json& e : v) text += (text.empty() ? "" : ", ") + inlineText(e);
            return "[" + text + "]";
        case Json::value_t::object:
            for (const auto& [key, value] : v.items())
                text += (text.empty() ? "" : ", ") + quoted(key) + ": " + inlineText(value);
            return "{" + text + "}";
        default:
            if (!v.is_number()) return "null";
            // Integers go through double too, which is exact up to 2^53 and so for every int of a
            // template. NaN and the infinities have no JSON form and become null; number() reads
            // null back as NaN, so an infinity does not survive the round trip.
            const double d = v.get<double>();
            if (d == 0 && std::signbit(d)) return "-0.0";  // JSON readers take "-0" for the integer 0
            return std::isfinite(d) ? formatNumber(d) : "null";
    }
}

// A value as a message shows it, cut short after about 60 bytes (at the
// start of a UTF-8 character).
std::string describe(const Json& v) {
    std::string text = inlineText(v);
    if (text.size() <= 60) return text;
    // text[60] is the first byte to be dropped. If it continues a character, the cut moves back to
    // that character's first byte: one that fills bytes 59 to 61 is left out whole, and 59 bytes
    // remain before the dots.
    std::size_t end = 60;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

// The offset of the first byte that is not part of well-formed UTF-8 (no
// overlong forms, surrogates or code points above U+10FFFF), or npos.
std::size_t badUtf8(const std::string& s) {
    std::size_t k = 0;
    while (k < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[k]);
        if (c < 0x80) {
            ++k;
            continue;
        }
        std::size_t length = 0;
        // Only the second byte has a range that depends on the first. It is what rules out
        // overlong forms (E0 80 80 fails, as 80 is below A0), surrogates (ED A0 80 fails, as A0 is
        // above 9F) and values past U+10FFFF (F4 90 fails).
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return k;
        }
        // A character cut off by the end of the text is reported at its first byte, and the loop
        // below can then index without a bounds test.
        if (k + length > s.size()) return k;
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char d = static_cast<unsigned char>(s[k + i]);
            if (d < (i == 1 ? low : 0x80) || d > (i == 1 ? high : 0xBF)) return k;
        }
        k += length;
    }
    return std::string::npos;
}

// --- The document's parts ----------------------------------------------

Json optionsJson(const TemplateOptions& options) {
    const GivenOptions given = givenOptions(options);
    Json j = Json::object();
    // The fields follow the numbering of Option, and every option is written, because readOptions
    // accepts no file that lacks one.
    for (int k = 0; k < kNumOptions; ++k) {
        const Option o = static_cast<Option>(k);
        // The branches below read v[0] without a test, so each option other than the image size
        // must come with at least one value.
        const std::vector<double>& v = given[o].values;
        const char* name = optionInfo(o).name;
        // The image size stays a list and Verbose becomes true or false. Other flags are written
        // as numbers, which is why readOptions takes a flag in either form.
        if (optionInfo(o).kind == OptionKind::ImageSize)
            j[name] = v;
        else if (o == Option::Verbose)
            j[name] = v[0] != 0;
        else
            j[name] = v[0];
    }
    return j;
}

// These names define what a file's filter must hold: sameFilter takes the list of required fields
// from the object built here. A field added here is at once demanded of every file that is read.
Json filterJson(const TemplateFilter& f) {
    const FilterParameters& p = f.parameters;
    Json j = Json::object();
    j["kind"] = f.kind;
    j["size"] = p.size;
    j["sigmaAcross"] = p.sigmaAcross;
    j["sigmaAlong"] = p.sigmaAlong;
    j["wavelength"] = p.wavelength;
    j["normalisationSize"] = p.normalisationSize;
    j["normalisationFloor"] = p.normalisationFloor;
    j["grayWeights"] = Json::array({f.grayWeights[0], f.grayWeights[1], f.grayWeights[2]});
    j["background"] = f.background;
    j["saturation"] = f.saturation;
    j["inhibitionCutoff"] = f.inhibitionCutoff;
    return j;
}

// readElements asks for exactly these names, so a change here needs the same change there.
Json elementJson(const TemplateElement& e) {
    Json j = Json::object();
    j["orient"] = e.orient;
    j["x"] = e.x;
    j["y"] = e.y;
    j["mean"] = e.mean;
    j["gain"] = e.gain;
    return j;
}

// The same text, or numbers within 1e-12 of the size of ours.
bool sameValue(const Json& theirs, const Json& ours) {
    if (ours.is_array()) {
        // Lists must agree in length before their items are compared, which also keeps theirs[k]
        // within bounds.
        if (!theirs.is_array() || theirs.size() != ours.size()) return false;
        for (std::size_t k = 0; k < ours.size(); ++k)
            if (!sameValue(theirs[k], ours[k])) return false;
        return true;
    }
    if (ours.is_number()) {
        // The tolerance is absolute up to size 1 and relative above it: 1e-12 for 0.5, but 2e-10
        // for 200. It absorbs the rounding of printed decimals. NaN on either side makes the
        // comparison false, and so does a null in the file.
        const double want = ours.get<double>();
        return theirs.is_number() && std::abs(theirs.get<double>() - want) <= 1e-12 * std::max(1.0, std::abs(want));
    }
    return theirs == ours;
}

// A filter object against the one the options give, field by field.
Fault sameFilter(const Json& theirs, const Json& ours) {
    // Unknown fields are looked for before missing ones, so a misspelt name is reported as the
    // unknown field it is. Text values such as the kind must match exactly.
    if (!theirs.is_object()) return badField("filter", "must be an object; got " + describe(theirs));
    for (const auto& entry : theirs.items())
        if (!ours.contains(entry.key())) return badField(member("filter", entry.key()), "is unknown");
    for (const auto& [key, want] : ours.items()) {
        const std::string field = member("filter", key);
        if (!theirs.contains(key)) return badField(field, "is missing");
        const Json& have = theirs[key];
        if (!sameValue(have, want))
            return badField(field, "is " + describe(have) + " where the options give " + describe(want) +
                                       ": the template was made with another filter");
    }
    return {};
}

// --- Reading ------------------------------------------------------------

// A SAX handler that builds the document at most kMaxDepth deep and knows
// the field at which the parser stopped.
class DocumentBuilder {
  public:
    // After a stop this holds only what was built up to then, and Reader uses it only when the
    // parse succeeded.
    Json root;
    std::string tooDeep;            // the field that nests too deep
    int errorId = 0;                // nlohmann's error number
    std::size_t errorPosition = 0;  // bytes read when the parser stopped
    std::string errorToken, errorText;

    // Each handler returns true to go on. A false makes sax_parse stop and return false, and the
    // members above then tell the causes apart.
    bool null() { return add(nullptr); }
    bool boolean(bool v) { return add(v); }
    bool number_integer(Json::number_integer_t v) { return add(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return add(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return add(v); }
    bool string(std::string& v) { return add(std::move(v)); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(std::string& k) {
        // The key waits here until the next event brings its value. It belongs to the innermost
        // container, which is an object whenever the parser reports a key.
        keys_.back() = k;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string& token, const Json::exception& e) {
        // The parser also reports numbers too large for a double this way, with an error number of
        // their own, so the number is kept for parseFault to tell them from bad syntax.
        errorId = e.id;
        errorPosition = position;
        errorToken = token;
        errorText = e.what();
        return false;
    }

    // The field the next value goes to ("elements[3].x").
    std::string where() const {
        std::string path;
        // An outer list already contains the item being filled, so its index is size - 1; the
        // innermost list is about to receive one, so its index is size. Inside the fourth element,
        // the list has 4 entries and gives [3], and the object's last key then adds ".x".
        for (std::size_t k = 0; k < open_.size(); ++k) {
            const Json& c = *open_[k];
            const bool innermost = k + 1 == open_.size();
            path = c.is_object() ? member(path, keys_[k]) : item(path, c.size() - (innermost ? 0 : 1));
        }
        return path;
    }

  private:
    // The pointers stay valid because only the innermost container grows. Its parents, whose
    // storage holds it, get no new entry until it is closed.
    std::vector<Json*> open_;        // the containers being filled, outermost first
    std::vector<std::string> keys_;  // the last key of each (objects)
    Json* last_ = nullptr;

    bool add(Json value) {
        if (open_.empty()) {
            root = std::move(value);
            last_ = &root;
        } else if (open_.back()->is_object()) {
            // A key that occurs twice keeps its first position and takes the later value, since
            // operator[] finds the existing entry.
            last_ = &((*open_.back())[keys_.back()] = std::move(value));
        } else {
            open_.back()->push_back(std::move(value));
            last_ = &open_.back()->back();
        }
        return true;
    }
    bool open(Json container) {
        // With a limit of 3, the document, its elements list and one element may be open together,
        // and a list or object as that element's x is refused. The path is taken before anything
        // is added, while where() still points at the refused value.
        if (open_.size() == kMaxDepth) {
            tooDeep = where();
            return false;
        }
        // The container is stored first and its pointer taken from last_, so later values go into
        // the copy inside the document. Lists get an unused key as well, which keeps keys_ and
        // open_ the same length.
        add(std::move(container));
        open_.push_back(last_);
        keys_.emplace_back();
        return true;
    }
    bool close() {
        open_.pop_back();
        keys_.pop_back();
        return true;
    }
};

// Line and column of a byte offset, from 1.
std::string lineOf(const std::string& text, std::size_t offset) {
    // An offset past the end counts as the end, so the iterator arithmetic below stays inside the
    // text.
    offset = std::min(offset, text.size());
    const std::size_t line = 1 + std::count(text.begin(), text.begin() + offset, '\n');
    const std::size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t column = start == std::string::npos || offset == 0 ? offset + 1 : offset - start;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Every fault made here has the path as its subject, and the field, if there is one, moves into
// the message. The first fault ends the reading.
class Reader {
  public:
    explicit Reader(const std::string& path) : path_(path) {}

    Fault read(Template& out) const {
        std::string text;
        if (Fault f = readText(text)) return f;
        const std::size_t bad = badUtf8(text);
        if (bad != std::string::npos)
            return notTemplate("it is not UTF-8 text (byte " + std::to_string(bad + 1) + ", " + lineOf(text, bad) +
                               ")");
        DocumentBuilder builder;
        // By default sax_parse accepts nothing but white space after the value, so a second value
        // in the file is an error too.
        if (!Json::sax_parse(text, &builder)) return parseFault(text, builder);
        // The template is built in a local, and out is assigned only after the last check. A
        // caller's template is therefore unchanged by a failed read.
        Template t;
        if (Fault f = fromJson(builder.root, t)) return f;
        if (Fault f = checkTemplate(t)) return inFile(f);
        out = std::move(t);
        return {};
    }

  private:
    // A reference, not a copy: the caller's string must outlive the Reader, as it does in
    // readTemplateFile.
    const std::string& path_;

    Fault notTemplate(const std::string& why) const {
        return makeFault(FaultKind::BadTemplate, path_, path_ + " is not a template file: " + why);
    }
    Fault inFile(const Fault& f) const { return makeFault(f.kind, path_, path_ + ": " + f.message); }
    Fault bad(const std::string& field, const std::string& what) const { return inFile(badField(field, what)); }

    Fault readText(std::string& text) const {
        const std::string tooLarge =
            "it holds more than " + std::to_string(kMaxTemplateFileBytes) + " bytes, the most a template file may hold";
        std::error_code error;
        // Folders are turned away first because on POSIX systems fopen can open one for reading,
        // and the failure would show only at the first read. If the query itself fails it gives
        // false, and fopen below reports the reason.
        if (std::filesystem::is_directory(path_, error))
            return makeFault(FaultKind::UnreadableFile, path_, path_ + " is a folder, not a template file");
        std::FILE* file = std::fopen(path_.c_str(), "rb");
        if (file == nullptr)
            return makeFault(FaultKind::UnreadableFile, path_, "cannot open " + path_ + ": " + std::strerror(errno));
        // Where the size is known, a file that is too large is refused before any of it is read.
        const std::uintmax_t size = std::filesystem::file_size(path_, error);
        if (!error && size > static_cast<std::uintmax_t>(kMaxTemplateFileBytes)) {
            std::fclose(file);
            return notTemplate(tooLarge);
        }
        // Read in pieces, at most one byte past the cap: a pipe or a device
        // has no size to look at.
        char piece[1 << 16];
        std::size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) {
            text.append(piece, n);
            // The cap is tested again as the text grows, since the size may have been unknown or
            // the file may have grown since it was asked for.
            if (text.size() > static_cast<std::size_t>(kMaxTemplateFileBytes)) {
                std::fclose(file);
                return notTemplate(tooLarge);
            }
        }
        // fread gives 0 both at the end and on an error, so ferror must tell them apart. errno is
        // copied before fclose, which may overwrite it.
        const bool failed = std::ferror(file) != 0;
        const int readError = errno;
        std::fclose(file);
        if (failed)
            return makeFault(FaultKind::UnreadableFile, path_,
                             "cannot read " + path_ + ": " + std::strerror(readError));
        return {};
    }

    Fault parseFault(const std::string& text, const DocumentBuilder& b) const {
        // This comes first because a stop by the builder is not reported through parse_error: the
        // error number and position are then still 0.
        if (!b.tooDeep.empty())
            return notTemplate(b.tooDeep + " holds a list or an object, deeper than the format nests");
        // nlohmann gives 406 for a number such as 1e999. The containers are still open at that
        // point, so where() can name the field.
        if (b.errorId == 406) return bad(b.where(), "is " + b.errorToken + ", beyond the range of doubles");
        if (b.errorPosition >= text.size()) return notTemplate("the text ends before the JSON does (cut short?)");
        // nlohmann's message, without its "[json.exception.parse_error.101] ".
        const std::size_t start = b.errorText.find("] ");
        return notTemplate("not JSON: " + b.errorText.substr(start == std::string::npos ? 0 : start + 2));
    }

    // `v` as an object of exactly the fields `names`, in `members` in that order.
    Fault object(const Json& v, const std::string& field, const std::vector<std::string>& names,
                 std::vector<const Json*>& members) const {
        // The pointers in members lead into v, so they are valid only while the document lives.
        // Callers pick the parts by their position in names, not by the order in the file.
        if (!v.is_object()) return bad(field, "must be an object; got " + describe(v));
        for (const auto& entry : v.items())
            if (std::find(names.begin(), names.end(), entry.key()) == names.end())
                return bad(member(field, entry.key()), "is unknown");
        members.clear();
        for (const std::string& name : names) {
            // The test must come before the access below, because operator[] on a const Json
            // requires the key to exist.
            if (!v.contains(name)) return bad(member(field, name), "is missing");
            members.push_back(&v[name]);
        }
        return {};
    }

    Fault list(const Json& v, const std::string& field) const {
        return v.is_array() ? Fault{} : bad(field, "must be a list; got " + describe(v));
    }

    // A number, or null read as NaN.
    Fault number(const Json& v, const std::string& field, double& out) const {
        // The counterpart of inlineText, which writes NaN as null. Whether NaN is acceptable is
        // left to the caller or to later checks.
        if (v.is_null()) {
            out = std::numeric_limits<double>::quiet_NaN();
            return {};
        }
        if (!v.is_number()) return bad(field, "must be a number; got " + describe(v));
        out = v.get<double>();
        return {};
    }

    Fault whole(const Json& v, const std::string& field, int& out) const {
        double d = 0;
        if (Fault f = number(v, field, d)) return f;
        // The value goes through double, so 3 and 3.0 both give 3. NaN is not equal to its floor,
        // which refuses null as well. The bound keeps the cast within int, and being symmetric it
        // also refuses -2147483648.
        if (!(d == std::floor(d) && std::abs(d) <= INT_MAX))
            return bad(field, "must be a whole number; got " + describe(v));
        out = static_cast<int>(d);
        return {};
    }

    Fault fromJson(const Json& doc, Template& t) const {
        // Testing for an object here means that object(), called below with an empty field name,
        // need not report the document itself.
        if (!doc.is_object()) return notTemplate("it holds " + describe(doc) + ", not an object");
        const Json* format = doc.contains("format") ? &doc["format"] : nullptr;
        if (format == nullptr || *format != kFormat)
            return notTemplate("format is " + (format ? describe(*format) : std::string("missing")) + ", not \"" +
                               kFormat + "\"");
        // Format and version are settled before the set of fields is examined, so a file of
        // another version is told so, not that some field is unknown. The comparison is numeric:
        // 1.0 passes, the text "1" does not.
        if (!doc.contains("version") || doc["version"] != kVersion)
            return bad("version", "is " +
                                      (doc.contains("version") ? describe(doc["version"]) : std::string("missing")) +
                                      "; this reader reads version " + std::to_string(kVersion));
        std::vector<const Json*> parts;
        // The order of this list fixes the indexes used below. The first two names are listed only
        // so that they do not count as unknown.
        if (Fault f = object(doc, "", {"format", "version", "options", "filter", "elements", "training"}, parts))
            return f;
        // The options come first, since the filter is derived from them. t.filter keeps the
        // derived values, not the file's, so rounding in the file does not carry over.
        if (Fault f = readOptions(*parts[2], t.options)) return f;
        t.filter = templateFilter(t.options);
        if (Fault f = sameFilter(*parts[3], filterJson(t.filter))) return inFile(f);
        if (Fault f = readElements(*parts[4], t.elements)) return f;
        return readTraining(*parts[5], t);
    }

    Fault readOptions(const Json& v, TemplateOptions& options) const {
        std::vector<std::string> names;
        // Every option must be present in the file; none is filled in from a default.
        for (int k = 0; k < kNumOptions; ++k) names.push_back(optionInfo(static_cast<Option>(k)).name);
        std::vector<const Json*> values;
        if (Fault f = object(v, "options", names, values)) return f;
        GivenOptions given;
        for (int k = 0; k < kNumOptions; ++k) {
            const Option o = static_cast<Option>(k);
            const OptionInfo& info = optionInfo(o);
            const std::string field = member("options", info.name);
            const Json& value = *values[k];
            GivenValue& g = given[o];
            // Flags and lists are marked as numbers too, as their values are handed on as doubles.
            g.state = GivenValue::Number;
            if (info.kind == OptionKind::ImageSize) {
                if (Fault f = list(value, field)) return f;
                g.values.resize(value.size());
                for (std::size_t i = 0; i < value.size(); ++i)
                    if (Fault f = number(value[i], item(field, i), g.values[i])) return f;
            } else if (info.kind == OptionKind::Flag && value.is_boolean()) {
                // A flag given as a number takes the last branch, where null becomes NaN and goes
                // to resolveOptions like any other value.
                g.values = {value.get<bool>() ? 1.0 : 0.0};
            } else {
                g.values.resize(1);
                if (Fault f = number(value, field, g.values[0])) return f;
            }
        }
        // Up to here only the types were judged. The numbers, and however many the image size has,
        // are passed on as read.
        if (Fault f = resolveOptions(given, nullptr, options)) return inFile(optionFault(f));
        return {};
    }

    Fault readElements(const Json& v, std::vector<TemplateElement>& elements) const {
        if (Fault f = list(v, "elements")) return f;
        // A fault further down leaves this list partly filled, which does no harm because it
        // belongs to the local template in read().
        elements.resize(v.size());
        for (std::size_t k = 0; k < v.size(); ++k) {
            const std::string field = item("elements", k);
            std::vector<const Json*> m;
            if (Fault f = object(v[k], field, {"orient", "x", "y", "mean", "gain"}, m)) return f;
            TemplateElement& e = elements[k];
            // Here the coordinates need only be whole numbers. Whether they lie on the candidate
            // grid depends on the options and is decided in checkTemplate.
            if (Fault f = whole(*m[0], member(field, "orient"), e.orient)) return f;
            if (Fault f = whole(*m[1], member(field, "x"), e.x)) return f;
            if (Fault f = whole(*m[2], member(field, "y"), e.y)) return f;
            if (Fault f = number(*m[3], member(field, "mean"), e.mean)) return f;
            if (Fault f = number(*m[4], member(field, "gain"), e.gain)) return f;
        }
        return {};
    }

    Fault readTraining(const Json& v, Template& t) const {
        std::vector<const Json*> m;
        if (Fault f = object(v, "training", {"names", "imageScore"}, m)) return f;
        const Json& names = *m[0];
        const Json& scores = *m[1];
        if (Fault f = list(names, "training.names")) return f;
        if (Fault f = list(scores, "training.imageScore")) return f;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (!names[k].is_string()) return bad(item("training.names", k), "must be text; got " + describe(names[k]));
            t.names.push_back(names[k].get<std::string>());
        }
        // The two lists may differ in length here; checkTemplate compares them. A null score
        // becomes NaN, and no later check refuses it.
        t.imageScore.resize(scores.size());
        for (std::size_t k = 0; k < scores.size(); ++k)
            if (Fault f = number(scores[k], item("training.imageScore", k), t.imageScore[k])) return f;
        return {};
    }
};

// --- Writing ------------------------------------------------------------


bool onGrid(int position, int first, int last, int step) {
    // With step 2, first 3 and last 10, the positions 6, 8, ... 20 pass: 7 fails the remainder and
    // 22 gives 11, beyond last. The step is a divisor and must not be 0.
    return position % step == 0 && position / step >= first && position / step <= last;
}

std::string gridText(int first, int last, int step) {
    // The bounds are grid indices. They are widened before the product, which could exceed an int,
    // and printed as positions.
    return "a multiple of " + std::to_string(step) + " from " + std::to_string(static_cast<long long>(first) * step) +
           " to " + std::to_string(static_cast<long long>(last) * step);
}

}  // namespace

// The filter depends on halfSize, saturation and inhibitionCutoff alone; everything else in it is
// constant. Both the reader and checkTemplate take it from here, so they expect the same filter.
TemplateFilter templateFilter(const TemplateOptions& options) {
    TemplateFilter f;
    f.kind = "gabor-energy";
    f.parameters = filterParameters(options.halfSize);
    std::copy(kGrayWeights, kGrayWeights + 3, f.grayWeights);
    f.background = kBackground;
    f.saturation = options.saturation;
    f.inhibitionCutoff = options.inhibitionCutoff;
    return f;
}

Fault checkTemplate(const Template& t) {
    const TemplateOptions& o = t.options;
    TemplateOptions resolved;
    // Only the verdict matters and the resolved copy is dropped. It precedes the other tests
    // because they take their limits from these options.
    if (Fault f = resolveOptions(givenOptions(o), nullptr, resolved)) return optionFault(f);
    // Both filters are turned into JSON so that the comparison has the same tolerance and messages
    // as for a file.
    if (Fault f = sameFilter(filterJson(t.filter), filterJson(templateFilter(o)))) return f;
    // Fewer elements than numElement are accepted, as a selection can run out of candidates early.
    if (t.elements.size() > static_cast<std::size_t>(o.numElement))
        return badField("elements", "holds " + std::to_string(t.elements.size()) + " elements, more than numElement (" +
                                        std::to_string(o.numElement) + ")");
    // Only the fields set here reach candidateGrid with the template's values. If the grid came to
    // depend on another one, it would have to be set here too.
    Params p;
    p.halfSize = o.halfSize;
    p.subsampleStep = o.subsampleStep;
    p.locationShiftLimit = o.locationShiftLimit;
    p.sizeX = o.imageSize[0];
    p.sizeY = o.imageSize[1];
    const CandidateGrid grid = candidateGrid(p);
    const int step = o.subsampleStep;
    for (std::size_t k = 0; k < t.elements.size(); ++k) {
        const TemplateElement& e = t.elements[k];
        const std::string field = item("elements", k);
        if (e.orient < 0 || e.orient >= o.numOrient)
            return badField(member(field, "orient"), "must be an orientation from 0 to " +
                                                         std::to_string(o.numOrient - 1) + "; got " +
                                                         std::to_string(e.orient));
        if (!onGrid(e.x, grid.first, grid.lastX, step))
            return badField(member(field, "x"), "must be a row of the candidate grid, " +
                                                    gridText(grid.first, grid.lastX, step) + "; got " +
                                                    std::to_string(e.x));
        if (!onGrid(e.y, grid.first, grid.lastY, step))
            return badField(member(field, "y"), "must be a column of the candidate grid, " +
                                                    gridText(grid.first, grid.lastY, step) + "; got " +
                                                    std::to_string(e.y));
        // The score of an element uses 1/m and ln m, so a mean of 0 or below has no place here.
        // The test also keeps out the NaN entries that markUnselected leaves for elements never
        // selected.
        if (!(std::isfinite(e.mean) && e.mean > 0))
            return badField(member(field, "mean"), "must be a finite number above 0; got " + formatNumber(e.mean));
        if (!std::isfinite(e.gain))
            return badField(member(field, "gain"), "must be a finite number; got " + formatNumber(e.gain));
    }
    // A file's text was tested before parsing, but names set in memory were not. quoted() copies
    // such bytes unchanged, so a bad one would give a file that the reader refuses.
    for (std::size_t k = 0; k < t.names.size(); ++k)
        if (badUtf8(t.names[k]) != std::string::npos) return badField(item("training.names", k), "is not UTF-8 text");
    if (t.names.size() != t.imageScore.size())
        return badField("training.imageScore", "holds " + std::to_string(t.imageScore.size()) + " scores for " +
                                                   std::to_string(t.names.size()) + " names");
    return {};
}

// Nothing is checked here: an invalid template gives text that the reader may refuse.
// writeTemplateFile does the checking first.
std::string templateText(const Template& t) {
    // A part a line, the elements one a line, as the old fronts laid them out.
    std::string text = "{\n  \"format\": " + quoted(kFormat) + ",\n  \"version\": " + std::to_string(kVersion) + ",\n";
    text += "  \"options\": " + inlineText(optionsJson(t.options)) + ",\n";
    text += "  \"filter\": " + inlineText(filterJson(t.filter)) + ",\n";
    text += "  \"elements\": [";
    for (std::size_t k = 0; k < t.elements.size(); ++k)
        text += (k == 0 ? "\n    " : ",\n    ") + inlineText(elementJson(t.elements[k]));
    // Without elements the bracket closes on the same line, giving "elements": [].
    text += t.elements.empty() ? "],\n" : "\n  ],\n";
    Json names = Json::array(), scores = Json::array();
    for (const std::string& name : t.names) names.push_back(name);
    for (const double score : t.imageScore) scores.push_back(score);
    text += "  \"training\": {\n    \"names\": " + inlineText(names) + ",\n";
    text += "    \"imageScore\": " + inlineText(scores) + "\n  }\n}\n";
    return text;
}

Fault writeTemplateFile(const Template& t, const std::string& path) {
    // The check precedes writeText because opening the file empties it: an invalid template leaves
    // an existing file as it was.
    if (Fault f = checkTemplate(t))
        return makeFault(f.kind, f.subject, "cannot write " + path + ": the template is not valid: " + f.message);
    return writeText(templateText(t), path);
}

Fault readTemplateFile(const std::string& path, Template& t) {
    // Text, document and template are in memory together during a read. Running out of memory
    // becomes a fault like the others, while exceptions of other types pass through.
    try {
        return Reader(path).read(t);
    } catch (const std::bad_alloc&) {
        return makeFault(FaultKind::OutOfMemory, path, "out of memory reading " + path);
    }
}

Fault writeText(const std::string& text, const std::string& path) {
    // Binary mode writes the line ends as they are on every platform. An existing file is emptied
    // at this point, so a failure later leaves it incomplete.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return makeFault(FaultKind::CannotWrite, path, "cannot write " + path + ": " + std::strerror(errno));
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // errno is copied at once, as fclose may change it. The file is closed even after a failed
    // write, because fclose stands first in the condition below.
    int error = errno;
    // A full disk may show only when the last piece is flushed.
    if (std::fclose(file) != 0 && written) {
        // Reached only if the write itself succeeded, so an earlier error keeps its own reason.
        written = false;
        error = errno;
    }
    if (!written) return makeFault(FaultKind::CannotWrite, path, "cannot write " + path + ": " + std::strerror(error));
    return {};
}

std::string csvQuoted(const std::string& s) {
    // Inside the outer quotes only a quote needs care and is doubled: a"b becomes "a""b". Commas
    // and line breaks can stay.
    std::string text = "\"";
    for (const char c : s) text += c == '"' ? "\"\"" : std::string(1, c);
    return text + "\"";
}

std::string elementsCsvText(const Template& t) {
    std::string text = "step,orient,x,y,mean,gain\n";
    for (std::size_t k = 0; k < t.elements.size(); ++k) {
        const TemplateElement& e = t.elements[k];
        text += std::to_string(k + 1) + "," + std::to_string(e.orient) + "," + std::to_string(e.x) + "," +
                std::to_string(e.y) + "," + formatNumber(e.mean) + "," + formatNumber(e.gain) + "\n";
    }
    return text;
}

// The template is not checked here, unlike in writeTemplateFile, so NaN values can reach the
// table.
Fault writeElementsCsv(const Template& t, const std::string& path) { return writeText(elementsCsvText(t), path); }

Fault scoresTableText(const std::vector<std::string>& names, const std::vector<std::string>& headers,
                      const std::vector<std::vector<double>>& columns, std::string& text) {
    // Both length checks come before text is touched, so a fault leaves it unchanged, and they
    // keep column[k] below within bounds.
    if (headers.size() != columns.size())
        return makeFault(FaultKind::BadInput, "scores",
                         std::to_string(headers.size()) + " headers but " + std::to_string(columns.size()) +
                             " columns");
    for (const std::vector<double>& column : columns)
        if (column.size() != names.size())
            return makeFault(FaultKind::BadInput, "scores",
                             std::to_string(names.size()) + " names but " + std::to_string(column.size()) + " scores");
    text = "image,name";
    // Headers are quoted only when they hold a comma, a quote or a line break, so "score" stays
    // bare. Names are quoted in every row.
    for (const std::string& header : headers)
        text += "," + (header.find_first_of(",\"\r\n") == std::string::npos ? header : csvQuoted(header));
    text += "\n";
    for (std::size_t k = 0; k < names.size(); ++k) {
        text += std::to_string(k + 1) + "," + csvQuoted(names[k]);
        for (const std::vector<double>& column : columns) text += "," + formatNumber(column[k]);
        text += "\n";
    }
    return {};
}

Fault scoresCsvText(const std::vector<std::string>& names, const std::vector<double>& scores, std::string& text) {
    // The braces make a table of one column, which copies the scores.
    return scoresTableText(names, {"score"}, {scores}, text);
}

Fault writeScoresCsv(const std::vector<std::string>& names, const std::vector<double>& scores,
                     const std::string& path) {
    std::string text;
    // A mismatch in length returns before the file is opened, so an existing file is kept.
    if (Fault f = scoresCsvText(names, scores, text)) return f;
    return writeText(text, path);
}

}  // namespace tavrin
