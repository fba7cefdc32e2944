// Every blitter against a plain per-pixel reference written here: every
// 24-bit colour, every palette index, one-bit images with and without
// transparency, and images cut at every edge, on every screen depth.
#include "tests/gui/draw/memory_screen.h"

#include "gui/colour.h"
#include "gui/image.h"
#include "gui/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr unsigned int kScreenDepths[] = {8, 16, 24, 32};

// The bytes a screen pixel holds for a colour, pixel by pixel and the plain
// way. `bWhole` stores the 32-bit value as it stands (one-bit images on a
// 32-bit screen); otherwise a 32-bit pixel keeps its fourth byte.
void ReferenceStore(uint8_t *p, unsigned int uiScreenBits, uint32_t colour, bool bWhole)
{
    const unsigned int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    switch (uiScreenBits) {
    case 16: {
        const unsigned int word = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>(word >> 8);
        break;
    }
    case 24:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        break;
    case 32:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        if (bWhole)
            p[3] = static_cast<uint8_t>(colour >> 24);
        break;
    }
}

// What DisplayImage should leave on `screen`, drawn into `expected` (a copy
// of the screen before the display).
void ReferenceDisplay(const GUIIMAGE &image, MemoryScreen &screen, std::vector<uint8_t> &expected)
{
    const GUIFBMAP &map = *screen.map();
    if (map.uiPixelBits == 8 || image.uiPlaceX >= map.uiHorRes || image.uiPlaceY >= map.uiVerRes)
        return;
    const unsigned int width =
        std::min({image.uiDispWidth, image.uiImgWidth, map.uiHorRes - image.uiPlaceX});
    const unsigned int height =
        std::min({image.uiDispHeight, image.uiImgHeight, map.uiVerRes - image.uiPlaceY});
    const unsigned int row_bytes = (image.uiImgWidth * image.uiImgDepth + 7) / 8;
    for (unsigned int y = 0; y < height; y++) {
        const uint8_t *row = image.pImgData + static_cast<size_t>(y) * row_bytes;
        for (unsigned int x = 0; x < width; x++) {
            uint8_t *p = expected.data() + (screen.PixelAt(image.uiPlaceX + x, image.uiPlaceY + y) -
                                            screen.memory().data());
            if (image.uiImgDepth == 1) {
                const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
                if (image.uiFgColor == GUI_NO_COLOR || (!set && image.uiBgColor == GUI_NO_COLOR))
                    continue;
                ReferenceStore(p, map.uiPixelBits, set ? image.uiFgColor : image.uiBgColor, true);
            } else if (image.uiImgDepth == 8) {
                const GUIPALETTE &pal = *image.pRefPal;
                const int i = row[x];
                const uint32_t colour =
                    i < pal.iPalLength
                        ? MakeColor(pal.pRedValue[i], pal.pGreenValue[i], pal.pBlueValue[i])
                        : 0;
                ReferenceStore(p, map.uiPixelBits, colour, false);
            } else {
                const uint8_t *bgr = row + 3 * x;
                ReferenceStore(p, map.uiPixelBits, MakeColor(bgr[2], bgr[1], bgr[0]), false);
            }
        }
    }
}

struct ImageDeleter {
    void operator()(GUIIMAGE *p) const { DestroyImage(&p); }
};
using ImagePtr = std::unique_ptr<GUIIMAGE, ImageDeleter>;
struct PaletteDeleter {
    void operator()(GUIPALETTE *p) const { DestroyPalette(&p); }
};
using PalettePtr = std::unique_ptr<GUIPALETTE, PaletteDeleter>;

class BlitTest : public ::testing::Test
{
  protected:
    BlitTest() : previous_(GetCurrFbmap()) {}
    // The map made current by a test dies with it; the one current before
    // (or a screen that lives as long as the program) takes its place.
    ~BlitTest() override
    {
        static MemoryScreen parking(1, 1, 16);
        SetCurrFbmap(previous_ != nullptr ? previous_ : parking.map());
    }

    static ImagePtr RandomImage(unsigned int width, unsigned int height, unsigned int depth,
                                std::mt19937 &random)
    {
        ImagePtr image(CreateImage(width, height, depth));
        const size_t bytes = static_cast<size_t>(ImageRowBytes(image.get())) * height;
        for (size_t i = 0; i < bytes; i++)
            image->pImgData[i] = static_cast<uint8_t>(random());
        return image;
    }

