/*
 * Checks that the headers shared with C code mean the same in both languages, and that crc32c
 * computes the right values. The c_ functions are compiled as C in shared_records_c_test.c, so
 * each result can be set against the same expression compiled here as C++. The checksum is also
 * compared with fixed values and with a slow bitwise calculation.
 */
#include "crc32c.h"
#include "opm_tuning.h"
#include "optic_ioctl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
// Declared by hand, so keep these in step with their C definitions: with C linkage the linker does
// not notice a changed parameter or return type.
size_t c_sizeof_opm_tuning(void);
size_t c_offsetof_offset_point(void);
unsigned long c_read_reg_request(void);
uint32_t c_crc32c(const void *data, size_t length);
}

namespace
{

// Bit by bit, straight from the polynomial: an oracle independent of the table.
uint32_t Crc32cBitwise(const unsigned char *data, size_t length)
{
    // Starts at 0 and is returned without a final inversion, which is why a block of zeros gives
    // 0.
    uint32_t crc = 0;
    for (size_t i = 0; i < length; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return crc;
}

TEST(Crc32c, KnownValues)
{
    EXPECT_EQ(crc32c("abc", 3), 0x562F9CCDu);
    const std::vector<unsigned char> zeros(108, 0);
    EXPECT_EQ(crc32c(zeros.data(), zeros.size()), 0u) << "a zero-filled block is valid";
    EXPECT_EQ(crc32c("", 0), 0u);
}

TEST(Crc32c, MatchesBitwiseDefinitionOnRandomBlocks)
{
    // The fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (size_t length : {1u, 2u, 40u, 108u, 128u, 132u, 1000u}) {
        std::vector<unsigned char> block(length);
        for (auto &byte : block)
            byte = static_cast<unsigned char>(random());
        EXPECT_EQ(crc32c(block.data(), block.size()), Crc32cBitwise(block.data(), block.size()))
            << "length " << length;
    }
}

TEST(SharedRecords, CompiledAsCTheyAgreeWithCxx)
{
    EXPECT_EQ(c_sizeof_opm_tuning(), sizeof(OPM_TUNING));
    EXPECT_EQ(c_offsetof_offset_point(), offsetof(OPM_TUNING, OffsetPoint));
    EXPECT_EQ(c_read_reg_request(), static_cast<unsigned long>(OPT_IOC_READ_REG));
    EXPECT_EQ(c_crc32c("abc", 3), crc32c("abc", 3));
}

TEST(SharedRecords, TuningRecordBytesAreLittleEndianInPlace)
{
    OPM_TUNING record;
    memset(&record, 0, sizeof(record));
    record.iAtt0 = 0x500;
    record.OffsetPoint = -2;
    record.iTemperatureSet = 1.0f; // 0x3F800000
    const auto *bytes = reinterpret_cast<const unsigned char *>(&record);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x05);
    // The float sits at offset 40: 0x3F800000 is stored as 00 00 80 3F, so its top byte is at 43.
    EXPECT_EQ(bytes[43], 0x3F);
    EXPECT_EQ(bytes[42], 0x80);
    // -2 is 0xFFFFFFFE, stored from offset 92 as FE FF FF FF.
    EXPECT_EQ(bytes[92], 0xFE);
    EXPECT_EQ(bytes[95], 0xFF);
}

} // namespace
