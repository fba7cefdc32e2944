// The main-board EEPROM through "/dev/i2c-1", driven as the EEPROM check
// drives it: the address request, the single page write bracketed by the
// bus driver's request, polls, and the combined write-then-read.
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/board/board_eeprom.h"
#include "sim/board/i2c_adapter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace
{

using simboard::BoardEeprom;
using simboard::I2cAdapter;

constexpr size_t kPage = 128;
// The number of polls after which the part counts as not answering. PollsUntilReady then returns
// -1.
constexpr int kPollBudget = 21;

// These ioctl requests take a plain number in the pointer argument. The value is only carried
// there and is not an address.
void *Arg(unsigned long value)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(value));
}

class BoardEepromBus : public ::testing::Test
{
  protected:
    // Real time: the poll that follows a write must land inside the write
    // cycle, whatever a loaded machine adds to each sleep.
    BoardEepromBus() : instrument(1.0) { Plug(); }
    ~BoardEepromBus() override
    {
        if (fd >= 0)
            plat_close(fd);
    }

    // Builds the part, then the adapter around it, then opens the bus device. The constructor uses
    // it, and the page write test calls it again to act as the program's next run.
    void Plug()
    {
        eeprom = std::make_shared<BoardEeprom>();
        std::shared_ptr<BoardEeprom> part = eeprom;
        // The adapter's target list and its callback both hold the part by shared pointer, so it
        // lives as long as the adapter does. A nonzero request argument sets the write protection
        // and 0 lifts it.
        adapter = std::make_unique<I2cAdapter>(
            std::vector<std::shared_ptr<simboard::I2cTarget>>{part},
            [part](unsigned long argument) { part->set_write_protect(argument != 0); });
        fd = plat_open("/dev/i2c-1", O_RDWR);
        ASSERT_GE(fd, 0);
    }

    // Returns the number of messages carried out, or -1 with errno set. The vector is taken by
    // value, so callers can pass a braced list and the ioctl still gets writable storage.
    int Transfer(std::vector<struct i2c_msg> msgs)
    {
        struct i2c_rdwr_ioctl_data data = {msgs.data(), static_cast<__u32>(msgs.size())};
        return plat_ioctl(fd, I2C_RDWR, &data);
    }

