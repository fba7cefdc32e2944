// The write path when the EEPROM refuses a transfer it needs: the done mark
// of a slot, the read of a partly written page, the layout record that
// raises the high-water mark. None may end with a write reported complete
// that is not, or with bytes the caller never wrote.
#include "tests/driver/driver_rig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace drvtest;

namespace
{

constexpr uint32_t kAlways = 0xFFFFFFFFu;
constexpr int kReading = 1;
constexpr int kWriting = 0;

// Where the state of buffer slot `id` lies: its done mark.
constexpr uint32_t done_mark_address(unsigned id)
{
    return BUFF_BASE_ADDR + E2P_PAGE + BUFF_PART_SIZE * id;
}

class Refusals : public LoadedStore
{
  protected:
    void SetUp() override
    {
        fresh();
        ASSERT_GE(open_fd(), 0);
    }
    // The EEPROM refuses `times` writes of the done mark of slot `id`, from
    // the moment the slot holds its image (the mark's address is also where
    // the image's second page starts).
    std::unique_ptr<ProgrammedHook> refuse_done_mark(unsigned id, uint32_t times)
    {
        struct bus_lines *lines = rig.lines();
        return std::make_unique<ProgrammedHook>(rig, [=](unsigned page) {
            if (page == BUFF_FIRST_PAGE + 2 * id + 1)
                bus_lines_refuse(lines, kWriting, done_mark_address(id), 2, times);
        });
    }
    std::vector<uint8_t> read_back(off_t pos, size_t n)
    {
        std::vector<uint8_t> back(n);
        EXPECT_EQ(pread_at(fd, pos, back.data(), n), static_cast<ssize_t>(n));
        return back;
    }
};

TEST_F(Refusals, ARefusedDoneMarkIsWrittenAgain)
{
    auto refusal = refuse_done_mark(0, 1);
    auto rec = pattern(96, 1);
    ASSERT_EQ(pwrite_at(fd, 0, rec.data(), rec.size()), 96);
    EXPECT_EQ(rig.slot(0).state, BUFFER_DONE);
    EXPECT_EQ(buffer_id, 1);
}

// A slot left pending is replayed by the next load, over whatever later
// writes put in its page: a done mark that does not hold fails the write,
// and the slot is never used (nor replayed) again.
TEST_F(Refusals, ADoneMarkThatNeverHoldsFailsTheWriteAndRetiresTheSlot)
{
    auto first = pattern(96, 1), later = pattern(96, 2);
    {
        auto refusal = refuse_done_mark(0, kAlways);
        EXPECT_EQ(pwrite_at(fd, 0, first.data(), first.size()), -1);
    }
    EXPECT_EQ(errno, 998);
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 0);
    EXPECT_EQ(rig.layout(0).buff_err, 1);
    bus_lines_refuse(rig.lines(), kWriting, 0, 0, 0);
    ASSERT_EQ(pwrite_at(fd, 0, later.data(), later.size()), 96);
    EXPECT_EQ(rig.slot(1).state, BUFFER_DONE);
    plat_close(fd);
    ASSERT_EQ(rig.reload(), 0);
    ASSERT_GE(open_fd(), 0);
    EXPECT_EQ(read_back(0, 96), later);
}

