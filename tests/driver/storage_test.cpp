// The stored format, the CRC, the layout record, the CRC table and the
// read path; and the write path with its write buffer, high-water mark,
// partition switches and the replay of a pending slot at load.
#include "tests/driver/driver_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

extern "C" uint32_t optic_crc32c(const void *data, size_t length);

using namespace drvtest;

namespace
{

TEST(Crc, VectorsOfTheStoredFormat)
{
    EXPECT_EQ(optic_crc32c("abc", 3), 0x562F9CCDu);
    const uint8_t zeros[108] = {};
    EXPECT_EQ(optic_crc32c(zeros, sizeof(zeros)), 0u);
    EXPECT_EQ(optic_crc32c("", 0), 0u);
    // the same function as the application's
    EXPECT_EQ(optic_crc32c("123456789", 9), crc32c("123456789", 9));
}

TEST_F(LoadedStore, BlankEepromGetsTheDefaultLayoutAndReadsAsDamaged)
{
    rig.fill(0xFF);
    ASSERT_EQ(rig.load(), 0);
    for (unsigned i = 0; i < 4; i++) {
        const struct module_part m = rig.layout(i);
        EXPECT_EQ(m.syspara_base_addr, SYSPARA_BASE_ADDR);
        EXPECT_EQ(m.crc_self, crc32c(&m, MODULE_CRC_BYTES));
        EXPECT_EQ(m.syspara_valid_page_cnt, 0);
    }
    EXPECT_TRUE(simkernel::log_contains("<6>module_set_definfo: Enter"));
    for (int i = 0; i < 8; i++) {
        EXPECT_TRUE(simkernel::log_contains("<3>crc_part[0].crc_data[" + std::to_string(i) +
                                            "] check error."));
        const struct crc_page c = rig.crc_page(CRC_FIRST_PAGE + i);
        EXPECT_EQ(c.crc_self, crc32c(&c, CRC_PAGE_CRC_BYTES));
    }
    EXPECT_EQ(simkernel::log_grep("buffer_state = ffff").size(), 16u);
    EXPECT_TRUE(simkernel::log_contains("optic device installed, with major"));
    ASSERT_GE(open_fd(), 0);
    uint8_t b[96];
    EXPECT_EQ(plat_read(fd, b, sizeof(b)), -1);
    EXPECT_EQ(errno, 999);
    EXPECT_TRUE(simkernel::log_contains("<3>Opt eeprom: the data of syspara_page_off 0 is err."));
    EXPECT_TRUE(simkernel::log_contains("<3>Opt eeprom: eeprom data err."));
}

TEST_F(LoadedStore, LoadPrintsTheLayoutFieldsInOrder)
{
    fresh();
    rig.unload();
    simkernel::log_clear();
    ASSERT_EQ(rig.load(), 0);
    const std::vector<std::string> names = {
        "module_base_addr",  "module_part_size",   "module_part_count",
        "module_index",      "module_err",         "syspara_base_addr",
        "syspara_part_size", "syspara_part_count", "syspara_valid_page_cnt",
        "syspara_index",     "syspara_err",        "crc_base_addr",
        "crc_part_count",    "crc_index",          "crc_err",
        "buff_base_addr",    "buff_part_count",    "buffer_id",
        "buff_err"};
    std::vector<std::string> printed;
    for (const auto &line : simkernel::log_lines()) {
        const size_t eq = line.find(" = 0x");
        if (eq != std::string::npos)
            printed.push_back(line.substr(0, eq));
    }
    EXPECT_EQ(printed, names);
    EXPECT_TRUE(simkernel::log_contains("syspara_part_size = 0x6c00"));
    EXPECT_EQ(simkernel::log_grep("<6>optic_init used ").size(), 1u);
}

TEST_F(LoadedStore, ZeroedAreaReadsAsZeros)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    std::vector<uint8_t> b(300, 0xEE);
    EXPECT_EQ(pread_at(fd, 1000, b.data(), b.size()), 300);
    EXPECT_EQ(std::count(b.begin(), b.end(), 0), 300);
}

