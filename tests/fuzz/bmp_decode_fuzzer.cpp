// BMP files from disk through the decoder and every blitter: the first five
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    static const unsigned int kDepths[] = {16, 24, 32, 8};
    FuzzScreen(kDepths[data[0] % 4]);
    const char *path = FuzzFile(data + 5, size - 5, ".bmp");
    GUIBITMAP *pBitmap = CreateBitmap(path, data[3] * 4u, data[4] * 2u);
    SetBitmapView(data[1] * 4u, data[2] * 2u, pBitmap);
    DisplayBitmap(pBitmap);
    GUIPALETTE *pPal = ReadBitmapPalette(pBitmap);
    DestroyPalette(&pPal);
    DestroyBitmap(&pBitmap);
    return 0;
}
