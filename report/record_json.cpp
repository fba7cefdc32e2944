#include "report/record_json.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace fctreport
{
namespace
{

// Far deeper than any record (three levels); bounds the recursion on
// hostile input.
constexpr int kMaxDepth = 512;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the four hex digits of a \u escape at `p`; -1 when they are not.
long Hex4(const char *p, const char *end)
{
    if (end - p < 4)
        return -1;
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = HexValue(p[i]);
        if (digit < 0)
            return -1;
        value = value << 4 | digit;
    }
    return value;
}

} // namespace

class JsonScanner
{
  public:
    JsonScanner(std::string_view text, JsonObject &object)
        : p_(text.data()), end_(text.data() + text.size()), object_(object)
    {
    }

    void SkipSpace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }
    bool AtEnd() const { return p_ == end_; }
    bool Take(char c)
    {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    const char *Here() const { return p_; }

    // Scans one value (after white space) into `value`.
    bool Value(JsonValue &value, int depth)
    {
        SkipSpace();
        if (p_ == end_)
            return false;
        const char *start = p_;
        bool good = false;
        switch (*p_) {
        case '"':
            value.kind = JsonKind::String;
            good = String();
            break;
        case '{':
            value.kind = JsonKind::Object;
            good = depth < kMaxDepth && Object(value, depth + 1);
            break;
        case '[':
            value.kind = JsonKind::Array;
            good = depth < kMaxDepth && Array(value, depth + 1);
            break;
        case 't':
            value.kind = JsonKind::True;
            good = Word("true");
            break;
        case 'f':
            value.kind = JsonKind::False;
            good = Word("false");
            break;
        case 'n':
            value.kind = JsonKind::Null;
            good = Word("null");
            break;
        default:
            value.kind = JsonKind::Number;
            good = Number();
            break;
        }
        value.raw = std::string_view(start, static_cast<std::size_t>(p_ - start));
        return good;
    }

    // An object at `p_`; its members are kept, and `object` names them.
    bool Object(JsonValue &object, int depth)
    {
        if (!Take('{'))
            return false;
        std::vector<JsonMember> &members = Open(depth);
        SkipSpace();
        if (Take('}'))
            return Close(object, members);
        for (;;) {
            SkipSpace();
            const char *key = p_ + 1;
            if (p_ == end_ || *p_ != '"' || !String())
                return false;
            std::string_view name(key, static_cast<std::size_t>(p_ - 1 - key));
            SkipSpace();
            if (!Take(':'))
                return false;
            members.push_back({name, {}});
            if (!Value(members.back().value, depth))
                return false;
            SkipSpace();
            if (Take('}'))
                return Close(object, members);
            if (!Take(','))
                return false;
        }
    }

    bool Array(JsonValue &array, int depth)
    {
        if (!Take('['))
            return false;
        std::vector<JsonMember> &elements = Open(depth);
        SkipSpace();
        if (Take(']'))
            return Close(array, elements);
        for (;;) {
            elements.push_back({});
            if (!Value(elements.back().value, depth))
                return false;
            SkipSpace();
            if (Take(']'))
                return Close(array, elements);
            if (!Take(','))
                return false;
        }
    }

  private:
    // The members of the container opened at `depth`: a list of that
    // depth's own, reused from line to line.
    std::vector<JsonMember> &Open(int depth)
    {
        std::vector<JsonMember> &members = object_.open_[static_cast<std::size_t>(depth)];
        members.clear();
        return members;
    }

    // A container's members, read whole, move to the object's list
    // together; the containers inside it moved there already.
    bool Close(JsonValue &container, const std::vector<JsonMember> &members)
    {
        container.first = static_cast<std::uint32_t>(object_.members_.size());
        container.count = static_cast<std::uint32_t>(members.size());
        object_.members_.insert(object_.members_.end(), members.begin(), members.end());
        return true;
    }

    bool Word(std::string_view word)
    {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    bool Digits()
    {
        const char *start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        return p_ > start;
    }

    bool Number()
    {
        const char *start = p_;
        Take('-');
        if (Take('0')) {
            // no leading zeros
        } else if (p_ == end_ || *p_ < '1' || *p_ > '9' || !Digits()) {
            return false;
        }
        if (Take('.') && !Digits())
            return false;
        bool exponent = p_ < end_ && (*p_ == 'e' || *p_ == 'E');
        if (exponent) {
            ++p_;
            if (!Take('+'))
                Take('-');
            if (!Digits())
                return false;
        }
        // A number a double cannot hold is refused, as a JSON library does;
        // only an exponent or some 300 digits make one.
        if (!exponent && p_ - start < 300)
            return true;
        double number = 0;
        auto result = std::from_chars(start, p_, number);
        return result.ec == std::errc() && std::isfinite(number);
    }

    // A string at `p_` (its opening quote): escapes and UTF-8 checked.
    bool String()
    {
        ++p_;
        while (p_ < end_) {
            // Plain text, the most of any record: eight bytes at a time, then
            // a byte at a time up to the byte that ends it.
            SkipPlainWords();
            while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x20 && *p_ != '"' &&
                   *p_ != '\\' && static_cast<unsigned char>(*p_) < 0x80)
                ++p_;
            if (p_ == end_)
                break;
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!Escape())
                    return false;
            } else if (!Utf8()) {
                return false;
            }
        }
        return false;
    }

    // Skips whole words of eight bytes holding no quote, backslash, control
    // or non-ASCII byte. A word without one of them borrows nowhere in
    // these subtractions, so none is skipped that holds one.
    void SkipPlainWords()
    {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHigh = 0x8080808080808080u;
        while (end_ - p_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p_, sizeof word);
            std::uint64_t quote = word ^ (kOnes * '"');
            std::uint64_t backslash = word ^ (kOnes * '\\');
            std::uint64_t special = ((quote - kOnes) & ~quote) |
                                    ((backslash - kOnes) & ~backslash) |
                                    ((word - kOnes * 0x20) & ~word) | word;
            if (special & kHigh)
                return;
            p_ += 8;
        }
    }

    bool Escape()
    {
        if (end_ - p_ < 2)
            return false;
        char c = p_[1];
        p_ += 2;
        switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return true;
        case 'u': {
            long unit = Hex4(p_, end_);
            if (unit < 0)
                return false;
            p_ += 4;
            if (unit >= 0xdc00 && unit <= 0xdfff)
                return false; // a low surrogate alone
            if (unit < 0xd800 || unit > 0xdbff)
                return true;
            // A high surrogate takes its low one at once.
            if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u')
                return false;
            long low = Hex4(p_ + 2, end_);
            if (low < 0xdc00 || low > 0xdfff)
                return false;
            p_ += 6;
            return true;
        }
        default:
            return false;
        }
    }

    // One multi-byte UTF-8 sequence (RFC 3629: no overlong forms, no
    // surrogates, nothing past U+10FFFF).
    bool Utf8()
    {
        auto byte = [this](int i) { return static_cast<unsigned char>(p_[i]); };
        auto tail = [&](int i) { return p_ + i < end_ && (byte(i) & 0xc0) == 0x80; };
        unsigned char c = byte(0);
        int length;
        unsigned char low = 0x80, high = 0xbf; // the second byte's range
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            if (c == 0xe0)
                low = 0xa0;
            if (c == 0xed)
                high = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            if (c == 0xf0)
                low = 0x90;
            if (c == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        if (p_ + 1 >= end_ || byte(1) < low || byte(1) > high)
            return false;
        for (int i = 2; i < length; ++i)
            if (!tail(i))
                return false;
        p_ += length;
        return true;
    }

    const char *p_;
    const char *end_;
    JsonObject &object_;
};

