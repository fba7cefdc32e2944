/*
 * Checks small numeric helpers, the log table and the line log, mostly at their edges: zero, null
 * pointers, ties, and counts that are zero or negative. The numeric cases call the helpers
 * directly on local arrays and compare exact results where the arithmetic allows it. The log cases
 * first build a ScopedInstrument, write through FCT_LOG, and then look at the file itself, either
 * by reading it back or by asking whether it exists.
 */
#include "app/optical/fct_log.h"
#include "app/optical/log_table.h"
#include "app/optical/numeric.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>

namespace
{

TEST(Numeric, IsEqualGivesTheDirectionOfTheNextStep)
{
    // The result is the side on which a lies: 0 inside the tolerance, -1 when a is too low and 1
    // when it is too high. For example, 1.0 against 1.1 within 0.05 gives -1.
    struct Case {
        float a, b, tol;
        int expected;
    };
    const Case cases[] = {
        {1.0f, 1.05f, 0.05f, 0}, {1.0f, 1.1f, 0.05f, -1},   {1.2f, 1.1f, 0.05f, 1},
        {3.04f, 3.0f, 0.05f, 0}, {-0.02f, 0.0f, 0.01f, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsEqual(c.a, c.b, c.tol), c.expected)
            << c.a << " vs " << c.b << " within " << c.tol;
}

TEST(Numeric, AbsOfZeroIsNegativeZero)
{
    // -0.0f and 0.0f compare equal, so an ordinary comparison could not tell them apart; the sign
    // bit can.
    EXPECT_TRUE(std::signbit(Abs(0.0f)));
    EXPECT_EQ(Abs(-2.5f), 2.5f);
    EXPECT_EQ(Abs(2.5f), 2.5f);
}

TEST(Numeric, MaximumSearchesStartAtTheirFloors)
{
    float allVeryLow[] = {-2000.0f, -2000.0f, -2000.0f};
    EXPECT_EQ(GetMaxFloat(allVeryLow, 3), -1000.0f);
    float mixed[] = {-5.0f, 7.5f, 2.0f};
    EXPECT_EQ(GetMaxFloat(mixed, 3), 7.5f);

    float plateau[] = {0.0f, 3.0f, 3.0f, 1.0f};
    EXPECT_EQ(GetMaxIndexFloat(plateau, 4), 1);
    float negative[] = {-1.0f, -0.5f, -3.0f};
    // The largest entry is -0.5 at index 1, yet 0 is expected: nothing here rises above the
    // search's floor, so the index stays where it started.
    EXPECT_EQ(GetMaxIndexFloat(negative, 3), 0);
    float rising[] = {1.0f, 2.0f, 4.0f};
    EXPECT_EQ(GetMaxIndexFloat(rising, 3), 2);
}

TEST(Numeric, MeansTruncateAndNeverDivideByZero)
{
    UINT16 pair[] = {1, 2};
    EXPECT_EQ(GetMeanUint16(pair, 2), 1);
    // The sum of 8192 full-scale samples does not fit in 16 bits.
    std::vector<UINT16> fullScale(8192, 65535);
    EXPECT_EQ(GetMeanUint16(fullScale.data(), 8192), 65535);
    float values[] = {1.0f, 2.0f, 4.5f};
    EXPECT_FLOAT_EQ(GetMeanFloat(values, 3), 2.5f);

    EXPECT_EQ(GetMeanUint16(pair, 0), 0);
    EXPECT_EQ(GetMeanFloat(values, -1), 0.0f);
    EXPECT_EQ(GetMeanUint16(nullptr, 5), 0);
    EXPECT_EQ(GetMaxFloat(nullptr, 5), -1000.0f);
    EXPECT_EQ(GetMaxIndexFloat(values, 0), 0);
}

TEST(Numeric, BubbleSortOrdersAscending)
{
    int values[] = {5, -1, 3, 3, 0, 9, -7};
    bubble_sort(values, 7);
    EXPECT_EQ(std::vector<int>(values, values + 7), (std::vector<int>{-7, -1, 0, 3, 3, 5, 9}));
    int single[] = {4};
    bubble_sort(single, 1);
    EXPECT_EQ(single[0], 4);
    bubble_sort(nullptr, 3);
    // A count that is no count sorts nothing; n - 1 must not wrap.
    int unsorted[] = {2, 1};
    bubble_sort(unsorted, INT_MIN);
    EXPECT_EQ(std::vector<int>(unsorted, unsorted + 2), (std::vector<int>{2, 1}));
}

TEST(LogTable, HoldsFiveTimesTheDecimalLogarithm)
{
    LogTableCreat();
    EXPECT_EQ(LogSigTable[0], 0.0f);
    EXPECT_EQ(LogSigTable[1], 0.0f);
    EXPECT_EQ(LogSigTable[10], 5.0f);
    EXPECT_EQ(LogSigTable[100], 10.0f);
    EXPECT_FLOAT_EQ(LogSigTable[65535], 5.0f * log10f(65535.0f));
}

// Returns the whole content of the host file behind an instrument path, or an empty string if it
// cannot be opened.
std::string ReadHostFile(const std::string &instrument_path)
{
    std::ifstream in(simplat::host_path(instrument_path));
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

TEST(TestLog, AppendsLinesInCallOrder)
{
    simplat::ScopedInstrument instrument;
    ASSERT_EQ(plat_mkdir("/mnt", 0755), 0);
    ASSERT_EQ(plat_mkdir("/mnt/sdcard", 0755), 0);
    {
        // Earlier content is put in place first, so that a log that truncated the file on opening
        // would fail the comparison below.
        FILE *existing = plat_fopen(FCT_LOG_PATH, "w");
        ASSERT_NE(existing, nullptr);
        fputs("earlier run\n", existing);
        fclose(existing);
    }
    FCT_LOG("first");
    FCT_LOG(nullptr);
    FCT_LOG("second");
    EXPECT_EQ(ReadHostFile(FCT_LOG_PATH), "earlier run\nfirst\nsecond\n");
}

TEST(TestLog, DropsEntriesSilentlyWithoutACard)
{
    simplat::ScopedInstrument instrument;
    FCT_LOG("nowhere to go");
    struct stat st;
    EXPECT_NE(plat_stat(FCT_LOG_PATH, &st), 0);
}

} // namespace