TEST_F(LoadedStore, CopyWithAnotherParameterBaseIsSkippedEvenWithItsCrc)
{
    rig.fill(0);
    struct module_part good = default_layout();
    good.syspara_valid_page_cnt = 7;
    struct module_part odd = good;
    odd.syspara_base_addr = 0x0900;
    odd.syspara_valid_page_cnt = 3;
    put_layout(rig.mem(), good);
    put_layout(rig.mem(), odd, 1); // copy 0 only
    ASSERT_EQ(rig.load(), 0);
    EXPECT_TRUE(simkernel::log_contains("syspara_valid_page_cnt = 0x7"));
    EXPECT_FALSE(simkernel::log_contains("module_set_definfo"));
    // four such copies: the defaults are written
    rig.unload();
    put_layout(rig.mem(), odd);
    simkernel::log_clear();
    ASSERT_EQ(rig.load(), 0);
    EXPECT_TRUE(simkernel::log_contains("<6>module_set_definfo: Enter"));
    EXPECT_EQ(rig.layout(0).syspara_base_addr, SYSPARA_BASE_ADDR);
}

TEST_F(LoadedStore, CopyWithAnImpossibleGeometryIsDamaged)
{
    rig.fill(0);
    struct module_part good = default_layout();
    good.syspara_valid_page_cnt = 5;
    struct module_part bad = good;
    bad.module_part_count = 60000; // would have the driver write far outside the layout pages
    put_layout(rig.mem(), good);
    put_layout(rig.mem(), bad, 2);
    ASSERT_EQ(rig.load(), 0);
    EXPECT_TRUE(simkernel::log_contains("module_part_count = 0x4"));
    EXPECT_TRUE(simkernel::log_contains("syspara_valid_page_cnt = 0x5"));
}

TEST_F(LoadedStore, ReadRollsOverAtTheEndOfTheArea)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    std::vector<uint8_t> b(100);
    EXPECT_EQ(pread_at(fd, 27600, b.data(), b.size()), 48);
    EXPECT_TRUE(simkernel::log_contains("<6>Opt eeprom: read eeprom roll over."));
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 27648);
    EXPECT_EQ(plat_read(fd, b.data(), 1), 0);
    EXPECT_EQ(pread_at(fd, 27647, b.data(), 1), 1);
    EXPECT_EQ(plat_read(fd, b.data(), 0), 0);
    EXPECT_TRUE(simkernel::log_contains("<3>Opt eeprom: the size is invalid!"));
}

TEST_F(LoadedStore, ReadAcrossAPageBoundaryChecksBothPages)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    uint8_t b[10];
    EXPECT_EQ(pread_at(fd, 120, b, sizeof(b)), 10);
    EXPECT_TRUE(simkernel::log_contains("<6>prev_off(120), page_num(0), page_count(2)."));
    EXPECT_TRUE(simkernel::log_contains("optic_eeprom_read: Leave with 10."));
    // a change behind the driver's back in the second page is seen
    rig.mem()[(PARAM_FIRST_PAGE + 1) * E2P_PAGE + 100] = 1;
    EXPECT_EQ(pread_at(fd, 120, b, sizeof(b)), -1);
    EXPECT_EQ(errno, 999);
    EXPECT_TRUE(simkernel::log_contains("<3>Opt eeprom: the data of syspara_page_off 1 is err."));
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 120); // a failed read leaves the position
}

TEST_F(LoadedStore, ReadFailuresGiveTheirCodes)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    uint8_t b[10];
    simkernel::fail_kmalloc(1);
    EXPECT_EQ(pread_at(fd, 0, b, sizeof(b)), -1);
    EXPECT_EQ(errno, 12);
    EXPECT_TRUE(simkernel::log_contains("<3>mem allocate failed."));
    simkernel::fail_user_copy(1);
    EXPECT_EQ(pread_at(fd, 0, b, sizeof(b)), -1);
    EXPECT_EQ(errno, 14);
    EXPECT_TRUE(simkernel::log_contains("<3>optic_eeprom_read: copy to user data failed."));
    EXPECT_EQ(pread_at(fd, 0, nullptr, 10), -1);
    EXPECT_EQ(errno, 14);
    bus_lines_set_present(rig.lines(), BUS_DEVICE_EEPROM, 0);
    EXPECT_EQ(pread_at(fd, 0, b, sizeof(b)), -1);
    EXPECT_EQ(errno, 998);
    EXPECT_TRUE(simkernel::log_contains("<3>optic_eeprom_read: read eeprom data failed."));
    EXPECT_EQ(simkernel::live_allocations(), 0);
}

