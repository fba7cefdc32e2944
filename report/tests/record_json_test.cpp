// The record lines' JSON reader against nlohmann's: every text of the table
// is taken or refused by both alike, and what it takes reads the same.
#include "report/record_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace
{

using fctreport::JsonKind;
using fctreport::JsonObject;

// nlohmann's verdict on a line: an object, or not JSON at all.
bool LibraryTakes(const std::string &text)
{
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    return !parsed.is_discarded() && parsed.is_object();
}

TEST(RecordJson, TakesAndRefusesWhatAJsonLibraryDoes)
{
    const std::vector<std::string> texts = {
        R"({})",
        R"( {"a" : 1 , "b":[ ] ,"c":{}} )",
        R"({"a":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})",
        "{\"a\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}", // 2, 3 and 4-byte UTF-8
        R"({"a":-0.5e-3,"b":0,"c":-0,"d":1E+2,"e":123456789012345678})",
        R"({"a":[1,[2,[3,{"b":null}]]],"c":true,"d":false})",
        // refused
        R"({"a":1,})",
        R"({"a":01})",
        R"({"a":1.})",
        R"({"a":.5})",
        R"({"a":+1})",
        R"({"a":1e})",
        R"({"a":1e400})",
        R"({"a":NaN})",
        R"({"a":tru})",
        R"({"a":"\x"})",
        R"({"a":"\u12"})",
        R"({"a":"\ud800"})",            // a high surrogate alone
        R"({"a":"\udc00"})",            // a low surrogate alone
        R"({"a":"\ud800\u0041"})",      // a high surrogate before no low one
        "{\"a\":\"\x01\"}",             // a control character
        "{\"a\":\"\xc0\xaf\"}",         // an overlong form
        "{\"a\":\"\xed\xa0\x80\"}",     // a surrogate in UTF-8
        "{\"a\":\"\xf4\x90\x80\x80\"}", // past U+10FFFF
        "{\"a\":\"\xe2\x82\"}",         // a sequence cut short
        "{\"a\":\"\xff\"}",
        R"({"a":1} x)",
        R"({"a":1}{})",
        R"({"a" 1})",
        R"({a:1})",
        R"([1,2])",
        R"("text")",
        R"({"a":[1,2)",
        R"({"a":"open)",
        "",
        "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}",
    };
    for (const std::string &text : texts) {
        JsonObject object;
        EXPECT_EQ(object.Parse(text), LibraryTakes(text)) << text;
    }
}

// Plain text is skipped sixteen bytes at a time: a byte that ends it, or must
// be checked, is found at every place within and across those words.
TEST(RecordJson, FindsEveryByteThatEndsPlainTextWherever)
{
    const std::vector<std::string> bytes = {"\"",   "\\n",      "\\x",  "\x01",    "\x1f",
                                            "\x7f", "\xc3\xa9", "\xff", "\xe2\x82"};
    for (const std::string &byte : bytes)
        for (std::size_t at = 0; at < 40; ++at) {
            std::string text = "{\"a\":\"" + std::string(at, 'x') + byte +
                               std::string(40 - at, 'y') + "\",\"b\":1}";
            JsonObject object;
            bool taken = object.Parse(text);
            ASSERT_EQ(taken, LibraryTakes(text)) << text;
            if (taken) {
                EXPECT_EQ(object.Find("a")->Text(),
                          nlohmann::json::parse(text)["a"].get<std::string>())
                    << text;
            }
        }
}

TEST(RecordJson, MembersReadAsTheLibraryReadsThem)
{
    const std::string text =
        R"({"s":"a\"b\u00e9\ud83d\ude00\n","i":-42,"big":9223372036854775807,"f":2.5e-1,)"
        R"("x":1.0,"t":true,"n":null,"o":{"k":[1,"2"]},"s":"last"})";
    JsonObject object;
    ASSERT_TRUE(object.Parse(text));
    nlohmann::json reference = nlohmann::json::parse(text);
    EXPECT_EQ(object.Find("s")->Text(), "last"); // the last of two equal keys
    EXPECT_EQ(object.Find("s")->Text(), reference["s"].get<std::string>());
    EXPECT_EQ(object.Find("i")->AsInteger(), -42);
    EXPECT_EQ(object.Find("big")->AsInteger(), reference["big"].get<std::int64_t>());
    EXPECT_FALSE(object.Find("x")->AsInteger()); // 1.0 is not an integer
    EXPECT_DOUBLE_EQ(object.Find("f")->Number(), reference["f"].get<double>());
    EXPECT_EQ(object.Find("t")->kind, JsonKind::True);
    EXPECT_EQ(object.Find("n")->kind, JsonKind::Null);
    EXPECT_EQ(object.Find("o")->raw, R"({"k":[1,"2"]})");
    EXPECT_EQ(object.Find("missing"), nullptr);

    JsonObject escaped;
    ASSERT_TRUE(escaped.Parse(R"({"e":"x\u00e9\ud83d\ude00\t"})"));
    EXPECT_EQ(escaped.Find("e")->Text(), "x\xc3\xa9\xf0\x9f\x98\x80\t");

    // Nesting deeper than any record is refused, whatever a library takes.
    JsonObject deep;
    EXPECT_FALSE(deep.Parse("{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + "}"));

    JsonObject huge;
    ASSERT_TRUE(huge.Parse(R"({"i":9223372036854775808})"));
    EXPECT_FALSE(huge.Find("i")->AsInteger()); // does not fit 64 bits
}

// Short decimals and integers are read without the number library: they
// read as the library (and a JSON library for what is an integer) reads
// them, on both sides of the digits where that stops.
TEST(RecordJson, NumbersReadAsTheLibraryReadsThem)
{
    std::vector<std::string> numbers = {"0",
                                        "-0",
                                        "3.3111",
                                        "0.0001",
                                        "-12.5",
                                        "1e3",
                                        "2.5E-1",
                                        "999999999999999",
                                        "9999999999999999",
                                        "0.1234567890123456",
                                        "1.015",
                                        "-0.0",
                                        "123456789012345678",
                                        "1234567890123456789",
                                        "-9223372036854775808",
                                        "9223372036854775807",
                                        "9223372036854775808",
                                        "100.000000000000000001"};
    std::mt19937_64 random(22);
    for (int i = 0; i < 2000; ++i) {
        std::string digits = std::to_string(random() >> (random() % 64));
        std::size_t point = random() % (digits.size() + 1);
        std::string number = (i % 3 == 0 ? "-" : "") + digits.substr(0, point);
        if (point == 0)
            number += "0";
        if (point < digits.size())
            number += "." + digits.substr(point);
        numbers.push_back(number);
    }
    for (const std::string &number : numbers) {
        JsonObject object;
        std::string text = "{\"n\":" + number + "}";
        ASSERT_TRUE(object.Parse(text)) << number;
        const fctreport::JsonValue &value = *object.Find("n");
        double plain = 0;
        std::from_chars(number.data(), number.data() + number.size(), plain);
        EXPECT_EQ(value.Number(), plain) << number;
        EXPECT_EQ(std::signbit(value.Number()), std::signbit(plain)) << number;
        nlohmann::json reference = nlohmann::json::parse(number);
        // An integer, for the station, fits 64 bits with its sign.
        bool integer = reference.is_number_integer() &&
                       !(reference.is_number_unsigned() &&
                         reference.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max());
        ASSERT_EQ(value.AsInteger().has_value(), integer) << number;
        if (integer) {
            EXPECT_EQ(*value.AsInteger(), reference.get<std::int64_t>()) << number;
        }
    }
}

} // namespace
