// The SD card and the USB sticks as the SD-card and USB checks and the
// trace files see them through the platform seam.
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/board/removable_medium.h"
#include "sim/board/usb_storage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace
{

using simboard::RemovableMedium;
using simboard::UsbStorage;
using State = RemovableMedium::State;

// The SD-card check's probe: -1 no card, -2 the test file cannot be
// written, else the descriptor it had.
int ProbeCard()
{
    if (plat_access("/mnt/sdcard", F_OK) != 0)
        return -1;
    const int fd = plat_open("/mnt/sdcard/sdcardtest", O_RDWR | O_CREAT, 0666);
    if (fd < 0)
        return -2;
    plat_close(fd);
    return fd;
}

// Counts whatever readdir yields, the "." and ".." entries included, so a directory with one host
// file gives 3. A directory that cannot be opened gives -1, which no successful count can equal.
int CountEntries(const char *path)
{
    DIR *dir = plat_opendir(path);
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (readdir(dir) != nullptr)
        count++;
    closedir(dir);
    return count;
}

TEST(BoardMedia, CardInOutAndWriteProtectedAsTheCheckSeesIt)
{
    simplat::ScopedInstrument instrument;
    RemovableMedium card("/mnt/sdcard", "sdcard", State::Present);
    // Success is a descriptor above 0, which keeps it apart from both failure codes, -1 and -2.
    EXPECT_GT(ProbeCard(), 0);
    FILE *log = plat_fopen("/mnt/sdcard/fct_log.txt", "a");
    ASSERT_NE(log, nullptr);
    fputs("kept\n", log);
    fclose(log);

    // Taking the card out hides the mount path from the platform calls but leaves the backing
    // directory, card.files(), in place. That is why the log is looked for there with
    // std::filesystem and not through plat_access.
    card.set(State::Absent);
    EXPECT_EQ(ProbeCard(), -1);
    EXPECT_EQ(plat_fopen("/mnt/sdcard/fct_log.txt", "a"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(card.files() + "/fct_log.txt")) << "files stay on the card";

    card.set(State::ReadOnly);
    // Cleared first, so that the EROFS below can only come from this probe.
    errno = 0;
    EXPECT_EQ(ProbeCard(), -2) << "the test file is already there, and still not writable";
    EXPECT_EQ(errno, EROFS);
    // Removed straight from the backing directory, since the write-protected card refuses changes
    // through the platform calls. The next probe then takes the creating path of O_CREAT instead
    // of opening an existing file.
    std::remove((card.files() + "/sdcardtest").c_str());
    EXPECT_EQ(ProbeCard(), -2) << "nor can it be created";
    FILE *read_back = plat_fopen("/mnt/sdcard/fct_log.txt", "r");
    ASSERT_NE(read_back, nullptr) << "a write-protected card still reads";
    char line[16] = {};
    EXPECT_NE(fgets(line, sizeof(line), read_back), nullptr);
    EXPECT_STREQ(line, "kept\n");
    fclose(read_back);

    card.set(State::Present);
    EXPECT_GT(ProbeCard(), 0);
}

TEST(BoardMedia, MountPointLeftByAnEarlierRunBecomesTheCardsFiles)
{
    simplat::ScopedInstrument instrument;
    // The directories and the log must exist before the medium is constructed, because the test is
    // about what the medium does with a mount point it finds already there.
    ASSERT_EQ(plat_mkdir("/mnt", 0755), 0);
    ASSERT_EQ(plat_mkdir("/mnt/sdcard", 0755), 0);
    std::ofstream(instrument.root() + "/mnt/sdcard/fct_log.txt") << "earlier\n";

    RemovableMedium card("/mnt/sdcard", "sdcard", State::Absent);
    EXPECT_NE(plat_access("/mnt/sdcard", F_OK), 0);
    card.set(State::Present);
    EXPECT_EQ(plat_access("/mnt/sdcard/fct_log.txt", R_OK), 0);
}

TEST(BoardMedia, EachStickIsOneUsbStorageHost)
{
    simplat::ScopedInstrument instrument;
    UsbStorage usb;
    // The entry counts are the sticks plus two, for "." and "..". The row with no sticks comes
    // before the last one on purpose: it shows the mount going away and coming back, and the final
    // row leaves one stick in for the writes that follow.
    struct Case {
        unsigned sticks;
        int entries;
        bool mounted;
    } cases[] = {{1, 3, true}, {2, 4, true}, {3, 5, true}, {0, 2, false}, {1, 3, true}};
    for (const Case &c : cases) {
        usb.set_sticks(c.sticks);
        EXPECT_EQ(CountEntries("/proc/scsi/usb-storage/"), c.entries) << c.sticks << " sticks";
        EXPECT_EQ(plat_access("/mnt/usb", F_OK) == 0, c.mounted) << c.sticks << " sticks";
    }
    FILE *trace = plat_fopen("/mnt/usb/data_0.txt", "w");
    ASSERT_NE(trace, nullptr);
    fclose(trace);

    usb.set_read_only(true);
    errno = 0;
    EXPECT_EQ(plat_fopen("/mnt/usb/data_1.txt", "w"), nullptr);
    EXPECT_EQ(errno, EROFS);
    // Write protection changes only what can be written; the stick is still listed as a host.
    EXPECT_EQ(CountEntries("/proc/scsi/usb-storage/"), 3);
    usb.set_read_only(false);
    trace = plat_fopen("/mnt/usb/data_1.txt", "w");
    EXPECT_NE(trace, nullptr);
    // EXPECT_NE lets the test go on after a failure, and fclose must not be given a null pointer.
    if (trace != nullptr)
        fclose(trace);
}

} // namespace