TEST_F(LoadedStore, EntryOfPage27IsTheFirstOfCrcPage1)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    PageLog log(rig);
    auto b = pattern(E2P_PAGE, 1);
    ASSERT_EQ(pwrite_at(fd, 27 * E2P_PAGE, b.data(), b.size()), E2P_PAGE);
    EXPECT_TRUE(log.set().count(CRC_FIRST_PAGE + 1));
    EXPECT_FALSE(log.set().count(CRC_FIRST_PAGE));
    EXPECT_EQ(rig.crc_page(CRC_FIRST_PAGE + 1).crc[0], crc32c(b.data(), E2P_PAGE));
    log.pages.clear();
    ASSERT_EQ(pwrite_at(fd, 26 * E2P_PAGE, b.data(), b.size()), E2P_PAGE);
    EXPECT_TRUE(log.set().count(CRC_FIRST_PAGE));
    EXPECT_FALSE(log.set().count(CRC_FIRST_PAGE + 1));
    EXPECT_EQ(rig.crc_page(CRC_FIRST_PAGE).crc[26], crc32c(b.data(), E2P_PAGE));
}

TEST_F(LoadedStore, FirstWriteOnAFreshLayoutTouchesExactlyItsPages)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    PageLog log(rig);
    auto rec = pattern(96, 5);
    ASSERT_EQ(plat_write(fd, rec.data(), rec.size()), 96);
    const std::set<unsigned> expected = {0, 1, 2, 3, 16, 448, 480, 481};
    EXPECT_EQ(log.set(), expected);
    EXPECT_EQ(buffer_id, 1);
    EXPECT_EQ(rig.slot(0).state, BUFFER_DONE);
    EXPECT_EQ(rig.slot(0).page_addr, 16);
    EXPECT_EQ(rig.layout(3).syspara_valid_page_cnt, 1);
    EXPECT_EQ(memcmp(rig.page(16).data(), rec.data(), 96), 0);
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 96);
    EXPECT_TRUE(simkernel::log_contains("<6>Opt eeprom: prev_off(0), page_num(0), page_count(1)."));
    EXPECT_TRUE(simkernel::log_contains("optic_eeprom_write: Leave with 96."));

    // the same again: slot 1, no layout write
    log.pages.clear();
    ASSERT_EQ(pwrite_at(fd, 0, rec.data(), rec.size()), 96);
    const std::set<unsigned> again = {16, 448, 482, 483};
    EXPECT_EQ(log.set(), again);
    EXPECT_EQ(buffer_id, 2);

    // and it is there after a reload
    plat_close(fd);
    ASSERT_EQ(rig.reload(), 0);
    ASSERT_GE(open_fd(), 0);
    std::vector<uint8_t> back(96);
    ASSERT_EQ(plat_read(fd, back.data(), back.size()), 96);
    EXPECT_EQ(back, rec);
}

TEST_F(LoadedStore, ShortWriteAcrossTwoPagesKeepsTheirOtherBytes)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    auto base = pattern(256, 9);
    ASSERT_EQ(pwrite_at(fd, 0, base.data(), base.size()), 256);
    auto ten = pattern(10, 100);
    ASSERT_EQ(pwrite_at(fd, 120, ten.data(), ten.size()), 10);
    EXPECT_TRUE(
        simkernel::log_contains("<6>Opt eeprom: prev_off(120), page_num(0), page_count(2)."));
    std::copy(ten.begin(), ten.end(), base.begin() + 120);
    std::vector<uint8_t> back(256);
    ASSERT_EQ(pread_at(fd, 0, back.data(), back.size()), 256);
    EXPECT_EQ(back, base);
}

