/*
 * Writes small BMP files, loads them or shows them through the bitmap functions, and checks the
 * pixels, result codes and bitmap fields that come out. A picture goes from EncodeBmp to a file,
 * then through CreateBitmap to DisplayBitmap, and the test reads the screen back with Raw, Rgb,
 * Snapshot or Touched. Some tests skip the file and build a GUIIMAGE in memory for DisplayImage.
 * UseScreen and the fill pattern have to come before the display, since the checks compare against
 * both. Later tests cover damaged and short files, colour tables, and what a bitmap holds between
 * loading and unloading.
 */
#include "tests/gui/draw/bmp_samples.h"
#include "tests/gui/draw/screen_fixture.h"

#include "gui/bitmap.h"
#include "gui/colour.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace
{

// Owns one bitmap, pBitmap_, which the destructor frees even when an ASSERT leaves a test early.
// Tests that make further bitmaps or images in locals destroy those themselves.
class BitmapTest : public ScreenTest
{
  protected:
    // Writes the picture as "/<name>" and returns a bitmap for it.
    GUIBITMAP *Bitmap(const std::string &name, const BmpPicture &picture, unsigned int x = 0,
                      unsigned int y = 0)
    {
        // CreateBitmap does not need the file to exist; a missing one shows only at the load, as
        // -3, so the file has to be written before that.
        WriteFile("/" + name, EncodeBmp(picture));
        return CreateBitmap(("/" + name).c_str(), x, y);
    }

    // What a screen of this depth stores for a colour (a 32-bit screen was
    // filled with 0xEE before, which pictures of depth 8 and 24 keep in the
    // fourth byte).
    uint32_t Stored(uint32_t rgb, unsigned int image_depth) const
    {
        // At 16 bits a colour loses its low bits: 0x102030 has 5-6-5 parts 2, 8 and 6, which pack
        // to 0x1106.
        switch (screen_->layout().bits_per_pixel) {
        case 16:
            return EncodeRgb565(ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb));
        case 24:
            return rgb;
        default:
            // One-bit pictures store the whole 32-bit value, so their zero top byte replaces the
            // 0xEE: 0x102030 stays 0x00102030, while the other depths give 0xEE102030.
            return image_depth == 1 ? rgb : 0xEE000000u | rgb;
        }
    }

    // Null until a test sets it; DestroyBitmap then just returns -2, so tests that never use it
    // need no special case.
    GUIBITMAP *pBitmap_ = nullptr;
    ~BitmapTest() override { DestroyBitmap(&pBitmap_); }
};

