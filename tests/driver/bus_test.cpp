// Registers, the bit-banged buses, the EEPROM pages and the temperature
// sensor, against the bus models; and the models' own behaviour seen
// through the driver's bus primitives.
#include "tests/driver/driver_rig.h"

#include "include/optic_ioctl.h"

#include <gtest/gtest.h>

#include <string>

using namespace drvtest;

namespace
{

// A loaded driver on a zeroed EEPROM (a fresh default layout).
class Bus : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The memory is filled before the load so the driver meets a blank EEPROM. The log is
        // cleared afterwards, so messages from loading cannot satisfy a test's log check.
        rig.fill(0);
        ASSERT_EQ(rig.load(), 0);
        simkernel::log_clear();
    }
    Rig rig;
};

TEST_F(Bus, WrOptRegReadsOnceThenWritesAndReturnsTheValue)
{
    struct reg_window *w = rig.module().window();
    // The counters run on from the load, so the test compares differences, not totals.
    const uint64_t reads = w->reads, writes = w->writes;
    EXPECT_EQ(WrOptReg(0x20, 0xBEEF), 0xBEEF);
    EXPECT_EQ(w->reads - reads, 1u);
    EXPECT_EQ(w->writes - writes, 1u);
    EXPECT_EQ(RdOptReg(0x20), 0xBEEF);
    EXPECT_EQ(w->regs[0x20], 0xBEEF);
}

TEST_F(Bus, RdOptDataReadsTheDataPortInOrder)
{
    // The window hands out rising sample values from here, so a skipped, repeated or swapped read
    // of the port would show up in the comparison.
    rig.module().window()->next_sample = 100;
    uint16_t samples[5] = {};
    EXPECT_EQ(RdOptData(5, samples), 0);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(samples[i], 100 + i);
}

// The EEPROM's lines share register 1 with unrelated control bits. A page read toggles those lines
// many times, and each change has to leave bits 0 and 15 set.
TEST_F(Bus, LineChangesKeepTheOtherBitsOfRegisterOne)
{
    struct reg_window *w = rig.module().window();
    w->regs[1] |= 0x8001; // visible light and another control bit
    uint8_t page[E2P_PAGE];
    ASSERT_EQ(eeprom_read_page(3, page), 0);
    EXPECT_EQ(w->regs[1] & 0x8001, 0x8001);
}

// Bit 5 is active high for protection: clear allows writes, set blocks them.
TEST_F(Bus, WriteProtectBitFollowsEnableAndProtect)
{
    struct reg_window *w = rig.module().window();
    eeprom_write_enable();
    EXPECT_EQ(w->regs[1] & 0x20, 0);
    eeprom_write_protect();
    EXPECT_EQ(w->regs[1] & 0x20, 0x20);
}

TEST_F(Bus, ReadsPage511AtTheTopAndRefusesPage512)
{
    // Page 511 starts at 511 * 128 = 0xFF80 and ends at the last byte, 0xFFFF. The pattern differs
    // in each byte, so an offset error cannot go unnoticed.
    for (int i = 0; i < E2P_PAGE; i++)
        rig.mem()[0xFF80 + i] = static_cast<uint8_t>(i ^ 0x5A);
    uint8_t page[E2P_PAGE];
    ASSERT_EQ(eeprom_read_page(511, page), 0);
    EXPECT_EQ(memcmp(page, &rig.mem()[0xFF80], E2P_PAGE), 0);
    EXPECT_EQ(eeprom_read_page(512, page), OPT_EINVAL);
    EXPECT_TRUE(simkernel::log_contains("<3>eeprom_read_page: arg invalid page_num(512)."));
    EXPECT_EQ(eeprom_read_page(0, nullptr), OPT_EINVAL);
}