    static PalettePtr RandomPalette(int length, std::mt19937 &random)
    {
        PalettePtr palette(CreatePalette(length));
        for (int i = 0; i < length; i++) {
            palette->pRedValue[i] = static_cast<unsigned char>(random());
            palette->pGreenValue[i] = static_cast<unsigned char>(random());
            palette->pBlueValue[i] = static_cast<unsigned char>(random());
        }
        return palette;
    }

    // Displays the image on the screen (filled with random bytes first)
    // and compares every byte of the screen with the reference.
    static void ExpectLikeReference(GUIIMAGE &image, MemoryScreen &screen, std::mt19937 &random,
                                    const std::string &what)
    {
        std::vector<uint8_t> &memory = screen.memory();
        std::mt19937_64 words(random());
        for (size_t i = 0; i < memory.size(); i += 8) {
            const uint64_t word = words();
            memcpy(memory.data() + i, &word, std::min<size_t>(8, memory.size() - i));
        }
        std::vector<uint8_t> expected = screen.memory();
        ReferenceDisplay(image, screen, expected);
        screen.MakeCurrent();
        ASSERT_EQ(DisplayImage(&image), 0) << what;
        const std::vector<uint8_t> &actual = screen.memory();
        const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
        if (mismatch.first != actual.end()) {
            const size_t pixel =
                static_cast<size_t>(mismatch.first - actual.begin()) / screen.BytesPerPixel();
            FAIL() << what << ": first wrong pixel at x " << pixel % screen.map()->uiHorRes
                   << ", y " << pixel / screen.map()->uiHorRes << " (byte " << int(*mismatch.first)
                   << ", expected " << int(*mismatch.second) << ")";
        }
    }

    GUIFBMAP *previous_;
};

TEST_F(BlitTest, EveryTwentyFourBitColourOnEveryScreenDepth)
{
    // 4096 x 4096 pixels: pixel (x, y) is the colour y * 4096 + x.
    ImagePtr image(CreateImage(4096, 4096, 24));
    ASSERT_NE(image, nullptr);
    for (uint32_t colour = 0; colour < (1u << 24); colour++) {
        uint8_t *p = image->pImgData + 3 * static_cast<size_t>(colour);
        p[0] = static_cast<uint8_t>(colour);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour >> 16);
    }
    std::mt19937 random(24);
    for (unsigned int bits : {16u, 24u, 32u}) {
        MemoryScreen screen(4096, 4096, bits);
        ExpectLikeReference(*image, screen, random, "24-bit cube on " + std::to_string(bits));
    }
}

TEST_F(BlitTest, EveryPaletteIndexOnEveryScreenDepth)
{
    std::mt19937 random(8);
    // Each row holds every index; the rows shift the indices along.
    ImagePtr image(CreateImage(256, 7, 8));
    for (unsigned int y = 0; y < 7; y++) {
        for (unsigned int x = 0; x < 256; x++)
            image->pImgData[y * 256 + x] = static_cast<uint8_t>(x + 37 * y);
    }
    // A full table, and a short one whose missing entries show black.
    for (int length : {256, 100}) {
        PalettePtr palette = RandomPalette(length, random);
        SetImagePalette(palette.get(), image.get());
        for (unsigned int bits : kScreenDepths) {
            MemoryScreen screen(300, 9, bits);
            SetImagePlace(bits % 5, 1, image.get());
            ExpectLikeReference(*image, screen, random,
                                "palette of " + std::to_string(length) + " on " +
                                    std::to_string(bits));
        }
    }
}

TEST_F(BlitTest, OneBitImagesWithAndWithoutTransparency)
{
    std::mt19937 random(1);
    struct Colours {
        uint32_t fg, bg;
    };
    // The foreground's top byte reaches a 32-bit screen as it stands.
    const Colours colours[] = {
        {0x7F123456u, 0x00ABCDEFu},  // opaque
        {0x00F0E0D0u, GUI_NO_COLOR}, // set bits only
        {GUI_NO_COLOR, 0x00102030u}, // nothing at all
        {0x00FFFFFFu, 0x00000000u},  // white on black
    };
    for (const Colours &c : colours) {
        for (unsigned int bits : kScreenDepths) {
            for (unsigned int width : {1u, 7u, 8u, 9u, 64u, 200u, 257u}) {
                ImagePtr image = RandomImage(width, 5, 1, random);
                SetImageColor(c.fg, c.bg, image.get());
                SetImagePlace(3, 2, image.get());
                MemoryScreen screen(270, 8, bits);
                ExpectLikeReference(*image, screen, random,
                                    "1-bit " + std::to_string(width) + " wide, colours " +
                                        std::to_string(c.fg) + "/" + std::to_string(c.bg) + " on " +
                                        std::to_string(bits));
            }
        }
    }
}

