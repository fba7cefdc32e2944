// BMP files from memory through the decoder and every blitter: the first five
// bytes choose the screen depth, the view and the place; the rest is the
// file.
#include "tests/fuzz/fuzz_screen.h"

#include "gui/bitmap.h"
#include "gui/palette.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SilenceStandardOutput();
    return 0;
}

namespace
{

// 1 to 1 + 255^2 / scale: mostly small views, which decode fast, and now
// and then a larger one that crosses the screen's edges from where it is
// placed. (A view of 0, the whole picture, takes the same branch as a
// view larger than the picture.)
unsigned int ViewSide(uint8_t byte, unsigned int scale)
{
    return 1 + byte * byte / scale;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    static const unsigned int kDepths[] = {16, 24, 32, 8};
    FuzzScreen(kDepths[data[0] % 4]);
    const char *path = FuzzFile(data + 5, size - 5, ".bmp");
    GUIBITMAP *pBitmap = CreateBitmap(path, data[3] * 4u, data[4] * 2u);
    SetBitmapView(ViewSide(data[1], 256), ViewSide(data[2], 512), pBitmap);
    DisplayBitmap(pBitmap);
    GUIPALETTE *pPal = ReadBitmapPalette(pBitmap);
    DestroyPalette(&pPal);
    DestroyBitmap(&pBitmap);
    return 0;
}
