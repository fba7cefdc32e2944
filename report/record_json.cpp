#include "report/record_json.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fctreport
{
namespace
{

// Far deeper than any record (three levels); bounds what hostile input
// makes the reader keep.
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

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The scanning functions below take the text at `p` (up to `end`) and
// return where what they scanned ends, or nullptr when it is not good JSON.

const char *SkipSpace(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    return p;
}

bool IsPlain(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// Where plain text from `p` on ends: the first quote, backslash, control
// or non-ASCII byte, or `end`.
inline const char *PlainEnd(const char *p, const char *end)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time; a signed compare finds the controls and the
    // non-ASCII bytes at once.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    for (; end - p >= 16; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmplt_epi8(bytes, space));
        if (int mask = _mm_movemask_epi8(special))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && IsPlain(*p))
        ++p;
    return p;
}

// An escape at `p` (its backslash).
const char *EscapeEnd(const char *p, const char *end)
{
    if (end - p < 2)
        return nullptr;
    char c = p[1];
    p += 2;
    switch (c) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return p;
    case 'u': {
        long unit = Hex4(p, end);
        if (unit < 0)
            return nullptr;
        p += 4;
        if (unit >= 0xdc00 && unit <= 0xdfff)
            return nullptr; // a low surrogate alone
        if (unit < 0xd800 || unit > 0xdbff)
            return p;
        // A high surrogate takes its low one at once.
        if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
            return nullptr;
        long low = Hex4(p + 2, end);
        if (low < 0xdc00 || low > 0xdfff)
            return nullptr;
        return p + 6;
    }
    default:
        return nullptr;
    }
}

// One multi-byte UTF-8 sequence at `p` (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF).
const char *Utf8End(const char *p, const char *end)
{
    auto byte = [p](int i) { return static_cast<unsigned char>(p[i]); };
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
        return nullptr;
    }
    if (end - p < length || byte(1) < low || byte(1) > high)
        return nullptr;
    for (int i = 2; i < length; ++i)
        if ((byte(i) & 0xc0) != 0x80)
            return nullptr;
    return p + length;
}

// A string's text after its opening quote, up to and with its closing
// quote: escapes and UTF-8 checked; `escaped` tells whether it has escapes.
inline const char *StringEnd(const char *p, const char *end, bool &escaped)
{
    for (;;) {
        p = PlainEnd(p, end);
        if (p == end)
            return nullptr;
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"')
            return p + 1;
        if (c < 0x20)
            return nullptr;
        if (c == '\\') {
            escaped = true;
            p = EscapeEnd(p, end);
        } else {
            p = Utf8End(p, end);
        }
        if (p == nullptr)
            return nullptr;
    }
}

const char *DigitsEnd(const char *p, const char *end)
{
    const char *start = p;
    while (p < end && IsDigit(*p))
        ++p;
    return p > start ? p : nullptr;
}

inline const char *NumberEnd(const char *p, const char *end)
{
    const char *start = p;
    if (*p == '-')
        ++p;
    if (p < end && *p == '0')
        ++p; // no leading zeros
    else if (p == end || *p < '1' || (p = DigitsEnd(p, end)) == nullptr)
        return nullptr;
    if (p < end && *p == '.' && (p = DigitsEnd(p + 1, end)) == nullptr)
        return nullptr;
    bool exponent = p < end && (*p == 'e' || *p == 'E');
    if (exponent) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if ((p = DigitsEnd(p, end)) == nullptr)
            return nullptr;
    }
    // A number a double cannot hold is refused, as a JSON library does;
    // only an exponent or some 300 digits make one.
    if (!exponent && p - start < 300)
        return p;
    double number = 0;
    auto result = std::from_chars(start, p, number);
    return result.ec == std::errc() && std::isfinite(number) ? p : nullptr;
}

const char *WordEnd(const char *p, const char *end, std::string_view word)
{
    if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word)
        return nullptr;
    return p + word.size();
}