// Two bytes lie at the end of the 64 KB memory and two at its start. The address counter of a read
// runs through the whole memory, unlike that of a page write.
TEST_F(Bus, SequentialReadRunsAcrossPagesAndWrapsAtTheEnd)
{
    rig.mem()[0xFFFE] = 0xA0;
    rig.mem()[0xFFFF] = 0xA1;
    rig.mem()[0x0000] = 0xA2;
    rig.mem()[0x0001] = 0xA3;
    uint8_t four[4] = {};
    ASSERT_EQ(i2c_read(&eeprom_at24, E2P_ADDRESS, 0xFFFE, 2, four, 4), 0);
    EXPECT_EQ(four[0], 0xA0);
    EXPECT_EQ(four[1], 0xA1);
    EXPECT_EQ(four[2], 0xA2); // address 0
    EXPECT_EQ(four[3], 0xA3);
}

TEST_F(Bus, PageWriteRollsOverInsideThePage)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    eeprom_write_enable();
    ASSERT_EQ(i2c_write(&eeprom_at24, E2P_ADDRESS, 0x0B7E, 2, data, 4), 0);
    // Polls until the write cycle is over, before protection goes back on and the memory is
    // examined.
    EXPECT_EQ(check_eeprom_status(), 0);
    eeprom_write_protect();
    EXPECT_EQ(rig.mem()[0x0B7E], 1);
    EXPECT_EQ(rig.mem()[0x0B7F], 2);
    EXPECT_EQ(rig.mem()[0x0B00], 3); // not 0x0B80: the pointer stays in the page
    EXPECT_EQ(rig.mem()[0x0B01], 4);
    EXPECT_EQ(rig.mem()[0x0B80], 0);
}

// The fourth argument of i2c_read is the number of memory address bytes. With 0 or 4 the given
// address is not sent, and the device reads on from its own pointer.
TEST_F(Bus, WidthOutsideOneToThreeSendsNoMemoryAddress)
{
    for (int i = 0; i < 4; i++)
        rig.mem()[0x300 + i] = static_cast<uint8_t>(0x30 + i);
    uint8_t two[2];
    ASSERT_EQ(i2c_read(&eeprom_at24, E2P_ADDRESS, 0x300, 2, two, 2), 0);
    // the pointer is now 0x302; a read without an address goes on from there
    ASSERT_EQ(i2c_read(&eeprom_at24, E2P_ADDRESS, 0x0, 0, two, 2), 0);
    EXPECT_EQ(two[0], 0x32);
    EXPECT_EQ(two[1], 0x33);
    // The first read left the pointer at 0x302 and the second at 0x304, which still holds zero
    // from SetUp. The buffer held 0x32 before, so the zero must come from the device.
    ASSERT_EQ(i2c_read(&eeprom_at24, E2P_ADDRESS, 0x0, 4, two, 1), 0);
    EXPECT_EQ(two[0], 0x00); // address 0x304
}

TEST_F(Bus, WriteCheckWritesAndVerifiesAPage)
{
    Page data;
    // The product wraps at 256 (i = 127 gives 381, stored as 125), yet no two bytes of the page
    // are equal.
    for (int i = 0; i < E2P_PAGE; i++)
        data[i] = static_cast<uint8_t>(i * 3);
    eeprom_write_enable();
    EXPECT_EQ(eeprom_write_check(300, data.data()), 0);
    eeprom_write_protect();
    EXPECT_EQ(rig.page(300), data);
    EXPECT_TRUE(simkernel::log_contains("<7>eeprom_write_check: Enter with eeprom_page_off 300"));
    EXPECT_TRUE(simkernel::log_contains("<7>eeprom_write_check: Leave with 0."));
}

// The protected device still acknowledges the transfer, so the failure only comes out when the
// page is read back: OPT_EDATA, not OPT_ENOACK.
TEST_F(Bus, WriteProtectionIsHonoured)
{
    Page data;
    data.fill(0x77);
    eeprom_write_protect();
    EXPECT_EQ(eeprom_write_check(300, data.data()), OPT_EDATA);
    EXPECT_TRUE(simkernel::log_contains("<3>1.write check failed, write eeprom_page_off:300"));
    EXPECT_EQ(rig.page(300)[0], 0);
}

