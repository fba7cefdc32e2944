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

enum class JsonKind : std::uint8_t { Null, False, True, Number, String, Object, Array };

// A value as it stands in the text: `raw` is its bytes (a string's with
// its quotes).
struct JsonValue {
    std::string_view raw;
    // Where an object's members or an array's elements begin in the
    // parsed text's list of members.
    std::uint32_t first = 0;
    // Where the list goes on after this value and everything in it: its
    // next sibling, or its container's end.
    std::uint32_t end = 0;
    JsonKind kind = JsonKind::Null;
    bool escaped = false; // a string with escapes to decode

    bool IsNumber() const { return kind == JsonKind::Number; }
    // A number without fraction or exponent that fits 64 bits.
    std::optional<std::int64_t> AsInteger() const;
    double Number() const;
    // A string's text with its escapes decoded.
    std::string Text() const;
    // A string's text as it stands between its quotes.
    std::string_view Body() const { return raw.substr(1, raw.size() - 2); }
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
    class Iterator
    {
      public:
        Iterator(const JsonMember *all, std::uint32_t at) : all_(all), at_(at) {}
        const JsonMember &operator*() const { return all_[at_]; }
        const JsonMember *operator->() const { return all_ + at_; }
        Iterator &operator++()
        {
            at_ = all_[at_].value.end;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return at_ != other.at_; }

      private:
        const JsonMember *all_;
        std::uint32_t at_;
    };

    // `all`: every member of the parsed text, these among them.
    JsonMembers(const JsonMember *all, const JsonValue &container)
        : all_(all), first_(container.first), end_(container.end)
    {
    }
    Iterator begin() const { return {all_, first_}; }
    Iterator end() const { return {all_, end_}; }
    std::size_t size() const;
    const JsonValue *Find(std::string_view key) const;
    // The members of an object, or the elements of an array, among these.
    JsonMembers Members(const JsonValue &container) const { return {all_, container}; }

  private:
    const JsonMember *all_;
    std::uint32_t first_;
    std::uint32_t end_;
};

// A parsed object: the whole text checked in one pass, every value in it
// listed on the way (a container's members right after it), so their
// members are at hand without reading the text again.
class JsonObject
{
  public:
    // Parses an object (the whole of `text` but surrounding white space);
    // false when `text` is not well-formed JSON or not an object.
    bool Parse(std::string_view text);
    const JsonValue *Find(std::string_view key) const { return Members().Find(key); }
    // The object's members; valid until the next Parse.
    JsonMembers Members() const { return {members_.data(), top_}; }

  private:
    JsonValue top_;
    // Every value of the text in text order, the object itself first.
    std::vector<JsonMember> members_;
};

} // namespace fctreport