TEST_F(LoadedStore, SixteenPagesWearTheSlotsInTurn)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    PageLog log(rig);
    auto data = pattern(17 * E2P_PAGE, 3);
    ASSERT_EQ(plat_write(fd, data.data(), data.size()), 17 * E2P_PAGE);
    std::vector<unsigned> slots;
    for (unsigned p : log.pages) {
        if (p >= BUFF_FIRST_PAGE && (p - BUFF_FIRST_PAGE) % 2 == 0)
            slots.push_back((p - BUFF_FIRST_PAGE) / 2);
    }
    std::vector<unsigned> expected;
    for (unsigned i = 0; i < 17; i++)
        expected.push_back(i % 16);
    EXPECT_EQ(slots, expected);
    EXPECT_EQ(rig.layout(0).syspara_valid_page_cnt, 17);
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(pread_at(fd, 0, back.data(), back.size()), static_cast<ssize_t>(back.size()));
    EXPECT_EQ(back, data);
}

TEST_F(LoadedStore, LoadReplaysAPendingSlot)
{
    fresh();
    rig.unload();
    Page image;
    for (int i = 0; i < E2P_PAGE; i++)
        image[i] = static_cast<uint8_t>(200 - i);
    put_pending_slot(rig, 5, PARAM_FIRST_PAGE + 3, image);
    simkernel::log_clear();
    ASSERT_EQ(rig.load(), 0);
    EXPECT_TRUE(simkernel::log_contains("<6>valid_buffer(5), page_addr(19)."));
    EXPECT_TRUE(simkernel::log_contains("<7>Enter: power_down_recovery"));
    EXPECT_EQ(rig.page(19), image);
    EXPECT_EQ(rig.crc_page(CRC_FIRST_PAGE).crc[3], crc32c(image.data(), E2P_PAGE));
    EXPECT_EQ(rig.slot(5).state, BUFFER_DONE);
    EXPECT_EQ(buffer_id, 6);
    ASSERT_GE(open_fd(), 0);
    Page back;
    ASSERT_EQ(pread_at(fd, 3 * E2P_PAGE, back.data(), E2P_PAGE), E2P_PAGE);
    EXPECT_EQ(back, image);
}

TEST_F(LoadedStore, PendingSlotWithADamagedImageIsDiscarded)
{
    fresh();
    rig.unload();
    Page image;
    image.fill(0x3C);
    put_pending_slot(rig, 2, PARAM_FIRST_PAGE + 1, image);
    rig.mem()[(BUFF_FIRST_PAGE + 4) * E2P_PAGE + 7] ^= 0xFF; // the image no longer matches
    simkernel::log_clear();
    ASSERT_EQ(rig.load(), 0);
    EXPECT_TRUE(simkernel::log_contains(
        "<4>buffer_get_valid_info: buffer 2 pending with a damaged image, discarded."));
    EXPECT_EQ(rig.slot(2).state, BUFFER_DONE);
    EXPECT_EQ(rig.page(17)[0], 0); // the target page was never touched
    EXPECT_EQ(buffer_id, 0);
}

