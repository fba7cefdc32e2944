// Pictures kept converted: read once, read again when their file changes,
// bounded with the least recently shown going first, and safe to draw from
// several threads.
#include "tests/gui/draw/screen_fixture.h"

#include "gui/bitmap.h"
#include "gui/bitmap_cache.h"
#include "gui/colour.h"
#include "tools/bitmaps/bmp_writer.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace
{

BmpPicture Solid24(uint32_t width, uint32_t height, uint32_t rgb)
{
    BmpPicture picture;
    picture.width = width;
    picture.height = height;
    picture.depth = 24;
    for (uint32_t i = 0; i < width * height; i++) {
        picture.pixels.push_back(static_cast<uint8_t>(ColorRed(rgb)));
        picture.pixels.push_back(static_cast<uint8_t>(ColorGreen(rgb)));
        picture.pixels.push_back(static_cast<uint8_t>(ColorBlue(rgb)));
    }
    return picture;
}

class BitmapCacheTest : public ScreenTest
{
  protected:
    // Shows the picture in `name` at (x, y) through a bitmap of its own, as
    // each window's picture has; its result.
    int Show(const std::string &name, unsigned int x = 0, unsigned int y = 0)
    {
        GUIBITMAP *pBitmap = CreateBitmap(("/" + name).c_str(), x, y);
        const int iResult = DisplayBitmap(pBitmap);
        DestroyBitmap(&pBitmap);
        return iResult;
    }

    // Writes the file anew in place (same inode), and when `keep_stamp`,
    // puts its modification time back as it was: a change the cache
    // cannot see, which shows whether it read the file again.
    void Rewrite(const std::string &name, const BmpPicture &picture, bool keep_stamp)
    {
        const std::string host = simplat::host_path("/" + name);
        struct stat before;
        ASSERT_EQ(stat(host.c_str(), &before), 0);
        WriteFile("/" + name, EncodeBmp(picture));
        if (keep_stamp) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
        } else {
            // A later time than any the file had, however coarse the
            // file system's clock.
            const struct timespec times[2] = {before.st_atim,
                                              {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
            ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
        }
    }

    uint32_t Stored(uint32_t rgb) const
    {
        return EncodeRgb565(ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb));
    }
};

constexpr uint32_t kRed = 0xF80000;
constexpr uint32_t kBlue = 0x0000F8;
constexpr uint32_t kGreen = 0x00FC00;

TEST_F(BitmapCacheTest, AKeptPictureIsReadAgainOnlyWhenItsFileChanges)
{
    WriteFile("/p.bmp", EncodeBmp(Solid24(40, 30, kRed)));
    ASSERT_EQ(Show("p.bmp", 5, 6), 0);
    EXPECT_EQ(Raw(5, 6), Stored(kRed));

    Rewrite("p.bmp", Solid24(40, 30, kBlue), true);
    ASSERT_EQ(Show("p.bmp", 5, 6), 0);
    EXPECT_EQ(Raw(44, 35), Stored(kRed)) << "kept: not decoded again";

    Rewrite("p.bmp", Solid24(40, 30, kGreen), false);
    ASSERT_EQ(Show("p.bmp", 5, 6), 0);
    EXPECT_EQ(Raw(5, 6), Stored(kGreen)) << "a newer file is read again";
    EXPECT_EQ(Raw(44, 35), Stored(kGreen));

    // Renamed over the old one: another inode, even with the same size and
    // modification time.
    const std::string host = simplat::host_path("/p.bmp");
    struct stat old_file;
    ASSERT_EQ(stat(host.c_str(), &old_file), 0);
    WriteFile("/q.bmp", EncodeBmp(Solid24(40, 30, kBlue)));
    const std::string other = simplat::host_path("/q.bmp");
    const struct timespec times[2] = {old_file.st_atim, old_file.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    ASSERT_EQ(rename(other.c_str(), host.c_str()), 0);
    ASSERT_EQ(Show("p.bmp", 5, 6), 0);
    EXPECT_EQ(Raw(5, 6), Stored(kBlue));

    // Gone: the display fails and draws nothing, as for any missing file.
    ASSERT_EQ(unlink(host.c_str()), 0);
    memset(screen_->memory(), 0, screen_->memory_bytes());
    EXPECT_EQ(Show("p.bmp", 5, 6), -2);
    EXPECT_TRUE(Touched().empty());
}

TEST_F(BitmapCacheTest, TheLeastRecentlyShownPictureGoesFirstWithinTheBound)
{
    // Five full screens (768,000 bytes each at 16 bits) fit in 4 MiB, six
    // do not.
    for (int i = 1; i <= 6; i++)
        WriteFile("/s" + std::to_string(i) + ".bmp", EncodeBmp(Solid24(800, 480, kRed)));
    for (int i = 1; i <= 5; i++)
        ASSERT_EQ(Show("s" + std::to_string(i) + ".bmp"), 0);
    EXPECT_EQ(BitmapCacheBytes(), 5u * 768000u);
    ASSERT_EQ(Show("s1.bmp"), 0); // s2 is now the least recently shown
    ASSERT_EQ(Show("s6.bmp"), 0);
    EXPECT_EQ(BitmapCacheBytes(), 5u * 768000u);
    EXPECT_LE(BitmapCacheBytes(), GUI_BITMAP_CACHE_BYTES);

    // Which ones were kept shows in what a change the cache cannot see
    // does.
    for (const char *name : {"s1.bmp", "s2.bmp"})
        Rewrite(name, Solid24(800, 480, kBlue), true);
    ASSERT_EQ(Show("s1.bmp"), 0);
    EXPECT_EQ(Raw(400, 240), Stored(kRed)) << "s1, shown again lately, was kept";
    ASSERT_EQ(Show("s2.bmp"), 0);
    EXPECT_EQ(Raw(400, 240), Stored(kBlue)) << "s2 had gone and was read again";
}

TEST_F(BitmapCacheTest, APictureLargerThanTheBoundIsDrawnAndNotKept)
{
    // 1500 x 1500 at 16 bits is 4.5 MB.
    BmpPicture picture = Solid24(1500, 1500, kRed);
    for (size_t x = 0; x < 1500; x++) // the bottom row, which a view keeps
        picture.pixels[3 * (1499 * 1500 + x)] = 0;
    WriteFile("/big.bmp", EncodeBmp(picture));
    GUIBITMAP *pBitmap = CreateBitmap("/big.bmp", 0, 0);
    ASSERT_EQ(SetBitmapView(800, 480, pBitmap), 0);
    ASSERT_EQ(DisplayBitmap(pBitmap), 0);
    EXPECT_EQ(Raw(0, 0), Stored(kRed));
    EXPECT_EQ(Raw(799, 479), Stored(0)) << "the bottom-left part";
    EXPECT_EQ(BitmapCacheBytes(), 0u);
    DestroyBitmap(&pBitmap);
}

TEST_F(BitmapCacheTest, ThreadsShowPicturesWhileOneIsReplaced)
{
    WriteFile("/a.bmp", EncodeBmp(Solid24(64, 64, kRed)));
    WriteFile("/b.bmp", EncodeBmp(Solid24(64, 64, kGreen)));
    WriteFile("/c.bmp", EncodeBmp(Solid24(64, 64, kBlue)));
    std::atomic<bool> failed{false};
    auto show = [&](const char *name, unsigned int x) {
        for (int i = 0; i < 200; i++)
            failed = failed || Show(name, x, 0) != 0;
    };
    std::thread a(show, "a.bmp", 0), b(show, "b.bmp", 100);
    for (int i = 0; i < 20; i++) {
        Rewrite("c.bmp", Solid24(64, 64, i % 2 ? kBlue : kRed), false);
        failed = failed || Show("c.bmp", 200) != 0;
    }
    a.join();
    b.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(Raw(63, 63), Stored(kRed));
    EXPECT_EQ(Raw(163, 63), Stored(kGreen));
    EXPECT_EQ(Raw(263, 63), Stored(kBlue)) << "the last version of c";
}

} // namespace
