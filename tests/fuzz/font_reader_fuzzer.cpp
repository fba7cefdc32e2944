// Font files from memory through the reader, glyph trimming and text layout:
// the first two bytes are the cell size asked for, the next eight four
// code units to render and display; the rest is the file.
#include "tests/fuzz/fuzz_screen.h"

#include "gui/font.h"
#include "gui/palette.h"
#include "gui/text.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SilenceStandardOutput();
    FuzzScreen(16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 10)
        return 0;
    const char *path = FuzzFile(data + 10, size - 10, ".fnt");
    GUIFONT *pFont = CreateFont(path, data[0] % 33, data[1] % 33, 0xFFFFFF,
                                data[0] & 0x80 ? 0x000000u : 0xFFFFFFFFu);
    if (pFont == nullptr)
        return 0;
    unsigned short codes[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 4; i++)
        codes[i] = static_cast<unsigned short>(data[2 + 2 * i] | data[3 + 2 * i] << 8);
    GUIFONT_MATRIX *pGlyph = ExtractFontMatrix(codes[0], pFont);
    DestroyFontMatrix(pGlyph);
    SetCurrFont(pFont);
    // Zero code units end the string early, as in any GUICHAR string.
    GUITEXT *pText = CreateText(codes, data[2] * 3u, data[3] * 2u);
    SetTextView(data[4], data[5], pText);
    DisplayText(pText);
    DestroyText(&pText);
    DestroyFont(&pFont);
    return 0;
}