TEST_F(Bus, StuckPageFailsVerification)
{
    Page data;
    data.fill(0x42);
    // Writes are enabled here, so the stuck page alone causes the mismatch. The driver reports it
    // with the same code as a protected page.
    bus_lines_set_stuck_page(rig.lines(), 301, 1);
    eeprom_write_enable();
    EXPECT_EQ(eeprom_write_check(301, data.data()), OPT_EDATA);
    eeprom_write_protect();
    EXPECT_EQ(rig.page(301)[0], 0);
}

// The second argument of bus_lines_refuse picks reads (1) or writes (0). An address range and the
// number of transfers to refuse follow.
TEST_F(Bus, RefusedTransfersAreNotAcknowledgedAsManyTimesAsAsked)
{
    uint8_t page[E2P_PAGE];
    // two reads of page 20 refused, then it answers; other pages are not affected
    bus_lines_refuse(rig.lines(), 1, 20 * E2P_PAGE, E2P_PAGE, 2);
    // Page 21 is read first to show that a transfer outside the range passes and does not use up
    // one of the two refusals.
    EXPECT_EQ(eeprom_read_page(21, page), 0);
    EXPECT_EQ(eeprom_read_page(20, page), OPT_ENOACK);
    EXPECT_EQ(eeprom_read_page(20, page), OPT_ENOACK);
    EXPECT_EQ(eeprom_read_page(20, page), 0);
    // a refused write changes nothing, not even the other bytes of the page
    const uint8_t two[2] = {0xAB, 0xCD};
    eeprom_write_enable();
    bus_lines_refuse(rig.lines(), 0, 20 * E2P_PAGE + 6, 2, 1);
    EXPECT_EQ(i2c_write(&eeprom_at24, E2P_ADDRESS, 20 * E2P_PAGE + 6, 2, two, 2), OPT_ENOACK);
    EXPECT_EQ(rig.page(20), Page{});
    // A refused write starts no write cycle that could block the device, so the status poll
    // succeeds and the same write can be repeated.
    ASSERT_EQ(check_eeprom_status(), 0);
    EXPECT_EQ(i2c_write(&eeprom_at24, E2P_ADDRESS, 20 * E2P_PAGE + 6, 2, two, 2), 0);
    ASSERT_EQ(check_eeprom_status(), 0);
    eeprom_write_protect();
    EXPECT_EQ(rig.page(20)[6], 0xAB);
    EXPECT_EQ(rig.page(20)[7], 0xCD);
}

TEST_F(Bus, AbsentEepromIsNotAcknowledgedAndPollsGiveUp)
{
    bus_lines_set_present(rig.lines(), BUS_DEVICE_EEPROM, 0);
    uint8_t page[E2P_PAGE];
    EXPECT_EQ(eeprom_read_page(0, page), OPT_ENOACK);
    EXPECT_TRUE(simkernel::log_contains("<3>eeprom_read_page: i2c_read failed with error -998."));
    EXPECT_TRUE(simkernel::log_contains("<7>No ack, i2c_read stop"));
    EXPECT_EQ(check_eeprom_status(), OPT_ENOACK);
    // The driver polls 21 times before it gives up. The count is taken here, before later calls
    // can add polls of their own.
    EXPECT_EQ(simkernel::log_grep("<7>eeprom_polling: Enter").size(), 21u);
    EXPECT_TRUE(simkernel::log_contains("<3>eeprom poll no response."));
    Page data{};
    // With no device to answer, eeprom_write_check returns OPT_EBUSY, whereas a plain read or
    // write returns OPT_ENOACK.
    EXPECT_EQ(eeprom_write_check(5, data.data()), OPT_EBUSY);
    const uint8_t b = 1;
    EXPECT_EQ(i2c_write(&eeprom_at24, E2P_ADDRESS, 0, 2, &b, 1), OPT_ENOACK);
    EXPECT_TRUE(simkernel::log_contains("<7>No ack, i2c_write stop."));
}

