#include "report/run_file.h"

#include "report/record_crc.h"
#include "report/record_json.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fctreport
{
namespace
{

// A line that does not fit the format; its text says what is wrong.
struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool IsLowerHex(std::string_view text, std::size_t length)
{
    if (text.size() != length)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::uint64_t Word(const char *p)
{
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ", the form of every time in a record, checked
// eight bytes at a time: XOR with the form leaves at most 9 in a digit's
// byte and 0 in a separator's, and adding 0x7f less that most to a byte's
// low seven bits sets its top bit only past it (no carry leaves a byte).
bool IsRecordTime(std::string_view text)
{
    static constexpr char kForm[] = "0000-00-00T00:00:00.000Z";
    static constexpr char kMost[] = {9, 9, 9, 9, 0, 9, 9, 0, 9, 9, 0, 9,
                                     9, 0, 9, 9, 0, 9, 9, 0, 9, 9, 9, 0};
    static_assert(sizeof kMost == sizeof kForm - 1 && sizeof kMost % 8 == 0);
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;
    constexpr std::uint64_t kTop = 0x8080808080808080u;
    if (text.size() != sizeof kMost)
        return false;
    std::uint64_t wrong = 0;
    for (std::size_t i = 0; i < sizeof kMost; i += 8) {
        std::uint64_t bytes = Word(text.data() + i) ^ Word(kForm + i);
        wrong |= (((bytes & kLow7) + (kLow7 - Word(kMost + i))) | bytes) & kTop;
    }
    return wrong == 0;
}

// Equal bytes, `size` of them; the few of a member's name compared without
// a call.
bool SameBytes(const char *a, const char *b, std::size_t size)
{
    auto half = [](const char *p) {
        std::uint32_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    };
    // Two overlapping loads cover every size from one load's to two.
    if (size >= 8 && size <= 16)
        return Word(a) == Word(b) && Word(a + size - 8) == Word(b + size - 8);
    if (size >= 4 && size < 8)
        return half(a) == half(b) && half(a + size - 4) == half(b + size - 4);
    return std::memcmp(a, b, size) == 0;
}

// A member that a check reads: its name, and its value (null when the
// object has no such member).
struct Field {
    std::string_view name;
    const JsonValue *value;
};

// The members of one object that the checks read, found in one walk over
// it. The station writes them in the order of `names`, so each key is
// compared first with the name after the last one found; of two equal
// keys the last counts, as everywhere in JSON.
template <std::size_t N> class Fields
{
  public:
    Fields(const JsonMembers &object, const std::array<std::string_view, N> &names) : names_(names)
    {
        std::size_t next = 0;
        for (const JsonMember &member : object) {
            std::size_t i = Index(member.key, next);
            if (i < N) {
                values_[i] = &member.value;
                next = i + 1;
            }
        }
    }
    Field operator[](std::size_t i) const { return {names_[i], values_[i]}; }

  private:
    // Where `key` is among the names: most often the one at `from`, or
    // one or two further on past optional members left out; N when it is
    // none of them (a member the checks do not read).
    std::size_t Index(std::string_view key, std::size_t from) const
    {
        for (std::size_t i = from; i < N && i < from + 3; ++i)
            if (IsName(key, i))
                return i;
        for (std::size_t i = 0; i < N; ++i)
            if (IsName(key, i))
                return i;
        return N;
    }

    bool IsName(std::string_view key, std::size_t i) const
    {
        return key.size() == names_[i].size() &&
               SameBytes(key.data(), names_[i].data(), key.size());
    }

    const std::array<std::string_view, N> &names_;
    std::array<const JsonValue *, N> values_{};
};

// The members of a line, in the station's order: those of every line, a
// step's, a run_start's, then run_resumed's and run_end's own.
enum LineMember {
    kType,
    kRun,
    kSeq,
    kT,
    kStep,
    kStarted,
    kDurationMs,
    kOutcome,
    kMeasurements,
    kData,
    kText,
    kSchema,
    kUnit,
    kSerial,
    kAnonymous,
    kStage,
    kStation,
    kSoftware,
    kLimits,
    kOperator,
    kAfterSeq,
    kReason,
    kFailed,
    kCrc, // checked before the line is parsed
    kLineMembers
};
constexpr std::array<std::string_view, kLineMembers> kLineNames = {
    "type",        "run",      "seq",          "t",      "step",    "started",
    "duration_ms", "outcome",  "measurements", "data",   "text",    "schema",
    "unit",        "serial",   "anonymous",    "stage",  "station", "software",
    "limits",      "operator", "after_seq",    "reason", "failed",  "crc"};

enum MeasurementMember {
    kMName,
    kMValue,
    kMText,
    kMUnit,
    kMLow,
    kMHigh,
    kMLowInclusive,
    kMHighInclusive,
    kMOutcome,
    kMeasurementMembers
};
static_assert(!kLineNames.back().empty(), "a name for every line member");

constexpr std::array<std::string_view, kMeasurementMembers> kMeasurementNames = {
    "name", "value", "text", "unit", "low", "high", "low_inclusive", "high_inclusive", "outcome"};

// The members of the software and limits objects of a run_start line.
enum NamedVersion { kName, kVersion, kBuildOrHash, kNamedVersionMembers };
constexpr std::array<std::string_view, kNamedVersionMembers> kSoftwareNames = {"name", "version",
                                                                               "build"};
constexpr std::array<std::string_view, kNamedVersionMembers> kLimitsNames = {"name", "version",
                                                                             "sha256"};

[[noreturn]] void Wrong(Field field, const char *what)
{
    throw LineError("\"" + std::string(field.name) + "\" " + what);
}

const JsonValue &Required(Field field)
{
    if (field.value == nullptr)
        throw LineError("no \"" + std::string(field.name) + "\" member");
    return *field.value;
}

// A member that may be missing or null.
const JsonValue *Present(Field field)
{
    return field.value == nullptr || field.value->kind == JsonKind::Null ? nullptr : field.value;
}

// The decoded texts of a file's strings with escapes.
using Decoded = std::forward_list<std::string>;

// A string's text: a view into the line, or, for one with escapes, into its
// decoded text kept with the file.
std::string_view Kept(const JsonValue &value, Decoded &decoded)
{
    if (!value.escaped)
        return value.Body();
    return decoded.emplace_front(value.Text());
}

// The same for a text needed only while the line is checked.
std::string_view TextOf(const JsonValue &value, std::string &decoded)
{
    if (!value.escaped)
        return value.Body();
    decoded = value.Text();
    return decoded;
}

const JsonValue &String(Field field)
{
    const JsonValue &value = Required(field);
    if (value.kind != JsonKind::String)
        Wrong(field, "is not a string");
    return value;
}

std::string_view Text(Field field, Decoded &decoded)
{
    return Kept(String(field), decoded);
}

// Empty for a member that is missing or null, and still pointing at a
// text: a database binds a view without one as NULL, not as ''.
std::string_view OptionalText(Field field, Decoded &decoded)
{
    const JsonValue *value = Present(field);
    if (value == nullptr)
        return "";
    if (value->kind != JsonKind::String)
        Wrong(field, "is not a string");
    return Kept(*value, decoded);
}

std::optional<std::string_view> TextOrNull(Field field, Decoded &decoded)
{
    const JsonValue *value = Present(field);
    if (value == nullptr)
        return std::nullopt;
    if (value->kind != JsonKind::String)
        Wrong(field, "is neither a string nor null");
    return Kept(*value, decoded);
}

std::int64_t Integer(Field field)
{
    std::optional<std::int64_t> value = Required(field).AsInteger();
    if (!value)
        Wrong(field, "is not an integer");
    return *value;
}

std::optional<double> NumberOrNull(Field field)
{
    const JsonValue *value = Present(field);
    if (value == nullptr)
        return std::nullopt;
    if (!value->IsNumber())
        Wrong(field, "is neither a number nor null");
    return value->Number();
}

bool Flag(Field field)
{
    if (field.value == nullptr)
        return false;
    if (field.value->kind != JsonKind::True && field.value->kind != JsonKind::False)
        Wrong(field, "is not true or false");
    return field.value->kind == JsonKind::True;
}

// The allowed word the member is: a view of the literal.
std::string_view OneOf(Field field, std::initializer_list<std::string_view> allowed)
{
    std::string decoded;
    std::string_view value = TextOf(String(field), decoded);
    for (std::string_view candidate : allowed)
        if (value.size() == candidate.size() &&
            SameBytes(value.data(), candidate.data(), value.size()))
            return candidate;
    throw LineError("\"" + std::string(field.name) + "\" is \"" + std::string(value) + "\"");
}

std::string_view Time(Field field, Decoded &decoded)
{
    std::string_view text = Text(field, decoded);
    if (!IsRecordTime(text))
        throw LineError("\"" + std::string(field.name) + "\" is not a time: \"" +
                        std::string(text) + "\"");
    return text;
}

// An object member's members, among the line's.
JsonMembers ObjectMember(const JsonMembers &line, Field field)
{
    const JsonValue &value = Required(field);
    if (value.kind != JsonKind::Object)
        Wrong(field, "is not an object");
    return line.Members(value);
}

// An array member's elements.
JsonMembers Elements(const JsonMembers &line, Field field)
{
    const JsonValue &value = Required(field);
    if (value.kind != JsonKind::Array)
        Wrong(field, "is not an array");
    return line.Members(value);
}

LineType ParseType(std::string_view type)
{
    if (type == "run_start")
        return LineType::RunStart;
    if (type == "step")
        return LineType::Step;
    if (type == "run_resumed")
        return LineType::RunResumed;
    if (type == "run_end")
        return LineType::RunEnd;
    throw LineError("unknown line type \"" + std::string(type) + "\"");
}

void ParseMeasurement(const JsonMembers &line, const JsonValue &value, Measurement &m,
                      Decoded &decoded)
{
    if (value.kind != JsonKind::Object)
        throw LineError("a measurement is not an object");
    Fields<kMeasurementMembers> item(line.Members(value), kMeasurementNames);
    m.name = Text(item[kMName], decoded);
    m.value = NumberOrNull(item[kMValue]);
    m.text = OptionalText(item[kMText], decoded);
    m.unit = OptionalText(item[kMUnit], decoded);
    m.low = NumberOrNull(item[kMLow]);
    m.high = NumberOrNull(item[kMHigh]);
    m.low_inclusive = Flag(item[kMLowInclusive]);
    m.high_inclusive = Flag(item[kMHighInclusive]);
    m.outcome = OneOf(item[kMOutcome], {"pass", "fail", "info"});
}

// The step's measurements join the file's; the line's range over them is
// set when the file is read whole (`measurements` may move until then), and
// holds only their count so far.
void ParseStep(const JsonMembers &object, const Fields<kLineMembers> &fields, RecordLine &line,
               RunFile &file)
{
    line.step = Text(fields[kStep], file.decoded);
    line.started = Time(fields[kStarted], file.decoded);
    line.duration_ms = Integer(fields[kDurationMs]);
    line.outcome = OneOf(fields[kOutcome], {"pass", "fail", "info"});
    JsonMembers measurements = Elements(object, fields[kMeasurements]);
    std::size_t first = file.measurements.size();
    file.measurements.resize(first + measurements.size());
    Measurement *m = file.measurements.data() + first;
    for (const JsonMember &item : measurements)
        ParseMeasurement(object, item.value, *m++, file.decoded);
    line.measurements = Measurements(nullptr, measurements.size());
    // The data object is kept as the station wrote it.
    if (const JsonValue *data = Present(fields[kData])) {
        if (data->kind != JsonKind::Object)
            throw LineError("\"data\" is not an object");
        line.data = data->raw;
    }
    line.text = OptionalText(fields[kText], file.decoded);
}

RunHeader ParseHeader(const JsonMembers &object, const Fields<kLineMembers> &fields,
                      Decoded &decoded)
{
    RunHeader header;
    header.unit = Text(fields[kUnit], decoded);
    header.serial = TextOrNull(fields[kSerial], decoded);
    header.anonymous = Flag(fields[kAnonymous]);
    header.stage = Text(fields[kStage], decoded);
    header.station = Text(fields[kStation], decoded);
    Fields<kNamedVersionMembers> software(ObjectMember(object, fields[kSoftware]), kSoftwareNames);
    header.software_name = OptionalText(software[kName], decoded);
    header.software_version = OptionalText(software[kVersion], decoded);
    header.software_build = OptionalText(software[kBuildOrHash], decoded);
    Fields<kNamedVersionMembers> limits(ObjectMember(object, fields[kLimits]), kLimitsNames);
    header.limits_name = OptionalText(limits[kName], decoded);
    header.limits_version = OptionalText(limits[kVersion], decoded);
    header.limits_sha256 = OptionalText(limits[kBuildOrHash], decoded);
    header.operator_name = TextOrNull(fields[kOperator], decoded);
    return header;
}

// The unit and start that the station puts in the file's name,
// UNIT_YYYYMMDDTHHMMSSZ_RUNID.jsonl (the unit may itself hold '_'): what is
// known of a run whose run_start line is damaged. The lines' own run id is
// the run's key.
void ParseFileName(std::string_view path, RunFile &file)
{
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    constexpr std::string_view kSuffix = ".jsonl";
    if (name.size() < kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return;
    name.remove_suffix(kSuffix.size());
    std::size_t run_sep = name.rfind('_');
    if (run_sep == std::string_view::npos || run_sep < 17 || name[run_sep - 17] != '_')
        return;
    std::string_view run = name.substr(run_sep + 1);
    std::string_view stamp = name.substr(run_sep - 16, 16);
    if (!IsLowerHex(run, 32) || stamp[8] != 'T' || stamp[15] != 'Z')
        return;
    // YYYYMMDDTHHMMSSZ in a record's form.
    char time[] = "YYYY-MM-DDTHH:MM:SS.000Z";
    for (auto [to, from, length] :
         {std::array<int, 3>{0, 0, 4}, {5, 4, 2}, {8, 6, 2}, {11, 9, 2}, {14, 11, 2}, {17, 13, 2}})
        std::memcpy(time + to, stamp.data() + from, static_cast<std::size_t>(length));
    if (!IsRecordTime(std::string_view(time, sizeof time - 1)))
        return;
    file.name_unit = name.substr(0, run_sep - 17);
    file.name_started = std::string_view(time, sizeof time - 1);
}

// Checks one line and appends it to the file's good lines; a schema this
// reader does not know refuses the whole file.
class LineChecker
{
  public:
    LineChecker(RunFile &file, JsonObject &object) : file_(file), object_(object) {}

    void Check(std::string_view bytes, std::int64_t number)
    {
        std::size_t good = file_.lines.size();
        std::size_t measurements = file_.measurements.size();
        try {
            Accept(bytes);
        } catch (const LineError &error) {
            // The line read so far goes.
            file_.lines.resize(good);
            file_.measurements.resize(measurements);
            file_.problems.push_back({number, error.what()});
        }
    }

    const std::string &refused() const { return refused_; }

  private:
    void Accept(std::string_view bytes)
    {
        if (bytes.empty())
            throw LineError("empty line");
        std::string why;
        if (!LineCrcMatches(bytes, why))
            throw LineError(why);
        if (!object_.Parse(bytes))
            throw LineError("not a JSON object");
        JsonMembers object = object_.Members();
        Fields<kLineMembers> fields(object, kLineNames);
        // The line is read where it is kept.
        RecordLine &line = file_.lines.emplace_back();
        std::string decoded;
        line.type = ParseType(TextOf(String(fields[kType]), decoded));
        const JsonValue &run_value = String(fields[kRun]);
        std::string_view run = TextOf(run_value, decoded);
        // The file's run id was checked on its first line.
        if (run != file_.run_id) {
            if (!IsLowerHex(run, 32))
                throw LineError("\"run\" is not a run id");
            if (!file_.run_id.empty())
                throw LineError("belongs to run " + std::string(run) + ", not to this file's " +
                                std::string(file_.run_id));
            file_.run_id = Kept(run_value, file_.decoded);
        }
        line.seq = Integer(fields[kSeq]);
        if (line.seq < 0)
            throw LineError("negative sequence number");
        if ((line.seq == 0) != (line.type == LineType::RunStart))
            throw LineError("sequence " + std::to_string(line.seq) + " for a " +
                            LineTypeName(line.type) + " line");
        if (line.seq <= last_seq_)
            throw LineError("sequence " + std::to_string(line.seq) + " after " +
                            std::to_string(last_seq_));
        line.t = Time(fields[kT], file_.decoded);
        switch (line.type) {
        case LineType::RunStart: {
            std::int64_t schema = Integer(fields[kSchema]);
            if (schema != kSchemaVersion) {
                refused_ = "schema version " + std::to_string(schema) +
                           " is not known (this fctreport reads version " +
                           std::to_string(kSchemaVersion) + ")";
                return;
            }
            file_.header = ParseHeader(object, fields, file_.decoded);
            break;
        }
        case LineType::Step:
            ParseStep(object, fields, line, file_);
            break;
        case LineType::RunResumed:
            line.after_seq = Integer(fields[kAfterSeq]);
            line.reason = OptionalText(fields[kReason], file_.decoded);
            break;
        case LineType::RunEnd: {
            line.outcome = OneOf(fields[kOutcome], {"pass", "fail", "incomplete"});
            line.reason = OptionalText(fields[kReason], file_.decoded);
            for (const JsonMember &item : Elements(object, fields[kFailed])) {
                if (item.value.kind != JsonKind::String)
                    throw LineError("\"failed\" holds a member that is not a step id");
                line.failed.push_back(Kept(item.value, file_.decoded));
            }
            break;
        }
        }
        last_seq_ = line.seq;
        line.source = bytes;
    }

    RunFile &file_;
    // The line being checked, its members' values views into its bytes.
    JsonObject &object_;
    std::int64_t last_seq_ = -1;
    std::string refused_;
};

// The file's bytes, into the run file that keeps them, in one read of the
// size fstat tells (more only if the file grew meanwhile, or is no regular
// file); 0, or the errno of the failure. The buffer is not filled before
// the read fills it.
int ReadWholeFile(const std::string &path, RunFile &file)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat status {
    };
    bool known = fstat(fd, &status) == 0;
    std::size_t size = known && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
    // A regular file's read comes back short only at its end.
    bool regular = known && S_ISREG(status.st_mode);
    std::size_t capacity = size + 1; // the extra byte shows that the end was reached
    file.bytes.reset(new char[capacity]);
    file.bytes_size = 0;
    int error = 0;
    for (;;) {
        if (file.bytes_size == capacity) {
            capacity *= 2;
            std::unique_ptr<char[]> larger(new char[capacity]);
            std::memcpy(larger.get(), file.bytes.get(), file.bytes_size);
            file.bytes = std::move(larger);
        }
        ssize_t got = read(fd, file.bytes.get() + file.bytes_size, capacity - file.bytes_size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        file.bytes_size += static_cast<std::size_t>(got);
        if (regular && file.bytes_size >= size && file.bytes_size < capacity)
            break;
    }
    close(fd);
    return error;
}

// Reads and checks the lines of the bytes the file keeps.
void ParseLines(RunFile &file)
{
    std::string_view bytes(file.bytes.get(), file.bytes_size);
    ParseFileName(file.path, file);
    // Room for every line at once: a line is read where it is kept. And
    // for the measurements of most files: a station's file holds one in
    // every 250 bytes or so, with its lines' own members.
    std::size_t newlines = 0;
    // (An empty file has no bytes at all, not even where to look.)
    for (const char *p = bytes.data(), *end = p + bytes.size();
         p < end &&
         (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
         ++p)
        ++newlines;
    file.lines.reserve(newlines + 1);
    file.measurements.reserve(bytes.size() / 200);
    // One list of a line's members serves every file a thread reads.
    static thread_local JsonObject object;
    LineChecker checker(file, object);
    std::int64_t number = 0;
    std::size_t pos = 0;
    while (pos < bytes.size() && checker.refused().empty()) {
        ++number;
        std::size_t end = bytes.find('\n', pos);
        bool torn = end == std::string_view::npos;
        if (torn)
            end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() > kMaxLineBytes) {
            file.problems.push_back({number, "line longer than 1 MiB"});
            continue;
        }
        std::size_t good_before = file.lines.size();
        checker.Check(line, number);
        // A last line without its newline whose CRC holds lost nothing.
        if (torn && file.lines.size() == good_before && !file.problems.empty() &&
            file.problems.back().line_number == number)
            file.problems.back().what = "torn last line (" + file.problems.back().what + ")";
    }
    if (!checker.refused().empty()) {
        file.refused = checker.refused();
    } else if (file.lines.empty()) {
        file.refused = number == 0 ? "empty file" : "not a record file";
        if (!file.problems.empty())
            file.refused += " (line " + std::to_string(file.problems.front().line_number) + ": " +
                            file.problems.front().what + ")";
    }
    if (!file.refused.empty()) {
        file.lines.clear();
        file.problems.clear();
        file.header.reset();
        file.measurements.clear();
    }
    // The lines' ranges over the measurements, which stay where they are now.
    const Measurement *next = file.measurements.data();
    for (RecordLine &line : file.lines) {
        line.measurements = Measurements(next, line.measurements.size());
        next += line.measurements.size();
    }
}

} // namespace

const char *LineTypeName(LineType type)
{
    switch (type) {
    case LineType::RunStart:
        return "run_start";
    case LineType::Step:
        return "step";
    case LineType::RunResumed:
        return "run_resumed";
    case LineType::RunEnd:
        return "run_end";
    }
    return "?";
}

RunFile ParseRunFile(std::string_view bytes, const std::string &path)
{
    RunFile file;
    file.path = path;
    if (!bytes.empty()) {
        file.bytes.reset(new char[bytes.size()]);
        std::memcpy(file.bytes.get(), bytes.data(), bytes.size());
        file.bytes_size = bytes.size();
    }
    ParseLines(file);
    return file;
}

RunFile ReadRunFile(const std::string &path)
{
    RunFile file;
    file.path = path;
    if (int error = ReadWholeFile(path, file)) {
        file.bytes.reset();
        file.bytes_size = 0;
        file.refused = std::string("cannot be read: ") + std::strerror(error);
        return file;
    }
    ParseLines(file);
    return file;
}

} // namespace fctreport