    int WritePage(unsigned page, std::vector<uint8_t> bytes)
    {
        // The part expects a 16-bit word address, high byte first, before the data. Page 5 starts
        // at 5 * 128 = 640 = 0x0280, so 0x02 and 0x80 go in front and a full page makes a message
        // of 130 bytes.
        const unsigned word = page * kPage;
        bytes.insert(bytes.begin(), {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
        EXPECT_EQ(plat_ioctl(fd, I2C_SLAVE, Arg(BoardEeprom::kAddress)), 0);
        // Protection is lifted just for this transfer. The result is kept in a variable so that
        // the protection returns whether or not the write succeeded.
        EXPECT_EQ(plat_ioctl(fd, I2cAdapter::kBoardRequest, Arg(0)), 0);
        const int result =
            Transfer({{BoardEeprom::kAddress, 0, static_cast<__u16>(bytes.size()), bytes.data()}});
        EXPECT_EQ(plat_ioctl(fd, I2cAdapter::kBoardRequest, Arg(1)), 0);
        return result;
    }

    int ReadPage(unsigned page, std::vector<uint8_t> &bytes)
    {
        const unsigned word = page * kPage;
        uint8_t address[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
        // Sizes the buffer to a full page and clears old content, so a failed read cannot pass for
        // an earlier result.
        bytes.assign(kPage, 0);
        // One request carries both messages, the address write and the read that follows it, so
        // success returns 2.
        return Transfer({{BoardEeprom::kAddress, 0, 2, address},
                         {BoardEeprom::kAddress, I2C_M_RD, kPage, bytes.data()}});
    }

    // Polls back to back as the check does; the number of failed polls
    // before the first answer, or -1 when the budget ran out.
    int PollsUntilReady()
    {
        for (int failed = 0; failed < kPollBudget; failed++) {
            uint8_t byte;
            if (Transfer({{BoardEeprom::kAddress, I2C_M_RD, 1, &byte}}) >= 0)
                return failed;
            // A busy or missing part must fail by not acknowledging its address. Any other error
            // fails the test, though polling goes on.
            EXPECT_EQ(errno, ENXIO);
        }
        return -1;
    }

    static std::vector<uint8_t> Pattern(uint8_t seed)
    {
        std::vector<uint8_t> bytes(kPage);
        // The values wrap at 256: with seed 3 they run 3, 10, 17 up to 255 at index 36 and then 6.
        // Because 7 is odd, all 128 bytes of a page differ, so a shifted or repeated byte is
        // noticed.
        for (size_t i = 0; i < kPage; i++)
            bytes[i] = static_cast<uint8_t>(seed + 7 * i);
        return bytes;
    }

    simplat::ScopedInstrument instrument;
    std::shared_ptr<BoardEeprom> eeprom;
    std::unique_ptr<I2cAdapter> adapter;
    int fd = -1;
};

TEST_F(BoardEepromBus, PageWriteIsBusyForItsCycleThenReadsBackAndOutlivesTheRun)
{
    ASSERT_EQ(PollsUntilReady(), 0) << "an idle part answers the first poll";
    // Slowed down so that the 5 ms write cycle lasts a quarter of a real
    // second: a loaded machine's pauses between two requests stay inside it.
    simplat::set_clock_speed(0.02);
    const std::vector<uint8_t> page = Pattern(3);
    ASSERT_EQ(WritePage(5, page), 1);

    std::vector<uint8_t> read;
    EXPECT_EQ(ReadPage(5, read), -1) << "the part is still in its write cycle";
    EXPECT_EQ(errno, ENXIO);
    const int busy_polls = PollsUntilReady();
    EXPECT_GT(busy_polls, 0);
    EXPECT_NE(busy_polls, -1) << "the check's 21 polls outlast a write cycle";
    ASSERT_EQ(ReadPage(5, read), 2);
    EXPECT_EQ(read, page);
    EXPECT_EQ(eeprom->write_cycles(), 1u);

    std::ifstream file(instrument.root() + BoardEeprom::kFile, std::ios::binary);
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
    // The file holds the whole part, 512 pages of 128 bytes, and not just the page that was
    // written.
    ASSERT_EQ(stored.size(), 65536u);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), stored.begin() + 5 * kPage));

    // The adapter also owns the part, so both pointers must be dropped before the part is really
    // gone. The instrument stays, so the new part finds the same file.
    plat_close(fd);
    adapter.reset();
    eeprom.reset();
    Plug();
    ASSERT_EQ(ReadPage(5, read), 2);
    EXPECT_EQ(read, page) << "the next run finds what was programmed";
}

