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

    bool IsNumber() const { return kind == JsonKind::Number; }
    bool IsInteger() const; // a number without fraction or exponent that fits 64 bits
    std::int64_t Integer() const;
    double Number() const;
    // A string's text with its escapes decoded.
    std::string Text() const;
};

struct JsonMember {
    std::string_view key; // as written, between the quotes (record keys have no escapes)
    JsonValue value;
};

// An object's members in text order; the last of two equal keys counts.
class JsonObject
{
  public:
    // Parses an object (the whole of `text` but surrounding white space);
    // false when `text` is not well-formed JSON or not an object.
    bool Parse(std::string_view text);
    // The same for a value that Parse checked as part of a larger text: its
    // structure alone is read again.
    bool ParseChecked(std::string_view text);
    const JsonValue *Find(std::string_view key) const;

  private:
    std::vector<JsonMember> members_;
};

// The elements of an array value that Parse checked.
std::vector<JsonValue> JsonElements(const JsonValue &array);

} // namespace fctreport
