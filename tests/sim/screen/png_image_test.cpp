/*
 * Writes a simulated screen to a PNG file and reads it back pixel for pixel, then checks that
 * failed reads and writes return false, with the path in the error where the file or its directory
 * is missing. Files that do get written go to the system's temporary directory under fixed names.
 */
#include "sim/screen/png_image.h"
#include "sim/screen/screenshot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{

std::string TempPath(const char *name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

TEST(PngImage, ScreenshotReadsBackAsTheScreenShowsIt)
{
    simscreen::Framebuffer screen{simscreen::FramebufferLayout{}};
    auto *pixels = reinterpret_cast<uint16_t *>(screen.memory());
    // Spreads the index over 16-bit values so that neighbours differ: pixel 0 is 0 and pixel 1 is
    // 28403. Shifted or swapped pixels would then show up in the comparison.
    for (unsigned i = 0; i < 800u * 480u; i++)
        pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    const std::string path = TempPath("fctbench-png-test.png");
    std::string error;
    ASSERT_TRUE(simscreen::WriteScreenPng(screen, path, error)) << error;
    const auto image = simscreen::ReadPng(path, error);
    ASSERT_TRUE(image) << error;
    const simscreen::RgbImage expected = simscreen::ScreenImage(screen);
    EXPECT_EQ(image->width, 800u);
    EXPECT_EQ(image->height, 480u);
    EXPECT_EQ(image->rgb, expected.rgb);
    std::remove(path.c_str());
}

TEST(PngImage, UnreadableOrUnwritableFilesSayWhy)
{
    std::string error;
    EXPECT_FALSE(simscreen::ReadPng("/nonexistent/shot.png", error));
    EXPECT_NE(error.find("/nonexistent/shot.png"), std::string::npos);

    const std::string text = TempPath("fctbench-not-a-png.png");
    std::ofstream(text) << "not a picture";
    EXPECT_FALSE(simscreen::ReadPng(text, error));
    std::remove(text.c_str());

    simscreen::RgbImage image;
    // A complete one-pixel image, so the missing directory is what makes the write fail.
    image.width = image.height = 1;
    image.rgb = {0x123456};
    EXPECT_FALSE(simscreen::WritePng("/nonexistent/dir/shot.png", image, error));
    EXPECT_NE(error.find("/nonexistent/dir/shot.png"), std::string::npos);
}

} // namespace