TEST_F(Bus, EepromDoesNotAnswerDuringItsWriteCycle)
{
    const uint8_t b = 9;
    eeprom_write_enable();
    // at real-time speed the 5 ms cycle is long against a few line operations
    simplat::set_clock_speed(1.0);
    ASSERT_EQ(i2c_write(&eeprom_at24, E2P_ADDRESS, 0x4000, 2, &b, 1), 0);
    uint8_t two[2];
    // The whole device is deaf during the cycle, not just the page being written: address 0 is far
    // from 0x4000 and is refused too.
    EXPECT_EQ(i2c_read(&eeprom_at24, E2P_ADDRESS, 0, 2, two, 2), OPT_ENOACK);
    // Polling outlasts the 5 ms cycle even at real-time speed, so the driver's retry limit must
    // stay long enough for that.
    EXPECT_EQ(check_eeprom_status(), 0);
    simplat::set_clock_speed(kFastClock);
    eeprom_write_protect();
    EXPECT_EQ(rig.mem()[0x4000], 9);
}

// Takes the way a user program does, through the device file and the ioctl. Failures therefore
// arrive as -1 with errno set, not as the driver's own negative code.
int temperature_ioctl(Rig &rig, int *value)
{
    const int fd = rig.open();
    const int ret = plat_ioctl(fd, OPT_IOC_GET_TEMP, value);
    plat_close(fd);
    return ret;
}

// The reading is the top 11 bits of the register, in steps of 125 millidegrees. 25000 / 125 = 200,
// and 200 shifted left by 5 is 0x1900. A negative reading has bit 10 set and needs 2048 * 125 =
// 256000 taken off.
TEST_F(Bus, SensorConversionsAtBothSigns)
{
    struct lm75 *sensor = &rig.lines()->sensor;
    lm75_set_temperature(sensor, 25000);
    EXPECT_EQ(lm75_temperature_register(sensor), 0x1900); // bytes 0x19, 0x00: raw 200
    int t = 0;
    EXPECT_EQ(lm75_get_temp_reg(&t), 0);
    EXPECT_EQ(t, 200 * 125);
    lm75_set_temperature(sensor, -25000);
    EXPECT_EQ(lm75_temperature_register(sensor), 0xE700); // raw 0x738, bit 10 set
    EXPECT_EQ(lm75_get_temp_reg(&t), 0);
    EXPECT_EQ(t, 0x738 * 125 - 256000);
    EXPECT_EQ(t, -25000);
    // 125 is a single step, the smallest reading above zero.
    lm75_set_temperature(sensor, 125);
    EXPECT_EQ(temperature_ioctl(rig, &t), 0);
    EXPECT_EQ(t, 125);
    lm75_set_temperature(sensor, -55000);
    EXPECT_EQ(temperature_ioctl(rig, &t), 0);
    EXPECT_EQ(t, -55000);
}

TEST_F(Bus, AbsentSensorLeavesTheValueAndReportsNoAcknowledge)
{
    bus_lines_set_present(rig.lines(), BUS_DEVICE_SENSOR, 0);
    // An arbitrary starting value, to show that a failed reading leaves the caller's variable
    // alone on both paths.
    int t = 1234;
    EXPECT_EQ(lm75_get_temp_reg(&t), OPT_ENOACK);
    EXPECT_EQ(t, 1234);
    EXPECT_TRUE(simkernel::log_contains("<3>lm75_get_temp_reg: get tmp failed with error -998."));
    EXPECT_EQ(temperature_ioctl(rig, &t), -1);
    // The driver's -998 reaches the caller as a positive errno.
    EXPECT_EQ(errno, 998);
    EXPECT_EQ(t, 1234);
}

// ---------------------------------------------------------------- line recorder

void collect(void *ctx, const char *text, unsigned length)
{
    // `ctx` is the string given to bus_lines_record. The text is appended by length, so it need
    // not end in a null character.
    static_cast<std::string *>(ctx)->append(text, length);
}