TEST_F(BoardEepromBus, WriteProtectHoldsUntilTheBusDriverReleasesIt)
{
    EXPECT_TRUE(eeprom->write_protected()) << "protected from power-on";
    // The first two bytes are word address 0 and the other two are data. The same message is sent
    // twice, so only the protection accounts for the different outcome.
    std::vector<uint8_t> bytes = {0x00, 0x00, 0x11, 0x22};
    EXPECT_EQ(Transfer({{BoardEeprom::kAddress, 0, 4, bytes.data()}}), -1);
    // EIO differs from the ENXIO of a missing or busy part: here the part answered its address but
    // refused the data.
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(eeprom->cells(0, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(eeprom->write_cycles(), 0u);

    EXPECT_EQ(plat_ioctl(fd, I2cAdapter::kBoardRequest, Arg(0)), 0);
    EXPECT_FALSE(eeprom->write_protected());
    EXPECT_EQ(Transfer({{BoardEeprom::kAddress, 0, 4, bytes.data()}}), 1);
    EXPECT_EQ(plat_ioctl(fd, I2cAdapter::kBoardRequest, Arg(1)), 0);
    EXPECT_TRUE(eeprom->write_protected());
}

TEST_F(BoardEepromBus, MissingPartAcknowledgesNothing)
{
    eeprom->set_present(false);
    std::vector<uint8_t> read;
    EXPECT_EQ(ReadPage(0, read), -1);
    EXPECT_EQ(errno, ENXIO);
    // Selecting the address and switching the protection succeed even without a part, so only the
    // transfer inside WritePage fails.
    EXPECT_EQ(WritePage(0, Pattern(1)), -1);
    EXPECT_EQ(PollsUntilReady(), -1);
    EXPECT_EQ(eeprom->write_cycles(), 0u);
}

TEST_F(BoardEepromBus, StuckPageTakesTheWriteButKeepsItsCells)
{
    const std::vector<uint8_t> earlier = Pattern(40);
    eeprom->set_cells(0, earlier);
    eeprom->set_page_stuck(0, true);
    EXPECT_EQ(WritePage(0, Pattern(9)), 1) << "the part acknowledges the write";
    // The stuck page goes through a write cycle like any other, so the read has to wait until the
    // part answers again.
    ASSERT_NE(PollsUntilReady(), -1);
    std::vector<uint8_t> read;
    ASSERT_EQ(ReadPage(0, read), 2);
    EXPECT_EQ(read, earlier);

    ASSERT_EQ(WritePage(1, Pattern(9)), 1) << "other pages still change";
    ASSERT_NE(PollsUntilReady(), -1);
    ASSERT_EQ(ReadPage(1, read), 2);
    EXPECT_EQ(read, Pattern(9));
}

TEST_F(BoardEepromBus, PlainReadAndWriteUseTheSlaveAddress)
{
    ASSERT_EQ(plat_ioctl(fd, I2cAdapter::kBoardRequest, Arg(0)), 0);
    ASSERT_EQ(plat_ioctl(fd, I2C_SLAVE, Arg(BoardEeprom::kAddress)), 0);
    // Word address 0x0100 followed by two data bytes, in the same layout that WritePage builds.
    const uint8_t write[] = {0x01, 0x00, 0xAB, 0xCD};
    ASSERT_EQ(plat_write(fd, write, sizeof(write)), 4);
    ASSERT_NE(PollsUntilReady(), -1);
    // The plain read below carries no address, so this write of just the two address bytes points
    // the part back at 0x0100.
    ASSERT_EQ(plat_write(fd, write, 2), 2) << "sets the word address only";
    uint8_t read[2] = {};
    ASSERT_EQ(plat_read(fd, read, 2), 2);
    EXPECT_EQ(read[0], 0xAB);
    EXPECT_EQ(read[1], 0xCD);

    // Choosing an address puts nothing on the bus, so it succeeds for an absent part, and the
    // error appears with the first read.
    ASSERT_EQ(plat_ioctl(fd, I2C_SLAVE, Arg(0x51)), 0);
    EXPECT_EQ(plat_read(fd, read, 2), -1) << "nobody at 0x51";
    EXPECT_EQ(errno, ENXIO);
}

TEST_F(BoardEepromBus, MalformedRequestsAreRefusedWithoutTouchingTheBus)
{
    uint8_t byte = 0;
    std::vector<struct i2c_msg> too_many(I2C_RDWR_IOCTL_MAX_MSGS + 1,
                                         {BoardEeprom::kAddress, I2C_M_RD, 1, &byte});
    struct i2c_rdwr_ioctl_data no_msgs = {nullptr, 1};
    struct i2c_msg no_buffer = {BoardEeprom::kAddress, I2C_M_RD, 4, nullptr};
    // One byte over the limit of 8192. The buffer behind it holds a single byte, so the request
    // must be refused before any data is copied.
    struct i2c_msg too_long = {BoardEeprom::kAddress, I2C_M_RD, 8193, &byte};
    struct Case {
        const char *what;
        std::function<int()> request;
        int error;
    } cases[] = {
        {"no argument", [&] { return plat_ioctl(fd, I2C_RDWR, nullptr); }, EFAULT},
        {"no messages", [&] { return plat_ioctl(fd, I2C_RDWR, &no_msgs); }, EINVAL},
        {"zero messages", [&] { return Transfer({}); }, EINVAL},
        {"43 messages", [&] { return Transfer(too_many); }, EINVAL},
        {"a message without its buffer", [&] { return Transfer({no_buffer}); }, EFAULT},
        {"a message over 8192 bytes", [&] { return Transfer({too_long}); }, EINVAL},
        {"a 10-bit address", [&] { return plat_ioctl(fd, I2C_SLAVE, Arg(0x80)); }, EINVAL},
        {"an unknown request", [&] { return plat_ioctl(fd, 0x0799, nullptr); }, ENOTTY},
        {"a seek", [&] { return static_cast<int>(plat_lseek(fd, 0, SEEK_SET)); }, ESPIPE},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so an error code left by the previous one cannot satisfy the
        // check.
        errno = 0;
        EXPECT_EQ(c.request(), -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
}

} // namespace
