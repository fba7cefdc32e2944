#include "report/run_file.h"

#include "report/record_crc.h"
#include "report/record_json.h"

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

// "YYYY-MM-DDTHH:MM:SS.mmmZ", the form of every time in a record.
bool IsRecordTime(std::string_view text)
{
    static const char kPattern[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != sizeof kPattern - 1)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i])
            return false;
    }
    return true;
}

const JsonValue &Member(const JsonMembers &object, const char *name)
{
    const JsonValue *value = object.Find(name);
    if (value == nullptr)
        throw LineError(std::string("no \"") + name + "\" member");
    return *value;
}

JsonMembers ObjectMember(const JsonMembers &object, const char *name)
{
    const JsonValue &value = Member(object, name);
    if (value.kind != JsonKind::Object)
        throw LineError(std::string("\"") + name + "\" is not an object");
    return object.Members(value);
}

std::string Text(const JsonMembers &object, const char *name)
{
    const JsonValue &value = Member(object, name);
    if (value.kind != JsonKind::String)
        throw LineError(std::string("\"") + name + "\" is not a string");
    return value.Text();
}

// A member that may be missing or null.
const JsonValue *Optional(const JsonMembers &object, const char *name)
{
    const JsonValue *value = object.Find(name);
    return value == nullptr || value->kind == JsonKind::Null ? nullptr : value;
}

std::string OptionalText(const JsonMembers &object, const char *name)
{
    const JsonValue *value = Optional(object, name);
    if (value == nullptr)
        return {};
    if (value->kind != JsonKind::String)
        throw LineError(std::string("\"") + name + "\" is not a string");
    return value->Text();
}

std::optional<std::string> TextOrNull(const JsonMembers &object, const char *name)
{
    const JsonValue *value = Optional(object, name);
    if (value == nullptr)
        return std::nullopt;
    if (value->kind != JsonKind::String)
        throw LineError(std::string("\"") + name + "\" is neither a string nor null");
    return value->Text();
}

std::int64_t Integer(const JsonMembers &object, const char *name)
{
    const JsonValue &value = Member(object, name);
    if (!value.IsInteger())
        throw LineError(std::string("\"") + name + "\" is not an integer");
    return value.Integer();
}

std::optional<double> NumberOrNull(const JsonMembers &object, const char *name)
{
    const JsonValue *value = Optional(object, name);
    if (value == nullptr)
        return std::nullopt;
    if (!value->IsNumber())
        throw LineError(std::string("\"") + name + "\" is neither a number nor null");
    return value->Number();
}

bool Flag(const JsonMembers &object, const char *name)
{
    const JsonValue *value = object.Find(name);
    if (value == nullptr)
        return false;
    if (value->kind != JsonKind::True && value->kind != JsonKind::False)
        throw LineError(std::string("\"") + name + "\" is not true or false");
    return value->kind == JsonKind::True;
}

std::string OneOf(const JsonMembers &object, const char *name,
                  std::initializer_list<const char *> allowed)
{
    std::string value = Text(object, name);
    for (const char *candidate : allowed)
        if (value == candidate)
            return value;
    throw LineError(std::string("\"") + name + "\" is \"" + value + "\"");
}

std::string Time(const JsonMembers &object, const char *name)
{
    std::string value = Text(object, name);
    if (!IsRecordTime(value))
        throw LineError(std::string("\"") + name + "\" is not a time: \"" + value + "\"");
    return value;
}

// An array member's elements.
JsonMembers Elements(const JsonMembers &object, const char *name)
{
    const JsonValue &value = Member(object, name);
    if (value.kind != JsonKind::Array)
        throw LineError(std::string("\"") + name + "\" is not an array");
    return object.Members(value);
}

LineType ParseType(const std::string &type)
{
    if (type == "run_start")
        return LineType::RunStart;
    if (type == "step")
        return LineType::Step;
    if (type == "run_resumed")
        return LineType::RunResumed;
    if (type == "run_end")
        return LineType::RunEnd;
    throw LineError("unknown line type \"" + type + "\"");
}

Measurement ParseMeasurement(const JsonMembers &line, const JsonValue &value)
{
    if (value.kind != JsonKind::Object)
        throw LineError("a measurement is not an object");
    JsonMembers item = line.Members(value);
    Measurement m;
    m.name = Text(item, "name");
    m.value = NumberOrNull(item, "value");
    m.text = OptionalText(item, "text");
    m.unit = OptionalText(item, "unit");
    m.low = NumberOrNull(item, "low");
    m.high = NumberOrNull(item, "high");
    m.low_inclusive = Flag(item, "low_inclusive");
    m.high_inclusive = Flag(item, "high_inclusive");
    m.outcome = OneOf(item, "outcome", {"pass", "fail", "info"});
    return m;
}

void ParseStep(const JsonMembers &object, RecordLine &line)
{
    line.step = Text(object, "step");
    line.started = Time(object, "started");
    line.duration_ms = Integer(object, "duration_ms");
    line.outcome = OneOf(object, "outcome", {"pass", "fail", "info"});
    JsonMembers measurements = Elements(object, "measurements");
    line.measurements.reserve(measurements.size());
    for (const JsonMember &item : measurements)
        line.measurements.push_back(ParseMeasurement(object, item.value));
    // The data object is kept as the station wrote it.
    if (const JsonValue *data = Optional(object, "data")) {
        if (data->kind != JsonKind::Object)
            throw LineError("\"data\" is not an object");
        line.data = std::string(data->raw);
    }
    line.text = OptionalText(object, "text");
}

