#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

TEST(SimPaths, InstrumentPathsLandBelowTheRoot)
{
    simplat::ScopedInstrument instrument;
    const std::string &root = instrument.root();
    struct Case {
        const char *path;
        std::string host;
    } cases[] = {
        {"/app/fct/font/unicode.fnt", root + "/app/fct/font/unicode.fnt"},
        {"/mnt/usb/./data/../data_1.txt", root + "/mnt/usb/data_1.txt"},
        {"//dev///fb0", root + "/dev/fb0"},
        {"/../../etc/passwd", root + "/etc/passwd"},
        {"/mnt/sdcard/../../../..", root},
        {"relative/file", "relative/file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(simplat::host_path(c.path), c.host) << c.path;
}

TEST(SimPaths, FileCallsWorkOnTheTranslatedPath)
{
    simplat::ScopedInstrument instrument;
    ASSERT_EQ(plat_mkdir("/mnt", 0755), 0);
    ASSERT_EQ(plat_mkdir("/mnt/sdcard", 0755), 0);
    FILE *log = plat_fopen("/mnt/sdcard/fct_log.txt", "w");
    ASSERT_NE(log, nullptr);
    fputs("line\n", log);
    fclose(log);

    std::ifstream on_host(instrument.root() + "/mnt/sdcard/fct_log.txt");
    std::string line;
    ASSERT_TRUE(std::getline(on_host, line));
    EXPECT_EQ(line, "line");

    struct stat st;
    EXPECT_EQ(plat_stat("/mnt/sdcard/fct_log.txt", &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(plat_access("/mnt/sdcard/fct_log.txt", R_OK), 0);
    const int fd = plat_open("/mnt/sdcard/new", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_write(fd, "x", 1), 1);
    EXPECT_EQ(plat_close(fd), 0);
    EXPECT_EQ(plat_unlink("/mnt/sdcard/new"), 0);
    EXPECT_NE(plat_access("/mnt/sdcard/new", F_OK), 0);
    DIR *dir = plat_opendir("/mnt/sdcard");
    ASSERT_NE(dir, nullptr);
    closedir(dir);
}

TEST(SimPaths, WithoutAnInstrumentHostPathsAreRefused)
{
    ASSERT_FALSE(simplat::active());
    errno = 0;
    EXPECT_EQ(plat_open("/etc/hostname", O_RDONLY), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(plat_fopen("/etc/hostname", "r"), nullptr);
    EXPECT_EQ(errno, EACCES);
}

} // namespace