TEST_F(LoadedStore, ReplayOfACrcPageAndOfALayoutPage)
{
    fresh();
    rig.unload();
    // a CRC page image: entry 5 of CRC page 2 describes parameter page 59
    Page page59;
    page59.fill(0x59);
    memcpy(&rig.mem()[(PARAM_FIRST_PAGE + 59) * E2P_PAGE], page59.data(), E2P_PAGE);
    struct crc_page c = rig.crc_page(CRC_FIRST_PAGE + 2);
    c.crc[5] = crc32c(page59.data(), E2P_PAGE);
    Page image;
    memcpy(image.data(), &c, E2P_PAGE);
    put_pending_slot(rig, 0, CRC_FIRST_PAGE + 2, image);
    ASSERT_EQ(rig.load(), 0);
    EXPECT_EQ(rig.crc_page(CRC_FIRST_PAGE + 2).crc[5], crc32c(page59.data(), E2P_PAGE));
    ASSERT_GE(open_fd(), 0);
    Page back;
    ASSERT_EQ(pread_at(fd, 59 * E2P_PAGE, back.data(), E2P_PAGE), E2P_PAGE);
    EXPECT_EQ(back, page59);
    plat_close(fd);
    fd = -1;
    rig.unload();

    // a layout image replaces the layout, resealed, in every copy
    struct module_part m = default_layout();
    m.syspara_valid_page_cnt = 60;
    m.crc_self = 0; // resealed by the replay
    memcpy(image.data(), &m, E2P_PAGE);
    put_pending_slot(rig, 1, 2, image);
    ASSERT_EQ(rig.load(), 0);
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_EQ(rig.layout(i).syspara_valid_page_cnt, 60);
        const struct module_part got = rig.layout(i);
        EXPECT_EQ(got.crc_self, crc32c(&got, MODULE_CRC_BYTES));
    }
    rig.unload();

    // a page outside every stored record, and one of the partition not in use
    put_pending_slot(rig, 3, 10, image);
    simkernel::log_clear();
    ASSERT_EQ(rig.load(), 0);
    EXPECT_TRUE(simkernel::log_contains("power_down_recovery: page 10 holds no stored record"));
    EXPECT_EQ(rig.slot(3).state, BUFFER_DONE);
    rig.unload();
    put_pending_slot(rig, 4, 300, image); // partition 1 while partition 0 is in use
    simkernel::log_clear();
    ASSERT_EQ(rig.load(), 0);
    EXPECT_TRUE(simkernel::log_contains("is outside the partition in use, not replayed"));
    // no entry written anywhere: the table in memory is the stored one
    EXPECT_EQ(memcmp(&valid_crc, &rig.mem()[CRC_FIRST_PAGE * E2P_PAGE], sizeof(valid_crc)), 0);
    EXPECT_EQ(rig.page(300)[0], 0);
}

// A CRC page torn by a cut gets every entry back from the pages as stored:
// written pages read their bytes, never-written pages read as before (a
// zeroed page as zeros, an erased one, above the high-water mark, as damaged).
TEST_F(LoadedStore, TornCrcPageIsRebuiltFromThePagesAsStored)
{
    struct Case {
        uint8_t blank;        // the module's cells before anything was written
        ssize_t page5_result; // page 5 was never written
    };
    for (const Case &c : {Case{0x00, 1}, Case{0xFF, -1}}) {
        SCOPED_TRACE(static_cast<int>(c.blank));
        rig.unload();
        rig.fill(c.blank);
        ASSERT_EQ(rig.load(), 0);
        ASSERT_GE(open_fd(), 0);
        auto two = pattern(2 * E2P_PAGE, 21);
        ASSERT_EQ(plat_write(fd, two.data(), two.size()), 2 * E2P_PAGE);
        plat_close(fd);
        fd = -1;
        rig.unload();
        // entries 0, 1 (below the mark) and 5 (above it) damaged, seal broken
        uint8_t *crc0 = &rig.mem()[CRC_FIRST_PAGE * E2P_PAGE];
        crc0[0] ^= 1;
        crc0[4] ^= 1;
        crc0[20] ^= 1;
        simkernel::log_clear();
        ASSERT_EQ(rig.load(), 0);
        EXPECT_TRUE(simkernel::log_contains("<3>crc_part[0].crc_data[0] check error."));
        const struct crc_page stored = rig.crc_page(CRC_FIRST_PAGE);
        EXPECT_EQ(stored.crc_self, crc32c(&stored, CRC_PAGE_CRC_BYTES));
        ASSERT_GE(open_fd(), 0);
        std::vector<uint8_t> back(two.size());
        ASSERT_EQ(pread_at(fd, 0, back.data(), back.size()), static_cast<ssize_t>(back.size()));
        EXPECT_EQ(back, two);
        uint8_t b = 0x5A;
        EXPECT_EQ(pread_at(fd, 5 * E2P_PAGE, &b, 1), c.page5_result);
        if (c.page5_result == 1)
            EXPECT_EQ(b, c.blank);
        else
            EXPECT_EQ(errno, 999);
        plat_close(fd);
        fd = -1;
    }
}

