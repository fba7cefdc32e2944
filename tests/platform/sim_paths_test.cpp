/*
 * Checks the border between instrument paths and the host's files. An absolute path is folded
 * (`.`, `..`, repeated slashes) and placed below the instrument's root, and the file calls then
 * work on the result. Two refusals are told apart by errno: EACCES for a link that leads out of
 * the root, or when no instrument is active, and EROFS for a change below a read-only mount.
 */
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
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
    // Surplus `..` stops at the root: "/mnt/sdcard/../../../.." climbs four levels from a depth of
    // two and gives the root itself. A relative path passes unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(simplat::host_path(c.path), c.host) << c.path;
}

// The root holds the user's data: a link inside it that leads out of it,
// dangling or not, in the path or at its end, is never followed; links
// that stay inside it are.
TEST(SimPaths, LinksOutOfTheRootAreNeverFollowed)
{
    // This instrument only lends a directory that lies outside the second one's root; the calls
    // below act on the second.
    simplat::ScopedInstrument outside;
    const std::string elsewhere = outside.root();
    simplat::ScopedInstrument instrument;
    const std::string &root = instrument.root();
    // The links are laid with the host's own calls, so that the setup does not depend on the
    // translation under test.
    ASSERT_EQ(mkdir((root + "/sim").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/sim/media").c_str(), 0755), 0);
    ASSERT_EQ(symlink((elsewhere + "/outside.bin").c_str(), (root + "/sim/image.bin").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (root + "/mnt").c_str()), 0);
    // Counted from root/sim, the first `..` is the root and the second its parent, so this leads
    // out although its text names sim/media. The link after it stays inside.
    ASSERT_EQ(symlink("../../sim/media", (root + "/sim/card").c_str()), 0);
    ASSERT_EQ(symlink("media", (root + "/sim/card2").c_str()), 0);

    for (const char *path : {"/sim/image.bin", "/mnt/sdcard/fct_log.txt", "/mnt", "/sim/card/x"}) {
        errno = 0;
        // O_CREAT matters here: following the dangling link would create outside.bin in the other
        // directory.
        EXPECT_LT(plat_open(path, O_CREAT | O_RDWR, 0644), 0) << path;
        EXPECT_EQ(errno, EACCES) << path;
    }
    EXPECT_NE(access((elsewhere + "/outside.bin").c_str(), F_OK), 0) << "nothing made outside";
    EXPECT_EQ(simplat::host_path("/sim/card2/x"), root + "/sim/card2/x") << "inside the root";
}

TEST(SimPaths, FileCallsWorkOnTheTranslatedPath)
{
    simplat::ScopedInstrument instrument;
    // mkdir makes one level at a time, and a fresh root has no /mnt yet.
    ASSERT_EQ(plat_mkdir("/mnt", 0755), 0);
    ASSERT_EQ(plat_mkdir("/mnt/sdcard", 0755), 0);
    FILE *log = plat_fopen("/mnt/sdcard/fct_log.txt", "w");
    ASSERT_NE(log, nullptr);
    fputs("line\n", log);
    // Closing flushes the text; until then the host stream and the size below might not see it.
    fclose(log);

    std::ifstream on_host(instrument.root() + "/mnt/sdcard/fct_log.txt");
    std::string line;
    ASSERT_TRUE(std::getline(on_host, line));
    EXPECT_EQ(line, "line");

    struct stat st;
    EXPECT_EQ(plat_stat("/mnt/sdcard/fct_log.txt", &st), 0);
    // Four letters and the newline.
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

// A write-protected card: everything below the mount point reads, nothing
// changes, even for a simulator running as root.
TEST(SimPaths, ReadOnlyMountRefusesEveryChangeWithErofs)
{
    simplat::ScopedInstrument instrument;
    ASSERT_EQ(plat_mkdir("/mnt", 0755), 0);
    ASSERT_EQ(plat_mkdir("/mnt/sdcard", 0755), 0);
    ASSERT_EQ(plat_mkdir("/mnt/sdcard2", 0755), 0);
    // The file has to exist before the card is protected, since afterwards it could not be made.
    FILE *kept = plat_fopen("/mnt/sdcard/kept.txt", "w");
    ASSERT_NE(kept, nullptr);
    fclose(kept);
    // Set with a trailing slash and lifted below without one: both spellings name the same mount.
    simplat::set_read_only("/mnt/sdcard/", true);

    struct Change {
        const char *what;
        // Each entry tests its call's own failure value, -1 or null, so one loop can check them
        // all. Opening read-only is still a change when O_CREAT would make a file or O_TRUNC would
        // empty one.
        std::function<bool()> refused;
    } changes[] = {
        {"open for writing", [] { return plat_open("/mnt/sdcard/kept.txt", O_WRONLY) == -1; }},
        {"open read-write creating",
         [] { return plat_open("/mnt/sdcard/sdcardtest", O_RDWR | O_CREAT, 0666) == -1; }},
        {"open read-only creating a new file",
         [] { return plat_open("/mnt/sdcard/new", O_RDONLY | O_CREAT, 0666) == -1; }},
        {"open truncating",
         [] { return plat_open("/mnt/sdcard/kept.txt", O_RDONLY | O_TRUNC) == -1; }},
        {"fopen to append", [] { return plat_fopen("/mnt/sdcard/kept.txt", "a") == nullptr; }},
        {"fopen to update", [] { return plat_fopen("/mnt/sdcard/kept.txt", "r+") == nullptr; }},
        {"mkdir", [] { return plat_mkdir("/mnt/sdcard/dir", 0755) == -1; }},
        {"unlink", [] { return plat_unlink("/mnt/sdcard/kept.txt") == -1; }},
        {"access for writing", [] { return plat_access("/mnt/sdcard/kept.txt", W_OK) == -1; }},
        {"through ..", [] { return plat_mkdir("/mnt/usb/../sdcard/dir", 0755) == -1; }},
    };
    for (const Change &change : changes) {
        // Cleared so that EROFS must come from this change and not from the one before.
        errno = 0;
        EXPECT_TRUE(change.refused()) << change.what;
        EXPECT_EQ(errno, EROFS) << change.what;
    }

    const int fd = plat_open("/mnt/sdcard/kept.txt", O_RDONLY);
    EXPECT_GE(fd, 0) << "reading stays possible";
    plat_close(fd);
    EXPECT_EQ(plat_access("/mnt/sdcard/kept.txt", R_OK), 0);
    EXPECT_EQ(plat_mkdir("/mnt/sdcard2/dir", 0755), 0)
        << "a sibling with a longer name is not the mount";

    simplat::set_read_only("/mnt/sdcard", false);
    // Success shows both that the protection is lifted and that the file outlived the refused
    // unlink.
    EXPECT_EQ(plat_unlink("/mnt/sdcard/kept.txt"), 0);
}

TEST(SimPaths, WithoutAnInstrumentHostPathsAreRefused)
{
    // The other tests hold their instruments as locals, so none is left here in whatever order the
    // tests run.
    ASSERT_FALSE(simplat::active());
    errno = 0;
    EXPECT_EQ(plat_open("/etc/hostname", O_RDONLY), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(plat_fopen("/etc/hostname", "r"), nullptr);
    EXPECT_EQ(errno, EACCES);
}

} // namespace