// The load replays a pending slot; a done mark that will not hold then
// retires the slot, and the load goes on.
TEST_F(Refusals, ADoneMarkRefusedAtLoadRetiresTheReplayedSlot)
{
    plat_close(fd);
    fd = -1;
    rig.unload();
    Page image;
    image.fill(0x35);
    put_pending_slot(rig, 5, PARAM_FIRST_PAGE + 3, image);
    bus_lines_refuse(rig.lines(), kWriting, done_mark_address(5), 2, kAlways);
    simkernel::log_clear();
    ASSERT_EQ(rig.load(), 0);
    EXPECT_TRUE(simkernel::log_contains("<4>power_down_recovery: buffer 5 retired."));
    EXPECT_EQ(rig.page(PARAM_FIRST_PAGE + 3), image);
    EXPECT_EQ(rig.layout(0).buff_err, 1 << 5);
    bus_lines_refuse(rig.lines(), kWriting, 0, 0, 0);
    // a later write of the page outlives the next load
    ASSERT_GE(open_fd(), 0);
    auto later = pattern(E2P_PAGE, 8);
    ASSERT_EQ(pwrite_at(fd, 3 * E2P_PAGE, later.data(), later.size()), E2P_PAGE);
    plat_close(fd);
    ASSERT_EQ(rig.reload(), 0);
    ASSERT_GE(open_fd(), 0);
    EXPECT_EQ(read_back(3 * E2P_PAGE, E2P_PAGE), later);
}

// The EEPROM's 5 ms write cycle is visible at this clock (a line change
// takes some microseconds of it): the done mark is read back only once its
// cycle is over.
TEST(DoneMark, IsReadBackAfterItsWriteCycle)
{
    Rig rig(100.0);
    rig.fill(0);
    ASSERT_EQ(rig.load(), 0);
    const int fd = rig.open();
    ASSERT_GE(fd, 0);
    auto rec = pattern(96, 4);
    simkernel::log_clear();
    EXPECT_EQ(pwrite_at(fd, 0, rec.data(), rec.size()), 96);
    EXPECT_EQ(rig.slot(0).state, BUFFER_DONE);
    EXPECT_EQ(rig.layout(0).buff_err, 0);
    plat_close(fd);
}

// A write of 10 bytes at 120 keeps the other bytes of pages 0 and 1 by
// reading them first; a read that fails must not let zeros take their place.
TEST_F(Refusals, ARefusedReadOfAPartialPageFailsTheWriteWithNothingWritten)
{
    auto base = pattern(2 * E2P_PAGE, 9);
    ASSERT_EQ(pwrite_at(fd, 0, base.data(), base.size()), 2 * E2P_PAGE);
    auto ten = pattern(10, 100);
    for (unsigned page : {0u, 1u}) {
        SCOPED_TRACE(page);
        bus_lines_refuse(rig.lines(), kReading, (PARAM_FIRST_PAGE + page) * E2P_PAGE, E2P_PAGE, 1);
        PageLog log(rig);
        EXPECT_EQ(pwrite_at(fd, 120, ten.data(), ten.size()), -1);
        EXPECT_EQ(errno, 998);
        EXPECT_TRUE(log.pages.empty());
        EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 120);
        EXPECT_EQ(read_back(0, base.size()), base);
    }
}

// Pages are written above the high-water mark only once the layout says so:
// the rebuild of a torn CRC page counts on it.
TEST_F(Refusals, AFailedLayoutWriteFailsTheWriteBeforeAnyPageAboveTheMark)
{
    auto rec = pattern(96, 6);
    ASSERT_EQ(pwrite_at(fd, 0, rec.data(), rec.size()), 96);
    bus_lines_refuse(rig.lines(), kWriting, 0, MODULE_PART_COUNT * E2P_PAGE, kAlways);
    PageLog log(rig);
    auto two = pattern(2 * E2P_PAGE, 7);
    EXPECT_EQ(pwrite_at(fd, 0, two.data(), two.size()), -1);
    EXPECT_EQ(errno, 999);
    EXPECT_EQ(log.set().count(PARAM_FIRST_PAGE + 1), 0u);
    EXPECT_EQ(rig.layout(0).syspara_valid_page_cnt, 1);
    // the failure is the layout's: the parameter partition stays in use
    EXPECT_EQ(valid_module.syspara_index, 0);
    EXPECT_EQ(valid_module.syspara_valid_page_cnt, 1);
    std::vector<uint8_t> before(2 * E2P_PAGE, 0);
    std::copy(rec.begin(), rec.end(), before.begin());
    EXPECT_EQ(read_back(0, before.size()), before);
}

} // namespace