namespace
{

void AppendUtf8(std::string &out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

} // namespace

bool JsonValue::IsInteger() const
{
    if (kind != JsonKind::Number || raw.find_first_of(".eE") != std::string_view::npos)
        return false;
    std::int64_t value = 0;
    auto result = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    return result.ec == std::errc() && result.ptr == raw.data() + raw.size();
}

std::int64_t JsonValue::Integer() const
{
    std::int64_t value = 0;
    std::from_chars(raw.data(), raw.data() + raw.size(), value);
    return value;
}

double JsonValue::Number() const
{
    double value = 0;
    std::from_chars(raw.data(), raw.data() + raw.size(), value);
    return value;
}

std::string JsonValue::Text() const
{
    std::string_view body = raw.substr(1, raw.size() - 2);
    if (body.find('\\') == std::string_view::npos)
        return std::string(body);
    std::string text;
    text.reserve(body.size());
    const char *end = body.data() + body.size();
    for (const char *p = body.data(); p < end;) {
        if (*p != '\\') {
            text += *p++;
            continue;
        }
        char c = p[1];
        p += 2;
        switch (c) {
        case 'b':
            text += '\b';
            break;
        case 'f':
            text += '\f';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'u': {
            unsigned long code = static_cast<unsigned long>(Hex4(p, end));
            p += 4;
            if (code >= 0xd800 && code <= 0xdbff) {
                unsigned long low = static_cast<unsigned long>(Hex4(p + 2, end));
                p += 6;
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            }
            AppendUtf8(text, code);
            break;
        }
        default: // " \ /
            text += c;
            break;
        }
    }
    return text;
}

JsonObject::JsonObject() : open_(kMaxDepth + 1) {}

bool JsonObject::Parse(std::string_view text)
{
    members_.clear();
    top_ = JsonValue();
    JsonScanner scanner(text, *this);
    scanner.SkipSpace();
    if (!scanner.Object(top_, 1))
        return false;
    scanner.SkipSpace();
    return scanner.AtEnd();
}

const JsonValue *JsonMembers::Find(std::string_view key) const
{
    for (const JsonMember *member = end_; member != begin_;) {
        --member;
        if (member->key == key)
            return &member->value;
    }
    return nullptr;
}

} // namespace fctreport