TEST_F(BitmapTest, FullWidth24BitBarCoversExactlyItsRowsInRgb565)
{
    // The picture is as wide as the screen, so a row one pixel too long would spill into the next
    // row and show in the comparison.
    pBitmap_ = Bitmap("bar.bmp", Pattern24(800, 30));
    memset(screen_->memory(), 0x5A, screen_->memory_bytes());
    ASSERT_EQ(DisplayBitmap(pBitmap_), 0);
    for (unsigned int y = 0; y < 30; y++) {
        for (unsigned int x = 0; x < 800; x++) {
            const uint32_t rgb = PatternColour(x, y);
            ASSERT_EQ(Raw(x, y), EncodeRgb565(ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb)))
                << x << "," << y;
        }
    }
    const std::vector<uint8_t> after = Snapshot();
    // The bar takes 800 * 30 * 2 = 48,000 bytes from the start of memory; this offset holds only
    // at two bytes a pixel with no gap between rows.
    EXPECT_TRUE(std::all_of(after.begin() + 800 * 30 * 2, after.end(),
                            [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(BitmapTest, SmallerViewKeepsTheBottomLeftOfThePicture)
{
    UseScreen(simscreen::PanelLayout(24));
    // With 50 rows and a view of 20, the view starts at picture row 50 - 20 = 30, so screen row 9
    // shows row 30 and screen row 28 shows row 49.
    pBitmap_ = Bitmap("pic.bmp", Pattern24(100, 50), 7, 9);
    ASSERT_EQ(SetBitmapView(60, 20, pBitmap_), 0);
    ASSERT_EQ(DisplayBitmap(pBitmap_), 0);
    PixelSet expected;
    for (unsigned int y = 0; y < 20; y++) {
        for (unsigned int x = 0; x < 60; x++) {
            ASSERT_EQ(Rgb(7 + x, 9 + y), PatternColour(x, 30 + y)) << x << "," << y;
            // A black pixel leaves a zeroed screen as it was, so it cannot appear among the
            // touched ones.
            if (PatternColour(x, 30 + y) != 0)
                expected.insert({7 + x, 9 + y});
        }
    }
    EXPECT_EQ(Touched(), expected);

    // A view larger than the picture shrinks to it.
    ASSERT_EQ(SetBitmapView(800, 420, pBitmap_), 0);
    // Dropping the old image is also what lets the next load succeed; with one still held it would
    // return -2.
    EXPECT_EQ(pBitmap_->pBitmapImg, nullptr) << "a new view decodes again";
    ASSERT_EQ(LoadBitmapImage(pBitmap_), 0);
    EXPECT_EQ(pBitmap_->uiViewWidth, 100u);
    EXPECT_EQ(pBitmap_->uiViewHeight, 50u);
}

// One pairing of bits per pixel, on the screen and in the file.
struct DepthCase {
    unsigned int screen_bits;
    unsigned int image_depth;
};

// Every blitter of the family against the colours the file holds.
TEST_F(BitmapTest, EveryImageDepthOnEveryScreenDepth)
{
    // Eight-bit screens are absent because nothing is drawn on them, which has a test of its own.
    const DepthCase cases[] = {{16, 1},  {16, 8}, {16, 24}, {24, 1}, {24, 8},
                               {24, 24}, {32, 1}, {32, 8},  {32, 24}};
    for (const DepthCase &c : cases) {
        UseScreen(simscreen::PanelLayout(c.screen_bits));
        memset(screen_->memory(), 0xEE, screen_->memory_bytes());
        // A width of 33 leaves every depth with row padding in the file: 5 bytes padded to 8, 33
        // to 36, and 99 to 100. A blitter or decoder that mixes up padded and plain row lengths
        // slants the picture.
        const BmpPicture picture = c.image_depth == 24  ? Pattern24(33, 17)
                                   : c.image_depth == 8 ? Pattern8(33, 17)
                                                        : Checker1(33, 17, 0x102030, 0xF0E0D0);
        GUIBITMAP *pBitmap = Bitmap("depth.bmp", picture, 5, 6);
        ASSERT_EQ(DisplayBitmap(pBitmap), 0) << c.screen_bits << "/" << c.image_depth;
        for (unsigned int y = 0; y < 17; y++) {
            for (unsigned int x = 0; x < 33; x++) {
                // The 8-bit pattern goes through its table: pixel (32, 16) has index 32 + 2 * 16 =
                // 64, whose colour is PatternColour(64, 191).
                const uint32_t rgb =
                    c.image_depth == 24 ? PatternColour(x, y)
                    : c.image_depth == 8
                        ? PatternColour((x + 2 * y) & 0xFF, 255 - ((x + 2 * y) & 0xFF))
                    : CheckerBitSet(x, y) ? 0xF0E0D0
                                          : 0x102030;
                ASSERT_EQ(Raw(5 + x, 6 + y), Stored(rgb, c.image_depth))
                    << c.screen_bits << "/" << c.image_depth << " at " << x << "," << y;
            }
        }
        const uint32_t untouched = c.screen_bits == 16   ? 0xEEEEu
                                   : c.screen_bits == 24 ? 0xEEEEEEu
                                                         : 0xEEEEEEEEu;
        // The picture covers columns 5 to 37 and rows 6 to 22, so column 38 and row 23 are the
        // first ones outside it.
        EXPECT_EQ(Raw(5 + 33, 6), untouched) << "right of the picture";
        EXPECT_EQ(Raw(5, 6 + 17), untouched) << "below the picture";
        DestroyBitmap(&pBitmap);
    }
}

TEST_F(BitmapTest, NothingIsDrawnOnAnEightBitScreen)
{
    UseScreen(simscreen::PanelLayout(8));
    pBitmap_ = Bitmap("pic.bmp", Pattern24(20, 20));
    // The display still reports success, so callers cannot tell from the result that nothing was
    // drawn.
    EXPECT_EQ(DisplayBitmap(pBitmap_), 0);
    EXPECT_TRUE(Touched().empty());
}

TEST_F(BitmapTest, OneBitImagesHonourTheNoColourValue)
{
    UseScreen(simscreen::PanelLayout(24));
    GUIIMAGE *pImg = CreateImage(8, 2, 1);
    // Eight pixels fill one byte a row, the highest bit leftmost: 0xF0 inks columns 100 to 103 and
    // leaves 104 to 107 clear.
    pImg->pImgData[0] = 0xF0; // left half set
    pImg->pImgData[1] = 0x0F;
    SetImagePlace(100, 100, pImg);
    memset(screen_->memory(), 0x11, screen_->memory_bytes());

    SetImageColor(0x00FF00, GUI_NO_COLOR, pImg);
    ASSERT_EQ(DisplayImage(pImg), 0);
    EXPECT_EQ(Rgb(100, 100), 0x00FF00u);
    EXPECT_EQ(Rgb(104, 100), 0x111111u) << "clear bits leave the screen untouched";
    EXPECT_EQ(Rgb(100, 101), 0x111111u);
    EXPECT_EQ(Rgb(107, 101), 0x00FF00u);

    SetImageColor(GUI_NO_COLOR, 0x0000FF, pImg);
    // Wipes the green pixels of the first display, so that whatever differs from 0x11 afterwards
    // comes from the second.
    memset(screen_->memory(), 0x11, screen_->memory_bytes());
    ASSERT_EQ(DisplayImage(pImg), 0);
    EXPECT_EQ(Rgb(104, 100), 0x111111u) << "no ink draws nothing, background included";
    DestroyImage(&pImg);
}

TEST_F(BitmapTest, ImagesAreCutAtTheRightAndBottomEdges)
{
    UseScreen(simscreen::PanelLayout(24));
    GUIIMAGE *pImg = CreateImage(60, 30, 24);
    memset(pImg->pImgData, 0xFF, 60 * 30 * 3);
    SetImagePlace(790, 470, pImg);
    ASSERT_EQ(DisplayImage(pImg), 0);
    // DisplayImage writes the cut size back into the image: 800 - 790 = 10 columns and 480 - 470 =
    // 10 rows, hence 100 touched pixels.
    EXPECT_EQ(pImg->uiDispWidth, 10u);
    EXPECT_EQ(pImg->uiDispHeight, 10u);
    EXPECT_EQ(Touched().size(), 100u);
    EXPECT_EQ(Rgb(799, 479), 0xFFFFFFu);

    // 800 and 480 are one past the last column and row; with no pixel left to show, the result is
    // an error and not an empty success.
    SetImagePlace(800, 0, pImg);
    EXPECT_EQ(DisplayImage(pImg), -3);
    SetImagePlace(0, 480, pImg);
    EXPECT_EQ(DisplayImage(pImg), -3);

    // A display size beyond the data is cut to the data.
    SetImagePlace(0, 0, pImg);
    // Set by hand because the earlier display left the size cut to 10 x 10.
    pImg->uiDispWidth = 500;
    pImg->uiDispHeight = 5;
    ASSERT_EQ(DisplayImage(pImg), 0);
    EXPECT_EQ(pImg->uiDispWidth, 60u);
    DestroyImage(&pImg);
}

TEST_F(BitmapTest, ImageArgumentsAreChecked)
{
    EXPECT_EQ(CreateImage(0, 5, 24), nullptr);
    EXPECT_EQ(CreateImage(5, 0, 24), nullptr);
    EXPECT_EQ(CreateImage(5, 5, 4), nullptr);
    // Multiplied in 32 bits these sides wrap round to 1, so a size computed that way would look
    // tiny instead of impossible.
    EXPECT_EQ(CreateImage(0xFFFFFFFFu, 0xFFFFFFFFu, 24), nullptr);
    GUIIMAGE *pImg = CreateImage(5, 5, 8);
    ASSERT_NE(pImg, nullptr);
    EXPECT_EQ(pImg->uiFgColor, GUI_NO_COLOR);
    EXPECT_EQ(DisplayImage(pImg), -4) << "an 8-bit image without a colour table";
    EXPECT_EQ(SetImagePalette(nullptr, pImg), -1);
    EXPECT_EQ(DisplayImage(nullptr), -1);
    EXPECT_EQ(DestroyImage(&pImg), 0);
    // The first call cleared the caller's pointer, so a second one is refused and does not free
    // the image twice.
    EXPECT_EQ(DestroyImage(&pImg), -2);
}

// A whole file image, the load result it must give, and a name for the failure message.
struct DamageCase {
    const char *name;
    std::vector<uint8_t> bytes;
    int code;
};

// Overwrites one little-endian header field of a good file. The type and bit count are two bytes
// wide and pass 2 as the size; four bytes would run into the field behind them.
std::vector<uint8_t> Damaged(const BmpPicture &picture, BmpField field, uint32_t value,
                             int size = 4)
{
    std::vector<uint8_t> bytes = EncodeBmp(picture);
    PatchLe(bytes, field, value, size);
    return bytes;
}

std::vector<uint8_t> Truncated(const BmpPicture &picture, size_t size)
{
    std::vector<uint8_t> bytes = EncodeBmp(picture);
    bytes.resize(size);
    return bytes;
}

// Pixel data said to start right after the headers, and the file ending
// inside the 256-entry table.
std::vector<uint8_t> CutColourTable()
{
    // The offset is patched so that the table is what fails: the usual 54 + 1024 = 1078 would lie
    // past the 600 bytes and give -5 first. The 546 bytes after the headers hold only 136 whole
    // entries.
    std::vector<uint8_t> bytes = Damaged(Pattern8(4, 4), BMP_DATA_OFFSET, 60);
    bytes.resize(600);
    return bytes;
}

TEST_F(BitmapTest, DamagedFilesAreRefusedWithTheirCodeAndDrawNothing)
{
    const BmpPicture pic = Pattern24(20, 10);
    // The codes separate the stages: -4 for headers cut short, -5 for a format or size that is
    // refused, -6 for an empty picture, -7 for an incomplete colour table.
    const DamageCase cases[] = {
        {"truncated headers", Truncated(pic, 40), -4},
        {"empty file", {}, -4},
        {"not BM", Damaged(pic, BMP_TYPE, 0x4142, 2), -5},
        {"core header size", Damaged(pic, BMP_INFO_SIZE, 12), -5},
        {"4 bits", Damaged(pic, BMP_BIT_COUNT, 4, 2), -5},
        {"16 bits", Damaged(pic, BMP_BIT_COUNT, 16, 2), -5},
        {"32 bits", Damaged(pic, BMP_BIT_COUNT, 32, 2), -5},
        {"RLE8", Damaged(Pattern8(20, 10), BMP_COMPRESSION, 1), -5},
        {"top-down", Damaged(pic, BMP_HEIGHT, static_cast<uint32_t>(-10)), -5},
        {"negative width", Damaged(pic, BMP_WIDTH, static_cast<uint32_t>(-20)), -5},
        {"huge width", Damaged(pic, BMP_WIDTH, 0x7FFFFFFF), -5},
        {"huge height", Damaged(pic, BMP_HEIGHT, 100000), -5},
        {"data beyond the file", Damaged(pic, BMP_DATA_OFFSET, 1000000), -5},
        {"zero width", Damaged(pic, BMP_WIDTH, 0), -6},
        {"zero height", Damaged(pic, BMP_HEIGHT, 0), -6},
        {"cut colour table", CutColourTable(), -7},
    };
    for (const DamageCase &c : cases) {
        WriteFile("/damaged.bmp", c.bytes);
        GUIBITMAP *pBitmap = CreateBitmap("/damaged.bmp", 0, 0);
        EXPECT_EQ(LoadBitmapImage(pBitmap), c.code) << c.name;
        // A failed load must leave neither an image nor an open descriptor behind, whichever stage
        // it failed at.
        EXPECT_EQ(pBitmap->pBitmapImg, nullptr) << c.name;
        EXPECT_EQ(pBitmap->iBitmapFd, -1) << c.name;
        // The display tries the load again and reports -2 for any load failure, hiding the finer
        // code.
        EXPECT_EQ(DisplayBitmap(pBitmap), -2) << c.name;
        EXPECT_TRUE(Touched().empty()) << c.name;
        DestroyBitmap(&pBitmap);
    }
    GUIBITMAP *pMissing = CreateBitmap("/app/fct/bitmap/none.bmp", 0, 0);
    EXPECT_EQ(LoadBitmapImage(pMissing), -3);
    DestroyBitmap(&pMissing);
}

// A file that ends inside its pixel rows still decodes: the rows it ends
// before keep what the row buffer last held, never stale memory.
TEST_F(BitmapTest, RowsPastTheEndOfTheFileRepeatTheRowBuffer)
{
    BmpPicture picture;
    // Four 8-bit pixels make a four-byte row without padding, so the six bytes cut below are
    // exactly row 0 and half of row 1.
    picture.width = 4;
    picture.height = 4;
    picture.depth = 8;
    picture.palette.resize(256);
    for (uint32_t i = 0; i < 256; i++)
        picture.palette[i] = i * 0x010101;
    // Top row first; the file stores the bottom row (40...) first.
    picture.pixels = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 40, 41, 42, 43};
    std::vector<uint8_t> bytes = EncodeBmp(picture);
    bytes.resize(bytes.size() - 4 - 2); // row 0 missing, row 1 cut after two pixels
    WriteFile("/short.bmp", bytes);
    pBitmap_ = CreateBitmap("/short.bmp", 0, 0);
    ASSERT_EQ(LoadBitmapImage(pBitmap_), 0);
    const unsigned char *data = pBitmap_->pBitmapImg->pImgData;
    const std::vector<uint8_t> rows(data, data + 16);
    // Rows are read bottom up through one buffer. Row 2 leaves 30, 31, 32, 33 in it; row 1
    // supplies only 20, 21 and so becomes 20, 21, 32, 33; row 0 supplies nothing and repeats that.
    EXPECT_EQ(rows, (std::vector<uint8_t>{20, 21, 32, 33, 20, 21, 32, 33, 30, 31, 32, 33, 40, 41,
                                          42, 43}));
}

TEST_F(BitmapTest, ColourTableIsReadWhateverTheColoursUsedField)
{
    pBitmap_ = Bitmap("table.bmp", Checker1(9, 9, 0x0A0B0C, 0xA0B0C0));
    GUIPALETTE *pPal = ReadBitmapPalette(pBitmap_);
    ASSERT_NE(pPal, nullptr);
    EXPECT_EQ(pPal->iPalLength, 2);
    // Red of entry 1 and blue of entry 0 together catch swapped entries as well as swapped
    // channels, as the file stores blue first.
    EXPECT_EQ(pPal->pRedValue[1], 0xA0);
    EXPECT_EQ(pPal->pBlueValue[0], 0x0C);
    EXPECT_EQ(pBitmap_->iBitmapFd, -1) << "closed again when opened here";
    DestroyPalette(&pPal);

    pBitmap_->iBitmapFd = plat_open(pBitmap_->strBitmapFile, O_RDONLY);
    pPal = ReadBitmapPalette(pBitmap_);
    EXPECT_NE(pPal, nullptr);
    EXPECT_GE(pBitmap_->iBitmapFd, 0) << "left open when open on entry";
    // The descriptor was opened by the test, so the test closes it, and -1 marks the bitmap closed
    // again before it is destroyed.
    plat_close(pBitmap_->iBitmapFd);
    pBitmap_->iBitmapFd = -1;
    DestroyPalette(&pPal);

    GUIBITMAP *pTrue = Bitmap("true.bmp", Pattern24(3, 3));
    // A 24-bit file has no colour table, so null here is the normal answer.
    EXPECT_EQ(ReadBitmapPalette(pTrue), nullptr);
    DestroyBitmap(&pTrue);
}

TEST_F(BitmapTest, LoadingUnloadingAndPlacingFollowTheBitmapsState)
{
    pBitmap_ = Bitmap("pic.bmp", Pattern24(10, 10), 3, 4);
    EXPECT_EQ(LoadBitmapImage(nullptr), -1);
    // Loading and unloading must alternate: unloading with nothing loaded and loading twice both
    // give -2.
    EXPECT_EQ(UnloadBitmapImage(pBitmap_), -2);
    ASSERT_EQ(LoadBitmapImage(pBitmap_), 0);
    EXPECT_EQ(LoadBitmapImage(pBitmap_), -2) << "already loaded";
    EXPECT_EQ(pBitmap_->pBitmapImg->uiPlaceX, 3u);
    ASSERT_EQ(SetBitmapPlace(30, 40, pBitmap_), 0);
    EXPECT_EQ(pBitmap_->pBitmapImg->uiPlaceY, 40u) << "a loaded image moves along";
    EXPECT_EQ(UnloadBitmapImage(pBitmap_), 0);
    EXPECT_EQ(pBitmap_->pBitmapImg, nullptr);
    EXPECT_EQ(CreateBitmap(nullptr, 0, 0), nullptr);
    EXPECT_EQ(DisplayBitmap(nullptr), -1);
    GUIBITMAP *pNone = nullptr;
    EXPECT_EQ(DestroyBitmap(&pNone), -2);
}

} // namespace
