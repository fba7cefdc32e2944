// The record's line format, its checksums, the limits' comparisons, the
// serial's rule and the scanner's keys.
#include "app/records/crc32.h"
#include "app/records/limits.h"
#include "app/records/record_line.h"
#include "app/records/scanner.h"
#include "app/records/sha256.h"
#include "app/records/unit_records.h"
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>
#include <linux/input.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace
{

// The length is passed apart from the text, so 9 leaves out the terminating null. The last message
// has 56 characters: with the padding byte and the 8-byte bit count it needs 65 bytes, one more
// than a 64-byte block holds, so the padding has to run on into a second block.
TEST(RecordChecksums, KnownValues)
{
    EXPECT_EQ(RecordCrc32("123456789", 9), 0xcbf43926u);
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks of padding.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// A line is checked without its line feed, so the feed SealLine appends is cut off first. The seq
// and type come back through CheckLine, which reads them out of the sealed text.
TEST(RecordLine, SealedLineChecksAndAnyChangedByteFails)
{
    RecordJson body = RecordJson::object();
    body["type"] = "step";
    body["run"] = "0123456789abcdef0123456789abcdef";
    body["seq"] = 3;
    body["t"] = "2026-01-02T03:04:05.678Z";
    body["text"] = "battery level = 95% [8.3V-8.6V]";
    const std::string sealed = SealLine(body);
    ASSERT_EQ(sealed.back(), '\n');
    const std::string line = sealed.substr(0, sealed.size() - 1);
    // The members in order, the CRC last, over everything before it.
    EXPECT_EQ(line.rfind("{\"type\":\"step\",\"run\":", 0), 0u);
    const LineCheck check = CheckLine(line);
    EXPECT_TRUE(check.good);
    EXPECT_EQ(check.seq, 3);
    EXPECT_EQ(check.type, "step");
    // An 'x' becomes 'y' and any other byte becomes 'x', so the changed line differs at every
    // position, including in the CRC member itself. Writing 'x' over an 'x' would leave a good
    // line and fail the test wrongly.
    for (size_t at = 0; at < line.size(); at++) {
        std::string changed = line;
        changed[at] = changed[at] == 'x' ? 'y' : 'x';
        EXPECT_FALSE(CheckLine(changed).good) << at;
    }
    EXPECT_FALSE(CheckLine(line.substr(0, line.size() - 1)).good);
    EXPECT_FALSE(CheckLine("").good);
}

// Plainly widening 1.0190907f to double gives a neighbouring value with more digits, which would
// not equal the literal 1.0190907. The result must also convert back to the same float, so nothing
// measured is lost.
TEST(RecordLine, FloatsAreRecordedByTheirShortestDecimal)
{
    EXPECT_EQ(RecordFloat(1.0190907f), 1.0190907);
    EXPECT_EQ(RecordFloat(99.99999f), 99.99999);
    EXPECT_EQ(static_cast<float>(RecordFloat(0.933732f)), 0.933732f);
    EXPECT_TRUE(std::isnan(RecordFloat(NAN)));
}

// The bounds are doubles made from short decimals, the values are floats. If Passes only widened
// the value, 1.0190907f would land slightly beside the bound, and either the exclusive or the
// inclusive case at that edge would come out wrong. A bound is exclusive unless marked inclusive,
// an unset one does not limit, and NaN never passes.
TEST(RecordLimits, ComparedAsTheChecksCompare)
{
    MeasurementLimit exclusive;
    exclusive.low = RecordFloat(1.0190907f);
    exclusive.high = RecordFloat(1.1263633f);
    MeasurementLimit inclusive = exclusive;
    inclusive.low_inclusive = inclusive.high_inclusive = true;
    MeasurementLimit open_high;
    open_high.low = 900;
    open_high.low_inclusive = true;
    const struct {
        const MeasurementLimit &limit;
        float value;
        bool passes;
    } cases[] = {
        {exclusive, 1.0190907f, false}, {exclusive, 1.1263633f, false},
        {exclusive, 1.05f, true},       {exclusive, std::nextafter(1.0190907f, 2.0f), true},
        {inclusive, 1.0190907f, true},  {inclusive, 1.1263633f, true},
        {inclusive, 1.2f, false},       {open_high, 900.0f, true},
        {open_high, 899.0f, false},     {open_high, 1e9f, true},
        {exclusive, NAN, false},        {open_high, NAN, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.limit.Passes(c.value), c.passes) << c.value;
}

TEST(RecordLimits, BuiltInCopyWhenTheFileCannotBeUsed)
{
    simplat::ScopedInstrument instrument;
    std::filesystem::create_directories(instrument.root() + "/app/fct");
    for (const char *text : {"", "{\"name\": 1}", "not json"}) {
        // An empty text writes no file, which covers the missing file. The temporary stream closes
        // at the end of its statement, so the text is on disk before the reload reads it.
        if (*text != '\0')
            std::ofstream(instrument.root() + "/app/fct/limits.json") << text;
        ReloadRecordLimits();
        EXPECT_TRUE(RecordLimitsSource().built_in) << text;
        EXPECT_EQ(RecordLimitsSource().name, "built-in");
        EXPECT_EQ(RecordLimitsSource().sha256.size(), 64u);
        EXPECT_EQ(RecordLimit("mb.voltage", "TP97", {}).low, 1.0190907);
    }
    std::ofstream(instrument.root() + "/app/fct/limits.json")
        << R"({"name": "x", "version": "2", "stages": {"mainboard": {"required": ["mb.adc"]}},
              "limits": {"mb.adc": {"adc": {"low": 0.1, "high_inclusive": true}}}})";
    ReloadRecordLimits();
    EXPECT_FALSE(RecordLimitsSource().built_in);
    EXPECT_EQ(RequiredSteps("mainboard"), std::vector<std::string>{"mb.adc"});
    const MeasurementLimit adc = RecordLimit("mb.adc", "adc", {});
    EXPECT_EQ(adc.low, 0.1);
    EXPECT_FALSE(adc.high.has_value());
    // A measurement the file does not name keeps its built-in limit.
    MeasurementLimit fallback;
    // With a usable file loaded, the limit comes from the caller's third argument. The 7 differs
    // from the built-in copy's 1.0190907, so the two sources cannot be confused.
    fallback.low = 7;
    EXPECT_EQ(RecordLimit("mb.voltage", "TP97", fallback).low, 7);
}

// The longest good serial has 32 characters and the last bad one 33, which pins the limit from
// both sides.
TEST(UnitSerial, OnlySafeNames)
{
    for (const char *good : {"K750-0001", "a", "A.b_c-9", "12345678901234567890123456789012"})
        EXPECT_TRUE(ValidSerial(good)) << good;
    for (const char *bad : {"", ".hidden", "../x", "a/b", "with space", "tab\t", "é",
                            "123456789012345678901234567890123"})
        EXPECT_FALSE(ValidSerial(bad)) << bad;
}

TEST(ScannerDecoder, KeysSpellTheTextUntilEnter)
{
    ScannerDecoder decoder;
    // Feeds each key after a sync event, which must add nothing to the text, and returns the last
    // text an Enter completed, or nullopt if none did. In the pairs, 1 is a press, 0 a release and
    // 2 an autorepeat. The decoder is shared by all the calls, so what one scan leaves behind
    // would show in the next.
    auto type = [&decoder](std::initializer_list<std::pair<uint16_t, int32_t>> keys) {
        std::optional<std::string> text;
        for (const auto &key : keys) {
            decoder.Feed(EV_SYN, SYN_REPORT, 0);
            if (auto done = decoder.Feed(EV_KEY, key.first, key.second))
                text = done;
        }
        return text;
    };
    EXPECT_EQ(type({{KEY_LEFTSHIFT, 1},
                    {KEY_K, 1},
                    {KEY_K, 0},
                    {KEY_LEFTSHIFT, 0},
                    {KEY_7, 1},
                    {KEY_7, 0},
                    {KEY_MINUS, 1},
                    {KEY_LEFTSHIFT, 1},
                    {KEY_MINUS, 1},
                    {KEY_LEFTSHIFT, 0},
                    {KEY_DOT, 1},
                    {KEY_X, 1},
                    {KEY_ENTER, 1}}),
              "K7-_.x");
    // A key no serial has spoils the text; the next one starts afresh.
    EXPECT_EQ(type({{KEY_A, 1}, {KEY_SLASH, 1}, {KEY_B, 1}, {KEY_ENTER, 1}}), std::nullopt);
    // A repeat counts as another press, hence two letters.
    EXPECT_EQ(type({{KEY_B, 1}, {KEY_B, 2}, {KEY_ENTER, 1}}), "bb");
}

TEST(ScannerDevice, TheFirstKeyboardTheKernelLists)
{
    simplat::ScopedInstrument instrument;
    EXPECT_EQ(FindScannerDevice("auto"), "");
    // A path given outright is returned as it is, even though no such device exists here.
    EXPECT_EQ(FindScannerDevice("/dev/input/event9"), "/dev/input/event9");
    std::filesystem::create_directories(instrument.root() + "/proc/bus/input");
    std::ofstream(instrument.root() + "/proc/bus/input/devices")
        << "N: Name=\"touch\"\nH: Handlers=event2\n\nN: Name=\"scanner\"\n"
           "H: Handlers=sysrq kbd event4 leds\n\n";
    // Only the second entry has the kbd handler, so event2 is passed over. The /dev/input path is
    // the answer while /dev/event4 does not exist; once it does, that one is preferred.
    EXPECT_EQ(FindScannerDevice("auto"), "/dev/input/event4");
    std::filesystem::create_directories(instrument.root() + "/dev");
    std::ofstream(instrument.root() + "/dev/event4") << "";
    EXPECT_EQ(FindScannerDevice("auto"), "/dev/event4");
}

} // namespace