// A number's text as a 64-bit integer; false when it has a fraction or an
// exponent or does not fit.
bool ReadInteger(std::string_view text, std::int64_t &value)
{
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text.substr(negative ? 1 : 0);
    // Up to 18 digits fit whatever they are.
    if (!digits.empty() && digits.size() <= 18) {
        std::int64_t magnitude = 0;
        for (char c : digits) {
            if (!IsDigit(c))
                return false;
            magnitude = magnitude * 10 + (c - '0');
        }
        value = negative ? -magnitude : magnitude;
        return true;
    }
    if (text.find_first_of(".eE") != std::string_view::npos)
        return false;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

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

std::optional<std::int64_t> JsonValue::AsInteger() const
{
    std::int64_t value;
    if (kind != JsonKind::Number || !ReadInteger(raw, value))
        return std::nullopt;
    return value;
}

double JsonValue::Number() const
{
    // Most record numbers are a few digits with a fraction. Their digits
    // as an integer below 2^53 and a power of ten up to 10^22 are both
    // exact doubles, so one division rounds as the full conversion does.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    bool negative = raw[0] == '-';
    const char *start = raw.data() + negative;
    const char *end = raw.data() + raw.size();
    if (end - start <= 16 && FLT_EVAL_METHOD == 0) {
        std::uint64_t digits = 0;
        const char *point = nullptr;
        const char *p = start;
        for (; p < end; ++p) {
            unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (digit < 10)
                digits = digits * 10 + digit;
            else if (*p == '.')
                point = p;
            else
                break; // an exponent
        }
        if (p == end && (end - start) - (point != nullptr) <= 15) {
            double value = static_cast<double>(digits);
            if (point != nullptr)
                value /= kPowersOfTen[end - point - 1];
            return negative ? -value : value;
        }
    }
    double value = 0;
    std::from_chars(raw.data(), end, value);
    return value;
}

std::string JsonValue::Text() const
{
    std::string_view body = Body();
    if (!escaped)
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

// One pass over the text without recursion. The list starts with the
// object itself; `open` holds the containers around the place being read,
// innermost last, and a container's members join the list as they are read.
std::size_t JsonMembers::size() const
{
    std::size_t count = 0;
    for (auto it = begin(); it != end(); ++it)
        ++count;
    return count;
}

bool JsonObject::Parse(std::string_view text)
{
    const char *end = text.data() + text.size();
    const char *p = SkipSpace(text.data(), end);
    top_ = JsonValue();
    if (p == end || *p != '{')
        return false;
    // The list is written in place, and grows only when a line needs more.
    JsonMember *list = members_.data();
    std::uint32_t size = 0;
    std::uint32_t capacity = static_cast<std::uint32_t>(members_.size());
    auto grow = [&] {
        members_.resize(members_.size() * 2 + 64);
        list = members_.data();
        capacity = static_cast<std::uint32_t>(members_.size());
    };
    std::uint32_t open[kMaxDepth];
    int depth = 0;
    std::uint32_t current = 0; // the innermost open container
    bool in_object = false;    // and whether it is an object
    // `p` is at the object, or after a container's opening bracket or a
    // comma, where a member of the innermost container begins.
    for (;;) {
        std::string_view key;
        if (depth > 0) {
            if (in_object) {
                bool escaped = false;
                const char *name = p + 1;
                if (p == end || *p != '"' || (p = StringEnd(name, end, escaped)) == nullptr)
                    return false;
                key = std::string_view(name, static_cast<std::size_t>(p - 1 - name));
                // A station writes no space around the colon.
                if (end - p >= 2 && p[0] == ':' && static_cast<unsigned char>(p[1]) > ' ') {
                    ++p;
                } else {
                    p = SkipSpace(p, end);
                    if (p == end || *p != ':')
                        return false;
                    p = SkipSpace(p + 1, end);
                }
            }
            if (p == end)
                return false;
        }
        if (size == capacity)
            grow();
        JsonMember &member = list[size++];
        member.key = key;
        JsonValue &value = member.value;
        value.first = size;
        value.end = size;
        value.escaped = false;
        const char *start = p;
        switch (*p) {
        case '{':
        case '[':
            if (depth == kMaxDepth)
                return false;
            value.kind = *p == '{' ? JsonKind::Object : JsonKind::Array;
            value.raw = std::string_view(p, 0);
            current = size - 1;
            in_object = value.kind == JsonKind::Object;
            open[depth++] = current;
            p = SkipSpace(p + 1, end);
            if (p < end && *p == (in_object ? '}' : ']'))
                break; // empty: closed below
            continue;
        case '"':
            value.kind = JsonKind::String;
            p = StringEnd(p + 1, end, value.escaped);
            break;
        case 't':
            value.kind = JsonKind::True;
            p = WordEnd(p, end, "true");
            break;
        case 'f':
            value.kind = JsonKind::False;
            p = WordEnd(p, end, "false");
            break;
        case 'n':
            value.kind = JsonKind::Null;
            p = WordEnd(p, end, "null");
            break;
        default:
            value.kind = JsonKind::Number;
            p = NumberEnd(p, end);
            break;
        }
        if (p == nullptr)
            return false;
        if (value.kind != JsonKind::Object && value.kind != JsonKind::Array)
            value.raw = std::string_view(start, static_cast<std::size_t>(p - start));
        // After a value (or an empty container's opening bracket): the
        // containers that close here, then the comma before the next member.
        for (;;) {
            // Nor around a comma.
            if (end - p >= 2 && p[0] == ',' && static_cast<unsigned char>(p[1]) > ' ') {
                ++p;
                break;
            }
            p = SkipSpace(p, end);
            if (p == end)
                return false;
            if (*p == ',') {
                p = SkipSpace(p + 1, end);
                break;
            }
            if (*p != (in_object ? '}' : ']'))
                return false;
            ++p;
            JsonValue &container = list[current].value;
            container.end = size;
            container.raw = std::string_view(container.raw.data(),
                                             static_cast<std::size_t>(p - container.raw.data()));
            if (--depth == 0) {
                if (SkipSpace(p, end) != end)
                    return false;
                top_ = container;
                return true;
            }
            current = open[depth - 1];
            in_object = list[current].value.kind == JsonKind::Object;
        }
    }
}

const JsonValue *JsonMembers::Find(std::string_view key) const
{
    const JsonValue *found = nullptr;
    for (const JsonMember &member : *this)
        if (member.key == key)
            found = &member.value;
    return found;
}

} // namespace fctreport
