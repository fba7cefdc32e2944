// A strict JSON reader for record lines: it checks the whole text (RFC 8259:
// strings with their escapes and UTF-8, numbers, nesting) and hands out
// each member's value as a view into the line, so the importer decodes only
// the members it stores and copies a step's data object as the station
// wrote it. Far less work a line than building a document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fctreport
{

enum class JsonKind { Null, False, True, Number, String, Object, Array };

// A value as it stands in the text: `raw` is its bytes (a string's with
// its quotes).
struct JsonValue {
    JsonKind kind = JsonKind::Null;
    std::string_view raw;
    // An object's members or an array's elements: `count` entries of the
    // parsed text's members from `first`.
    std::uint32_t first = 0;
    std::uint32_t count = 0;

    bool IsNumber() const { return kind == JsonKind::Number; }
    bool IsInteger() const; // a number without fraction or exponent that fits 64 bits
    std::int64_t Integer() const;
    double Number() const;
    // A string's text with its escapes decoded.
    std::string Text() const;
};

struct JsonMember {
    std::string_view key; // as written, between the quotes (record keys have no escapes); empty
                          // for an array's element
    JsonValue value;
};

// An object's members (or an array's elements) in text order; the last of
// two equal keys counts.
class JsonMembers
{
  public:
    // `all`: every member of the parsed text, these among them.
    JsonMembers(const JsonMember *all, const JsonValue &container)
        : all_(all), begin_(all + container.first), end_(begin_ + container.count)
    {
    }
    const JsonMember *begin() const { return begin_; }
    const JsonMember *end() const { return end_; }
    const JsonValue *Find(std::string_view key) const;
    // The members of an object, or the elements of an array, among these.
    JsonMembers Members(const JsonValue &container) const { return {all_, container}; }

  private:
    const JsonMember *all_;
    const JsonMember *begin_;
    const JsonMember *end_;
};

// A parsed object: the whole text checked in one pass, every object and
// array in it read on the way, so their members are at hand without
// reading the text again.
class JsonObject
{
  public:
    JsonObject();
    // Parses an object (the whole of `text` but surrounding white space);
    // false when `text` is not well-formed JSON or not an object.
    bool Parse(std::string_view text);
    const JsonValue *Find(std::string_view key) const { return Members().Find(key); }
    // The object's members; valid until the next Parse.
    JsonMembers Members() const { return {members_.data(), top_}; }

  private:
    friend class JsonScanner;
    JsonValue top_;
    // Every container's members, each container's together.
    std::vector<JsonMember> members_;
    // Per depth, the members of the container being read there.
    std::vector<std::vector<JsonMember>> open_;
};

} // namespace fctreport