struct Transfer {
    std::vector<int> bytes; // -1 for a start, -2 for a stop
};

// A small I2C decoder over the recorded lines of the EEPROM bus, as a
// logic analyser would decode them: bits at SCL rising edges, start and
// stop as SDA changes while SCL is high.
std::vector<int> decode_vcd(const std::string &vcd)
{
    std::vector<int> events;
    int scl = 1, sda = 1, bits = 0, byte = 0;
    // Decoding starts behind the header, so declarations are not taken for changes. Without the
    // marker, find returns npos, the loop never runs and the result is empty.
    size_t pos = vcd.find("$enddefinitions");
    std::string line;
    bool in_dump = false;
    while (pos < vcd.size()) {
        const size_t nl = vcd.find('\n', pos);
        line = vcd.substr(pos, nl - pos);
        pos = nl == std::string::npos ? vcd.size() : nl + 1;
        if (line == "$dumpvars" || line == "$end") {
            // The $dumpvars block states the lines' initial levels. They are taken over, but a
            // level set there must not count as a start or stop.
            in_dump = line == "$dumpvars";
            continue;
        }
        // A change is two characters, the level and the wire's identifier. Time stamps begin with
        // '#' and are dropped here.
        if (line.size() != 2 || (line[0] != '0' && line[0] != '1'))
            continue;
        const int v = line[0] - '0';
        if (line[1] == '!') { // e2p_scl
            if (!scl && v) {
                // Eight bits are shifted in, highest first. The ninth clock only completes the
                // byte; its level is not kept, so an acknowledged and a refused byte decode alike.
                if (bits < 8)
                    byte = (byte << 1) | sda;
                bits++;
                if (bits == 9) { // the acknowledge clock: the byte is done
                    events.push_back(byte);
                    bits = 0;
                    byte = 0;
                }
            }
            scl = v;
        } else if (line[1] == '"') { // e2p_sda
            // SDA falling while SCL is high is a start, rising a stop. The SCL rise just before it
            // was counted as a data bit, so the partial byte is thrown away.
            if (scl && !in_dump && sda != v) {
                events.push_back(v ? -2 : -1);
                bits = 0;
                byte = 0;
            }
            sda = v;
        }
    }
    return events;
}

TEST_F(Bus, RecordsTheLinesAsAValueChangeDumpThatDecodes)
{
    std::string vcd;
    rig.mem()[0x1234] = 0xC3;
    bus_lines_record(rig.lines(), VCD_TICK_PER_OPERATION, collect, &vcd);
    uint8_t b = 0;
    ASSERT_EQ(i2c_read(&eeprom_at24, E2P_ADDRESS, 0x1234, 2, &b, 1), 0);
    // The recorder writes into `vcd` through `collect`, so it is stopped before the string is
    // examined and before it goes out of scope.
    bus_lines_stop_recording(rig.lines());
    EXPECT_EQ(b, 0xC3);
    EXPECT_NE(vcd.find("$timescale 100ns $end"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 ! e2p_scl $end"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 \" e2p_sda $end"), std::string::npos);
    // start, write address, memory address, repeated start, read address, data, stop
    const std::vector<int> expected = {-1, 0xA2, 0x12, 0x34, -1, 0xA3, 0xC3, -2};
    EXPECT_EQ(decode_vcd(vcd), expected);
}

TEST_F(Bus, RecorderStampsSimulatedMicroseconds)
{
    std::string vcd;
    bus_lines_record(rig.lines(), VCD_TICK_SIMULATED_US, collect, &vcd);
    uint8_t b = 0;
    ASSERT_EQ(i2c_read(&eeprom_at24, E2P_ADDRESS, 0, 2, &b, 1), 0);
    bus_lines_stop_recording(rig.lines());
    // times only grow
    long long last = -1;
    size_t pos = 0;
    int stamps = 0;
    // '#' at the start of a line marks a time stamp. Skipping two characters lands on the digits,
    // and stoll stops at the end of the line.
    while ((pos = vcd.find("\n#", pos)) != std::string::npos) {
        const long long t = std::stoll(vcd.substr(pos + 2));
        EXPECT_GT(t, last);
        last = t;
        pos += 2;
        stamps++;
    }
    // The read moves five bytes of nine clocks, which makes 90 SCL edges before SDA's changes are
    // added.
    EXPECT_GT(stamps, 100);
}