// Every depth pair of the table, with images of every width the blitters'
// loops treat differently, placed anywhere: inside the screen, across its
// right edge, its bottom edge or both, with a display size smaller than
// the data or larger than it.
TEST_F(BlitTest, EveryEdgeCaseOfEveryDepthPair)
{
    constexpr unsigned int kWidth = 131, kHeight = 37;
    std::mt19937 random(2024);
    PalettePtr palette = RandomPalette(256, random);
    for (unsigned int bits : kScreenDepths) {
        MemoryScreen screen(kWidth, kHeight, bits);
        for (unsigned int depth : {1u, 8u, 24u}) {
            for (int i = 0; i < 200; i++) {
                const unsigned int width = 1 + random() % (kWidth + 20);
                const unsigned int height = 1 + random() % 12;
                ImagePtr image = RandomImage(width, height, depth, random);
                SetImagePalette(palette.get(), image.get());
                SetImageColor(0x00C0FFEEu, i % 2 ? 0x00BADA55u : GUI_NO_COLOR, image.get());
                // Half the places reach past the right or bottom edge.
                SetImagePlace(random() % kWidth, random() % kHeight, image.get());
                image->uiDispWidth = 1 + random() % (width + 8);
                image->uiDispHeight = 1 + random() % (height + 4);
                const std::string what = std::to_string(depth) + " -> " + std::to_string(bits) +
                                         ", case " + std::to_string(i);
                ExpectLikeReference(*image, screen, random, what);
                if (HasFailure())
                    return;
            }
        }
    }
}

// Pictures as the supplied ones are: rows that repeat the row above (a
// 24-bit row is then copied from the screen row above, not converted),
// rows that differ from it in their first or last byte only, and runs of
// bytes without a set bit (passed over on a transparent background). Wide
// enough for whole blocks of the row loops, on screens whose rows lie at a
// word or half a word from each other.
TEST_F(BlitTest, RepeatedRowsAndEmptyBytes)
{
    std::mt19937 random(7);
    PalettePtr palette = RandomPalette(256, random);
    for (unsigned int bits : {16u, 24u, 32u}) {
        for (unsigned int screenWidth : {130u, 131u}) {
            MemoryScreen screen(screenWidth, 24, bits);
            for (unsigned int depth : {1u, 8u, 24u}) {
                for (unsigned int width : {3u, 5u, 6u, 21u, 64u, 107u, 128u}) {
                    ImagePtr image = RandomImage(width, 20, depth, random);
                    const size_t row = ImageRowBytes(image.get());
                    uint8_t *data = image->pImgData;
                    for (unsigned int y = 1; y < 20; y++) {
                        uint8_t *p = data + y * row;
                        if (y % 5 == 0) // empty bytes
                            memset(p, 0, row / 2);
                        else if (y % 5 != 4) // the row above again
                            memcpy(p, p - row, row);
                        if (y % 5 == 2)
                            p[row - 1] ^= 0x80;
                        if (y % 5 == 3)
                            p[0] ^= 0x01;
                    }
                    SetImagePalette(palette.get(), image.get());
                    SetImageColor(0x00C0FFEEu, width % 2 ? 0x00BADA55u : GUI_NO_COLOR, image.get());
                    SetImagePlace(random() % 4, random() % 4, image.get());
                    ExpectLikeReference(*image, screen, random,
                                        std::to_string(depth) + " -> " + std::to_string(bits) +
                                            ", " + std::to_string(width) + " wide on " +
                                            std::to_string(screenWidth));
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

TEST_F(BlitTest, ImagesAtTheLastColumnAndRowDrawOnePixelThere)
{
    std::mt19937 random(3);
    PalettePtr palette = RandomPalette(256, random);
    for (unsigned int bits : {16u, 24u, 32u}) {
        MemoryScreen screen(40, 10, bits);
        for (unsigned int depth : {1u, 8u, 24u}) {
            ImagePtr image = RandomImage(50, 20, depth, random);
            SetImagePalette(palette.get(), image.get());
            SetImageColor(0x00FF0000u, 0x0000FF00u, image.get());
            SetImagePlace(39, 9, image.get());
            ExpectLikeReference(*image, screen, random, "corner, depth " + std::to_string(depth));
            EXPECT_EQ(image->uiDispWidth, 1u);
            EXPECT_EQ(image->uiDispHeight, 1u);
        }
    }
}

} // namespace
