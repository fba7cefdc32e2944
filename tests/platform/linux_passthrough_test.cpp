// The instrument's seam is the system itself: the same calls on real paths.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

TEST(LinuxSeam, FilesAndCommandsAreTheSystemsOwn)
{
    // An array, because mkdtemp writes the name it chose over the X's.
    char dir_template[] = "/tmp/fctbench-linux-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string path = std::string(dir_template) + "/file";

    const int fd = plat_open(path.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_write(fd, "abc", 3), 3);
    // From position 1 the read takes "bc" and ends at 3, the position that the positioned read
    // must leave alone.
    EXPECT_EQ(plat_lseek(fd, 1, SEEK_SET), 1);
    char buf[2] = {};
    EXPECT_EQ(plat_read(fd, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "bc");
    EXPECT_EQ(plat_pread(fd, buf, 2, 0), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(plat_lseek(fd, 0, SEEK_CUR), 3) << "a positioned read leaves the position";
    EXPECT_EQ(plat_close(fd), 0);

    // `test -s` succeeds only for a file that exists and is not empty, so one command shows both
    // that the bytes arrived and, after the unlink, that the file is gone.
    const std::string command = "test -s " + path;
    EXPECT_EQ(WEXITSTATUS(plat_system(command.c_str())), 0);
    EXPECT_EQ(plat_unlink(path.c_str()), 0);
    EXPECT_NE(WEXITSTATUS(plat_system(command.c_str())), 0);
    rmdir(dir_template);
}

TEST(LinuxSeam, SleepsTakeRealTime)
{
    const auto start = std::chrono::steady_clock::now();
    const uint64_t before = plat_monotonic_us();
    struct timeval timeout = {0, 50000};
    // No descriptor is watched, so 0 means the 50000 us ran out. Only lower bounds are checked,
    // since a busy host may wake the thread late.
    EXPECT_EQ(plat_select(0, nullptr, nullptr, nullptr, &timeout), 0);
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(real, 0.05);
    EXPECT_GE(plat_monotonic_us() - before, 50000u);
}

} // namespace
