// BMP files written by an independent tool (ImageMagick, at build time)
// decode to the pixels the tool itself reports for them.
#include "tests/gui/draw/screen_fixture.h"

#include "gui/bitmap.h"

#include <fstream>
#include <iterator>

namespace
{

// A file that cannot be opened gives an empty vector instead of an error, because the iterator of
// a failed stream is already at its end. Callers therefore check the size.
std::vector<uint8_t> ReadHostFile(const std::string &name)
{
    std::ifstream in(std::string(FCT_IM_SAMPLES_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ImageMagickTest : public ScreenTest
{
  protected:
    ImageMagickTest() { UseScreen(simscreen::PanelLayout(24)); }

    // Copies the host file below the instrument root, since CreateBitmap takes an instrument path,
    // and returns the code of LoadBitmapImage. The bitmap exists even when loading is refused, so
    // the caller destroys it in both cases.
    int Load(const std::string &name, GUIBITMAP *&pBitmap)
    {
        const std::vector<uint8_t> bytes = ReadHostFile(name);
        EXPECT_FALSE(bytes.empty()) << name;
        WriteFile("/" + name, bytes);
        pBitmap = CreateBitmap(("/" + name).c_str(), 3, 4);
        return LoadBitmapImage(pBitmap);
    }
};

TEST_F(ImageMagickTest, EachAcceptedDepthShowsTheToolsPixels)
{
    for (const char *depth : {"24", "8", "1"}) {
        const std::string stem = std::string("im") + depth;
        GUIBITMAP *pBitmap = nullptr;
        ASSERT_EQ(Load(stem + ".bmp", pBitmap), 0) << stem;
        EXPECT_EQ(pBitmap->pBitmapImg->uiImgDepth, static_cast<unsigned int>(atoi(depth)));
        const unsigned int width = pBitmap->pBitmapImg->uiImgWidth;
        const unsigned int height = pBitmap->pBitmapImg->uiImgHeight;
        const std::vector<uint8_t> rgb = ReadHostFile(stem + ".rgb");
        // Guards the indexing below: the .rgb file must hold three bytes for each pixel, with no
        // padding between rows.
        ASSERT_EQ(rgb.size(), 3u * width * height) << stem;
        ASSERT_EQ(DisplayBitmap(pBitmap), 0) << stem;
        for (unsigned int y = 0; y < height; y++) {
            for (unsigned int x = 0; x < width; x++) {
                // Rows run from the top without gaps: in an image 10 wide, the pixel at x 2, y 1
                // starts at byte 3 * (10 + 2) = 36.
                const size_t i = 3 * (static_cast<size_t>(y) * width + x);
                const uint32_t expected = static_cast<uint32_t>(rgb[i]) << 16 |
                                          static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
                // The 3 and 4 are the position that Load gives the bitmap.
                ASSERT_EQ(Rgb(3 + x, 4 + y), expected) << stem << " at " << x << "," << y;
            }
        }
        DestroyBitmap(&pBitmap);
    }
}

TEST_F(ImageMagickTest, CompressedAndFourBitFilesAreRefused)
{
    for (const char *name : {"im_rle8.bmp", "im4.bmp"}) {
        GUIBITMAP *pBitmap = nullptr;
        EXPECT_EQ(Load(name, pBitmap), -5) << name;
        DestroyBitmap(&pBitmap);
    }
}

} // namespace