// The three sealed records at their byte offsets, with CRC lengths written
// out here rather than taken from the driver's header: a wrong length or
// offset there would otherwise be the same on both sides.
TEST_F(LoadedStore, StoredRecordsSitAtTheirLiteralByteRanges)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    Page staged{}; // the slot's second page as staged, before its done mark
    bool seen = false;
    {
        ProgrammedHook hook(rig, [&](unsigned page) {
            if (page == 481 && !seen) {
                staged = rig.page(481);
                seen = true;
            }
        });
        auto rec = pattern(96, 44);
        ASSERT_EQ(plat_write(fd, rec.data(), rec.size()), 96);
    }
    ASSERT_TRUE(seen);
    const uint8_t *m = rig.mem();
    auto u16 = [](const uint8_t *b) { return static_cast<unsigned>(b[0] | b[1] << 8); };
    auto u32 = [](const uint8_t *b) {
        return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 |
                                     static_cast<uint32_t>(b[3]) << 24);
    };
    // slot 0: the image in page 480, state and page in 481, its CRC over
    // bytes 0 to 131 at byte 252 (byte 124 of the second page)
    uint8_t slot[256];
    memcpy(slot, &m[480 * 128], 128);
    memcpy(slot + 128, staged.data(), 128);
    EXPECT_EQ(u16(slot + 128), 0x5A5Au);
    EXPECT_EQ(u16(slot + 130), 16u);
    EXPECT_EQ(u32(slot + 252), crc32c(slot, 132));
    EXPECT_EQ(memcmp(slot, &m[16 * 128], 128), 0) << "the image is the page written";
    EXPECT_EQ(u16(&m[481 * 128]), 0xFFFFu) << "done";
    // every layout copy: the high-water mark at byte 16, its CRC over bytes 0
    // to 39 at byte 124
    for (unsigned copy = 0; copy < 4; copy++) {
        const uint8_t *l = &m[copy * 128];
        EXPECT_EQ(u16(l + 10), 0x0800u);
        EXPECT_EQ(u16(l + 16), 1u);
        EXPECT_EQ(u32(l + 124), crc32c(l, 40)) << "copy " << copy;
    }
    // CRC page 0 of partition 0 (page 448): page 0's entry first, its own
    // CRC over bytes 0 to 107 at byte 124
    const uint8_t *c = &m[448 * 128];
    EXPECT_EQ(u32(c), crc32c(&m[16 * 128], 128));
    EXPECT_EQ(u32(c + 124), crc32c(c, 108));
}

// A done mark the EEPROM acknowledges but does not keep: the slot would be
// replayed at the next load over whatever later writes put in its page.
TEST_F(LoadedStore, DoneMarkThatDoesNotHoldRetiresTheSlot)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    auto first = pattern(96, 12);
    {
        // slot 0's state page takes the staging, then no write any more
        ProgrammedHook hook(rig, [&](unsigned page) {
            if (page == BUFF_FIRST_PAGE + 1)
                bus_lines_set_stuck_page(rig.lines(), page, 1);
        });
        EXPECT_EQ(plat_write(fd, first.data(), first.size()), -1);
        EXPECT_EQ(errno, 999);
    }
    EXPECT_EQ(rig.slot(0).state, BUFFER_PENDING) << "the mark did not hold";
    EXPECT_TRUE(simkernel::log_contains("<3>buffer_invalid: buffer 0 not marked done, err -999."));
    for (unsigned i = 0; i < 4; i++)
        EXPECT_EQ(rig.layout(i).buff_err, 0x1) << "copy " << i;
    auto second = pattern(96, 13);
    ASSERT_EQ(pwrite_at(fd, 0, second.data(), second.size()), 96);
    EXPECT_EQ(rig.slot(1).page_addr, PARAM_FIRST_PAGE);
    plat_close(fd);
    fd = -1;
    ASSERT_EQ(rig.reload(), 0);
    ASSERT_GE(open_fd(), 0);
    std::vector<uint8_t> back(96);
    ASSERT_EQ(plat_read(fd, back.data(), back.size()), 96);
    EXPECT_EQ(back, second) << "the retired slot is not replayed over the later record";
}