RunHeader ParseHeader(const JsonMembers &object)
{
    RunHeader header;
    header.unit = Text(object, "unit");
    header.serial = TextOrNull(object, "serial");
    header.anonymous = Flag(object, "anonymous");
    header.stage = Text(object, "stage");
    header.station = Text(object, "station");
    JsonMembers software = ObjectMember(object, "software");
    header.software_name = OptionalText(software, "name");
    header.software_version = OptionalText(software, "version");
    header.software_build = OptionalText(software, "build");
    JsonMembers limits = ObjectMember(object, "limits");
    header.limits_name = OptionalText(limits, "name");
    header.limits_version = OptionalText(limits, "version");
    header.limits_sha256 = OptionalText(limits, "sha256");
    header.operator_name = TextOrNull(object, "operator");
    return header;
}

// The unit and start that the station puts in the file's name,
// UNIT_YYYYMMDDTHHMMSSZ_RUNID.jsonl (the unit may itself hold '_'): what is
// known of a run whose run_start line is damaged. The lines' own run id is
// the run's key.
void ParseFileName(const std::string &path, RunFile &file)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string suffix = ".jsonl";
    if (name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return;
    name.resize(name.size() - suffix.size());
    std::size_t run_sep = name.rfind('_');
    if (run_sep == std::string::npos || run_sep < 17 || name[run_sep - 17] != '_')
        return;
    std::string run = name.substr(run_sep + 1);
    std::string stamp = name.substr(run_sep - 16, 16);
    if (!IsLowerHex(run, 32) || stamp[8] != 'T' || stamp[15] != 'Z')
        return;
    std::string time = stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) +
                       "T" + stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" +
                       stamp.substr(13, 2) + ".000Z";
    if (!IsRecordTime(time))
        return;
    file.name_unit = name.substr(0, run_sep - 17);
    file.name_started = time;
}

// Checks one line and appends it to the file's good lines; a schema this
// reader does not know refuses the whole file.
class LineChecker
{
  public:
    explicit LineChecker(RunFile &file) : file_(file) {}

    void Check(std::string_view bytes, std::int64_t number)
    {
        try {
            Accept(bytes);
        } catch (const LineError &error) {
            file_.problems.push_back({number, error.what()});
        }
    }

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
        RecordLine line;
        line.type = ParseType(Text(object, "type"));
        std::string run = Text(object, "run");
        if (!IsLowerHex(run, 32))
            throw LineError("\"run\" is not a run id");
        if (file_.run_id.empty())
            file_.run_id = run;
        else if (run != file_.run_id)
            throw LineError("belongs to run " + run + ", not to this file's " + file_.run_id);
        line.seq = Integer(object, "seq");
        if (line.seq < 0)
            throw LineError("negative sequence number");
        if ((line.seq == 0) != (line.type == LineType::RunStart))
            throw LineError("sequence " + std::to_string(line.seq) + " for a " +
                            LineTypeName(line.type) + " line");
        if (line.seq <= last_seq_)
            throw LineError("sequence " + std::to_string(line.seq) + " after " +
                            std::to_string(last_seq_));
        line.t = Time(object, "t");
        switch (line.type) {
        case LineType::RunStart: {
            std::int64_t schema = Integer(object, "schema");
            if (schema != kSchemaVersion) {
                refused_ = "schema version " + std::to_string(schema) +
                           " is not known (this fctreport reads version " +
                           std::to_string(kSchemaVersion) + ")";
                return;
            }
            file_.header = ParseHeader(object);
            break;
        }
        case LineType::Step:
            ParseStep(object, line);
            break;
        case LineType::RunResumed:
            line.after_seq = Integer(object, "after_seq");
            line.reason = OptionalText(object, "reason");
            break;
        case LineType::RunEnd: {
            line.outcome = OneOf(object, "outcome", {"pass", "fail", "incomplete"});
            line.reason = OptionalText(object, "reason");
            for (const JsonMember &item : Elements(object, "failed")) {
                if (item.value.kind != JsonKind::String)
                    throw LineError("\"failed\" holds a member that is not a step id");
                line.failed.push_back(item.value.Text());
            }
            break;
        }
        }
        last_seq_ = line.seq;
        line.source = bytes;
        file_.lines.push_back(std::move(line));
    }

  public:
    const std::string &refused() const { return refused_; }

  private:
    RunFile &file_;
    // The line being checked, its members' values views into its bytes.
    JsonObject object_;
    std::int64_t last_seq_ = -1;
    std::string refused_;
};

// A file's bytes, as read.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
};

// The file's bytes in one read of the size fstat tells (more only if the
// file grew meanwhile, or is no regular file); 0, or the errno of the
// failure. The buffer is not filled before the read fills it.
int ReadWholeFile(const std::string &path, FileBytes &bytes)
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
    bytes.data.reset(new char[capacity]);
    bytes.size = 0;
    int error = 0;
    for (;;) {
        if (bytes.size == capacity) {
            capacity *= 2;
            std::unique_ptr<char[]> larger(new char[capacity]);
            std::memcpy(larger.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(larger);
        }
        ssize_t got = read(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        bytes.size += static_cast<std::size_t>(got);
        if (regular && bytes.size >= size && bytes.size < capacity)
            break;
    }
    close(fd);
    return error;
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
    ParseFileName(path, file);
    LineChecker checker(file);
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
    }
    return file;
}

RunFile ReadRunFile(const std::string &path)
{
    FileBytes bytes;
    int error = ReadWholeFile(path, bytes);
    if (error != 0) {
        RunFile file;
        file.path = path;
        file.refused = std::string("cannot be read: ") + std::strerror(error);
        return file;
    }
    return ParseRunFile(std::string_view(bytes.data.get(), bytes.size), path);
}

} // namespace fctreport