TEST_F(Bus, TornPageIsAMixOfOldNewAndGarbageFromTheSeed)
{
    Page old_page, new_page;
    old_page.fill(0x11);
    new_page.fill(0x22);
    struct at24c512 *d = &rig.lines()->eeprom;
    int old_count = 0, new_count = 0, other = 0;
    // The tear works on what the memory holds, so the new data must be in place first; the old
    // data is passed in separately.
    memcpy(&d->mem[40 * E2P_PAGE], new_page.data(), E2P_PAGE);
    at24c512_tear(d, 40, old_page.data(), 1234);
    const Page first = rig.page(40);
    for (uint8_t b : first) {
        // A garbage byte may happen to equal 0x11 or 0x22 and is then counted as old or new. The
        // limits of 10 out of 128 bytes leave ample room for that.
        old_count += b == 0x11;
        new_count += b == 0x22;
        other += b != 0x11 && b != 0x22;
    }
    EXPECT_GT(old_count, 10);
    EXPECT_GT(new_count, 10);
    EXPECT_GT(other, 10);
    // The new data is put back first; otherwise the second call would tear an already torn page
    // and the comparison would mean nothing.
    memcpy(&d->mem[40 * E2P_PAGE], new_page.data(), E2P_PAGE);
    at24c512_tear(d, 40, old_page.data(), 1234);
    EXPECT_EQ(rig.page(40), first); // the same seed tears the same way
}

TEST_F(Bus, PowerCutStopsEverythingAndACutBeforeTheStopChangesNothing)
{
    const uint8_t data[2] = {0x55, 0x66};
    eeprom_write_enable();
    // start, address, two memory address bytes, two data bytes: cut at the stop
    bus_lines_reset_counts(rig.lines());
    // The count covers each step on the bus: start 1, device address 2, memory address 3 and 4,
    // data 5 and 6, stop 7.
    bus_lines_arm_power_cut(rig.lines(), 7, 1);
    // The write still reports success, because the last byte was acknowledged before the cut. Only
    // the power flag and the memory reveal the loss.
    EXPECT_EQ(i2c_write(&eeprom_at24, E2P_ADDRESS, 0x2000, 2, data, 2), 0);
    EXPECT_TRUE(bus_lines_power_failed(rig.lines()));
    EXPECT_EQ(rig.mem()[0x2000], 0);
    uint8_t b;
    // Without power the device acknowledges nothing, so bus_lines_power_on has to come before the
    // next write.
    EXPECT_EQ(i2c_read(&eeprom_at24, E2P_ADDRESS, 0x2000, 2, &b, 1), OPT_ENOACK);
    bus_lines_power_on(rig.lines());
    // the same write cut at its write cycle tears the page
    bus_lines_reset_counts(rig.lines());
    // Step 8 is the write cycle that follows the stop. The counters were reset just before, so the
    // number again counts from this write's start.
    bus_lines_arm_power_cut(rig.lines(), 8, 99);
    EXPECT_EQ(i2c_write(&eeprom_at24, E2P_ADDRESS, 0x2000, 2, data, 2), 0);
    EXPECT_TRUE(bus_lines_power_failed(rig.lines()));
    bus_lines_power_on(rig.lines());
    // uncut, it is written
    EXPECT_EQ(i2c_write(&eeprom_at24, E2P_ADDRESS, 0x2000, 2, data, 2), 0);
    EXPECT_EQ(check_eeprom_status(), 0);
    eeprom_write_protect();
    EXPECT_EQ(rig.mem()[0x2000], 0x55);
    EXPECT_EQ(rig.mem()[0x2001], 0x66);
}

} // namespace