TEST_F(LoadedStore, AllBufferSlotsDamagedFailsTheWrite)
{
    fresh();
    for (unsigned p = BUFF_FIRST_PAGE; p < E2P_PAGES; p++)
        bus_lines_set_stuck_page(rig.lines(), p, 1);
    ASSERT_GE(open_fd(), 0);
    auto rec = pattern(96, 1);
    EXPECT_EQ(plat_write(fd, rec.data(), rec.size()), -1);
    EXPECT_EQ(errno, 1);
    EXPECT_TRUE(simkernel::log_contains("<3>all buffer damaged"));
    EXPECT_EQ(rig.layout(0).buff_err, 0xFFFF);
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 0);
}

TEST_F(LoadedStore, VerificationFailureMovesToTheSparePartition)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    auto first = pattern(2 * E2P_PAGE, 50);
    ASSERT_EQ(plat_write(fd, first.data(), first.size()), 2 * E2P_PAGE);
    bus_lines_set_stuck_page(rig.lines(), PARAM_FIRST_PAGE + 1, 1);
    auto second = pattern(E2P_PAGE, 60);
    simkernel::log_clear();
    ASSERT_EQ(pwrite_at(fd, E2P_PAGE, second.data(), second.size()), E2P_PAGE);
    EXPECT_TRUE(simkernel::log_contains("<6>optic_eeprom_write: syspara part0 damaged."));
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_EQ(rig.layout(i).syspara_index, 1);
        EXPECT_EQ(rig.layout(i).syspara_err, 1);
    }
    const unsigned p1 = PARAM_FIRST_PAGE + SYSPARA_PAGES;
    EXPECT_EQ(memcmp(rig.page(p1).data(), first.data(), E2P_PAGE), 0); // carried over
    EXPECT_EQ(memcmp(rig.page(p1 + 1).data(), second.data(), E2P_PAGE), 0);
    std::vector<uint8_t> back(2 * E2P_PAGE);
    ASSERT_EQ(pread_at(fd, 0, back.data(), back.size()), 2 * E2P_PAGE);
    EXPECT_EQ(memcmp(back.data(), first.data(), E2P_PAGE), 0);
    EXPECT_EQ(memcmp(back.data() + E2P_PAGE, second.data(), E2P_PAGE), 0);

    // a failure in the last partition ends the write
    bus_lines_set_stuck_page(rig.lines(), p1 + 1, 1);
    simkernel::log_clear();
    auto third = pattern(E2P_PAGE, 70);
    EXPECT_EQ(pwrite_at(fd, E2P_PAGE, third.data(), third.size()), -1);
    EXPECT_EQ(errno, 999);
    EXPECT_TRUE(simkernel::log_contains("<3>syspara_part_broken: all syspara partition damaged."));
}

// A CRC page of the partition in use fails its verification: the table
// moves to the first spare all of whose 8 pages verify, and only then does
// the layout name it. When none does, the write fails and the layout stays.
TEST_F(LoadedStore, CrcPageVerificationFailureMovesTheTable)
{
    struct Case {
        std::vector<unsigned> stuck; // first pages of CRC partitions that hold no writes
        ssize_t result;
        uint16_t crc_index, crc_err; // the layout afterwards
    };
    const unsigned c0 = CRC_FIRST_PAGE, c1 = c0 + 8, c2 = c0 + 16, c3 = c0 + 24;
    const Case cases[] = {
        {{c0}, 96, 1, 0x1},
        {{c0, c1}, 96, 2, 0x3}, // the spare's first page does not hold: not that spare
        {{c0, c1, c2, c3}, -1, 0, 0x0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stuck));
        if (fd >= 0)
            plat_close(fd);
        rig.unload();
        for (unsigned p = c0; p < c0 + 32; p++)
            bus_lines_set_stuck_page(rig.lines(), p, 0);
        fresh();
        ASSERT_GE(open_fd(), 0);
        auto two = pattern(2 * E2P_PAGE, 40); // pages 0 and 1 stored before
        ASSERT_EQ(plat_write(fd, two.data(), two.size()), 2 * E2P_PAGE);
        for (unsigned p : c.stuck)
            bus_lines_set_stuck_page(rig.lines(), p, 1);
        PageLog log(rig);
        auto rec = pattern(96, 8);
        const ssize_t written = pwrite_at(fd, 0, rec.data(), rec.size());
        EXPECT_EQ(written, c.result);
        for (unsigned i = 0; i < 4; i++) {
            EXPECT_EQ(rig.layout(i).crc_index, c.crc_index) << "copy " << i;
            EXPECT_EQ(rig.layout(i).crc_err, c.crc_err) << "copy " << i;
        }
        EXPECT_EQ(valid_module.crc_index, c.crc_index) << "the layout in memory";
        if (written < 0) {
            EXPECT_EQ(errno, 999);
            continue;
        }
        for (unsigned i = 0; i < 8; i++)
            EXPECT_TRUE(log.set().count(c0 + 8 * c.crc_index + i)) << i;
        std::copy(rec.begin(), rec.end(), two.begin());
        plat_close(fd);
        fd = -1;
        ASSERT_EQ(rig.reload(), 0);
        ASSERT_GE(open_fd(), 0);
        std::vector<uint8_t> back(two.size());
        ASSERT_EQ(plat_read(fd, back.data(), back.size()), static_cast<ssize_t>(back.size()));
        EXPECT_EQ(back, two);
    }
}

TEST_F(LoadedStore, WriteFailuresGiveTheirCodesAndKeepThePosition)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    auto rec = pattern(96, 2);
    ASSERT_EQ(plat_lseek(fd, 10, SEEK_SET), 10);
    simkernel::fail_kmalloc(1);
    EXPECT_EQ(plat_write(fd, rec.data(), rec.size()), -1);
    EXPECT_EQ(errno, 12);
    simkernel::fail_user_copy(1);
    EXPECT_EQ(plat_write(fd, rec.data(), rec.size()), -1);
    EXPECT_EQ(errno, 14);
    EXPECT_TRUE(simkernel::log_contains("<3>optic_eeprom_write: copt form user space failed."));
    EXPECT_EQ(plat_write(fd, nullptr, 5), -1);
    EXPECT_EQ(errno, 14);
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 10);
    EXPECT_EQ(plat_write(fd, rec.data(), 0), 0);
    EXPECT_EQ(rig.module().window()->regs[1] & 0x20, 0x20); // protected again
    bus_lines_set_present(rig.lines(), BUS_DEVICE_EEPROM, 0);
    // a partial page is read first: the read finds no EEPROM
    EXPECT_EQ(plat_write(fd, rec.data(), rec.size()), -1);
    EXPECT_EQ(errno, 998);
    // a whole page is not: the EEPROM never answers the polls before its write
    auto page = pattern(E2P_PAGE, 3);
    EXPECT_EQ(pwrite_at(fd, E2P_PAGE, page.data(), page.size()), -1);
    EXPECT_EQ(errno, 16);
    EXPECT_TRUE(simkernel::log_contains("<3>optic_eeprom_write: no response, write data failed."));
    EXPECT_EQ(simkernel::live_allocations(), 0);
}

TEST_F(LoadedStore, WriteRollsOverAtTheEndOfTheArea)
{
    fresh();
    ASSERT_GE(open_fd(), 0);
    auto b = pattern(100, 4);
    EXPECT_EQ(pwrite_at(fd, 27600, b.data(), b.size()), 48);
    EXPECT_TRUE(simkernel::log_contains("<6>Opt eeprom: read eeprom roll over."));
    EXPECT_EQ(pwrite_at(fd, 27648, b.data(), b.size()), 0);
    std::vector<uint8_t> back(48);
    ASSERT_EQ(pread_at(fd, 27600, back.data(), back.size()), 48);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), b.begin()));
    EXPECT_EQ(rig.layout(0).syspara_valid_page_cnt, SYSPARA_PAGES);
}

} // namespace
