/*
 * Turns a BMP file into an image the GUI can draw, keeping the file name, view, place and decoded
 * image in one bitmap object. Creating the object opens no file; loading opens it, checks the
 * headers, clamps the view, attaches the colours, reads the rows and closes it again. The
 * descriptor in the object is shared state: it is negative while no call is working on the file,
 * and the palette reader relies on that to decide whether to open the file itself. The object owns
 * its image, which is released before the object is.
 */
#include "gui/bitmap.h"

#include "gui/bitmap_cache.h"
#include "gui/bmp_header.h"
#include "gui/colour.h"
#include "gui/palette.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace
{

constexpr off_t kColourTableOffset = BMP_HEADERS_SIZE;

// The reset to -1 matters as much as the close: ReadBitmapPalette would take a stale descriptor
// for an open file and read from it.
void CloseBitmapFile(GUIBITMAP *pBitmap)
{
    plat_close(pBitmap->iBitmapFd);
    pBitmap->iBitmapFd = -1;
}

struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};

// The image being decoded, released with its palette unless the decoder
// hands it over.
struct ImageUnderConstruction {
    GUIIMAGE *pImg = nullptr;
    ~ImageUnderConstruction()
    {
        // The palette is reached through the image, so it has to go first.
        if (pImg != nullptr) {
            DestroyPalette(&pImg->pRefPal);
            DestroyImage(&pImg);
        }
    }
    GUIIMAGE *Release()
    {
        GUIIMAGE *p = pImg;
        pImg = nullptr;
        return p;
    }
};

COLOR PaletteEntry(const GUIPALETTE *pPal, int i)
{
    return MakeColor(pPal->pRedValue[i], pPal->pGreenValue[i], pPal->pBlueValue[i]);
}

// A 1-bit picture is drawn opaque in its own two colours; an 8-bit one
// keeps its table.
int AttachColourTable(GUIBITMAP *pBitmap, GUIIMAGE *pImg)
{
    // The file is already open here, so the call leaves it open but moves its position; ReadRows
    // seeks to the pixel data for itself.
    GUIPALETTE *pPal = ReadBitmapPalette(pBitmap);
    if (pPal == nullptr)
        return -7;
    // Entry 1 colours the set bits and entry 0 the clear ones. Both colours are taken out of the
    // palette, which can then be freed; at depth 8 the image takes the palette over instead.
    if (pImg->uiImgDepth == 1) {
        SetImageColor(PaletteEntry(pPal, 1), PaletteEntry(pPal, 0), pImg);
        DestroyPalette(&pPal);
    } else {
        pImg->pRefPal = pPal;
    }
    return 0;
}

// Stored rows run bottom-up: stored row i is image row height - 1 - i.
int ReadRows(const BMPHEADERS &headers, GUIBITMAP *pBitmap, GUIIMAGE *pImg)
{
    // The two sizes differ when rows are padded or the view is narrower than the picture. Decode
    // has clamped the view to the file's width, which the copy of uiKeptBytes out of a buffer of
    // uiStoredBytes relies on.
    const uint32_t uiStoredBytes = BmpStoredRowBytes(headers);
    const unsigned int uiKeptBytes = ImageRowBytes(pImg);
    // Zeroed: a row the file ends before shows what the buffer last held,
    // never uninitialised memory.
    std::unique_ptr<unsigned char, FreeDeleter> pRow(
        static_cast<unsigned char *>(calloc(1, uiStoredBytes)));
    if (pRow == nullptr)
        return -8;
    plat_lseek(pBitmap->iBitmapFd, headers.uiDataOffset, SEEK_SET);
    // Where a stored row is exactly an image row (the whole width, no
    // padding) it is read straight into place, saving a copy of every
    // byte; the row before stands for the buffer's last contents.
    const bool bInPlace = uiStoredBytes == uiKeptBytes;
    const unsigned char *pLast = pRow.get();
    // Only as many rows as the view is high are read, from the start of the pixel data. A view 10
    // high on a picture 100 high puts stored rows 0 to 9 into image rows 9 to 0, which is the
    // bottom of the picture.
    for (unsigned int i = 0; i < pImg->uiImgHeight; i++) {
        unsigned char *pImgRow =
            pImg->pImgData + static_cast<size_t>(pImg->uiImgHeight - 1 - i) * uiKeptBytes;
        unsigned char *pInto = bInPlace ? pImgRow : pRow.get();
        // A short read is not an error: the row keeps what the buffer held.
        const ssize_t got = plat_read(pBitmap->iBitmapFd, pInto, uiStoredBytes);
        // A failed read returns a negative value and counts as no bytes, so the row repeats the
        // one before.
        const size_t uiGot = got > 0 ? static_cast<size_t>(got) : 0;
        if (bInPlace) {
            // If 5 of 12 bytes arrive, bytes 5 to 11 come from the row read before, or from the
            // zeroed buffer for the first row. This gives the same picture as the buffered path.
            if (uiGot < uiStoredBytes)
                memcpy(pImgRow + uiGot, pLast + uiGot, uiStoredBytes - uiGot);
            pLast = pImgRow;
        } else {
            memcpy(pImgRow, pRow.get(), uiKeptBytes);
        }
    }
    return 0;
}

int Decode(GUIBITMAP *pBitmap)
{
    BMPHEADERS headers;
    if (!ReadBmpHeaders(pBitmap->iBitmapFd, headers))
        return -4;
    // Seeking to the end yields the file size and leaves the position there, so each later reader
    // must seek first.
    const long long llFileSize = plat_lseek(pBitmap->iBitmapFd, 0, SEEK_END);
    if (!IsAcceptedBmp(headers, llFileSize))
        return -5;
    const auto uiWidth = static_cast<unsigned int>(headers.iWidth);
    const auto uiHeight = static_cast<unsigned int>(headers.iHeight);
    // Zero asks for the full size, and a larger view is cut down: 500 on a picture 320 wide
    // becomes 320. The result is written back to the bitmap and outlives the image.
    if (pBitmap->uiViewWidth == 0 || pBitmap->uiViewWidth > uiWidth)
        pBitmap->uiViewWidth = uiWidth;
    if (pBitmap->uiViewHeight == 0 || pBitmap->uiViewHeight > uiHeight)
        pBitmap->uiViewHeight = uiHeight;

    // From here on, each early return frees the partly built image. The bitmap receives it only
    // after the last step, so a failed load leaves pBitmapImg null and can be tried again.
    ImageUnderConstruction image;
    image.pImg = CreateImage(pBitmap->uiViewWidth, pBitmap->uiViewHeight, headers.usBitCount);
    if (image.pImg == nullptr)
        return -6;
    if (headers.usBitCount != 24) {
        const int iResult = AttachColourTable(pBitmap, image.pImg);
        if (iResult != 0)
            return iResult;
    }
    SetImagePlace(pBitmap->uiPlaceX, pBitmap->uiPlaceY, image.pImg);
    const int iResult = ReadRows(headers, pBitmap, image.pImg);
    if (iResult != 0)
        return iResult;
    pBitmap->pBitmapImg = image.Release();
    return 0;
}

} // namespace

// The path is copied, so the caller may release its own string. A missing or unusable file shows
// up only on loading.
GUIBITMAP *CreateBitmap(const char *strBitmapFile, unsigned int uiPlaceX, unsigned int uiPlaceY)
{
    if (strBitmapFile == nullptr)
        return nullptr;
    auto *pBitmap = static_cast<GUIBITMAP *>(malloc(sizeof(GUIBITMAP)));
    if (pBitmap == nullptr)
        return nullptr;
    pBitmap->strBitmapFile = strdup(strBitmapFile);
    if (pBitmap->strBitmapFile == nullptr) {
        free(pBitmap);
        return nullptr;
    }
    pBitmap->iBitmapFd = -1;
    pBitmap->uiViewWidth = 0;
    pBitmap->uiViewHeight = 0;
    pBitmap->uiPlaceX = uiPlaceX;
    pBitmap->uiPlaceY = uiPlaceY;
    pBitmap->pBitmapImg = nullptr;
    return pBitmap;
}

int DestroyBitmap(GUIBITMAP **ppBitmapObj)
{
    if (ppBitmapObj == nullptr)
        return -1;
    GUIBITMAP *pBitmap = *ppBitmapObj;
    if (pBitmap == nullptr)
        return -2;
    // If the image cannot be released, the object and the caller's pointer stay as they were.
    if (pBitmap->pBitmapImg != nullptr && UnloadBitmapImage(pBitmap) != 0)
        return -3;
    free(pBitmap->strBitmapFile);
    free(pBitmap);
    *ppBitmapObj = nullptr;
    return 0;
}

int LoadBitmapImage(GUIBITMAP *pBitmapObj)
{
    if (pBitmapObj == nullptr)
        return -1;
    // A loaded image has to be unloaded first, otherwise its pointer would be overwritten and the
    // memory lost.
    if (pBitmapObj->strBitmapFile == nullptr || pBitmapObj->pBitmapImg != nullptr)
        return -2;
    pBitmapObj->iBitmapFd = plat_open(pBitmapObj->strBitmapFile, O_RDONLY);
    if (pBitmapObj->iBitmapFd < 0) {
        printf("LoadBitmapImage: cannot open %s\n", pBitmapObj->strBitmapFile);
        return -3;
    }
    const int iResult = Decode(pBitmapObj);
    // Closing comes before the result is looked at, so a refused file does not leak its
    // descriptor.
    CloseBitmapFile(pBitmapObj);
    if (iResult != 0)
        printf("LoadBitmapImage: %s refused (%d)\n", pBitmapObj->strBitmapFile, iResult);
    return iResult;
}

// Works both during a load and on its own, closing the file only if it opened it. The caller owns
// the returned palette; a 24-bit picture gives null.
GUIPALETTE *ReadBitmapPalette(GUIBITMAP *pBitmapObj)
{
    if (pBitmapObj == nullptr || pBitmapObj->strBitmapFile == nullptr)
        return nullptr;
    const bool bOpenedHere = pBitmapObj->iBitmapFd < 0;
    if (bOpenedHere) {
        pBitmapObj->iBitmapFd = plat_open(pBitmapObj->strBitmapFile, O_RDONLY);
        if (pBitmapObj->iBitmapFd < 0)
            return nullptr;
    }
    GUIPALETTE *pPal = nullptr;
    BMPHEADERS headers;
    const int iEntries = !ReadBmpHeaders(pBitmapObj->iBitmapFd, headers) ? 0
                         : headers.usBitCount == 1                       ? 2
                         : headers.usBitCount == 8                       ? 256
                                                                         : 0;
    unsigned char table[256 * 4];
    const auto size = static_cast<ssize_t>(iEntries * 4);
    // Unlike pixel rows, the table must be complete: 8 bytes for 2 entries, 1024 for 256.
    if (iEntries != 0 &&
        plat_lseek(pBitmapObj->iBitmapFd, kColourTableOffset, SEEK_SET) == kColourTableOffset &&
        plat_read(pBitmapObj->iBitmapFd, table, static_cast<size_t>(size)) == size)
        pPal = CreatePalette(iEntries);
    for (int i = 0; pPal != nullptr && i < iEntries; i++) {
        // Entries are four bytes in the order blue, green, red, unused; entry 3 takes bytes 12, 13
        // and 14.
        pPal->pBlueValue[i] = table[4 * i];
        pPal->pGreenValue[i] = table[4 * i + 1];
        pPal->pRedValue[i] = table[4 * i + 2];
    }
    if (bOpenedHere)
        CloseBitmapFile(pBitmapObj);
    return pPal;
}

int UnloadBitmapImage(GUIBITMAP *pBitmapObj)
{
    if (pBitmapObj == nullptr)
        return -1;
    if (pBitmapObj->pBitmapImg == nullptr)
        return -2;
    DestroyPalette(&pBitmapObj->pBitmapImg->pRefPal);
    return DestroyImage(&pBitmapObj->pBitmapImg);
}

// The view takes effect during decoding, so a loaded image is dropped and the next load applies
// the new size.
int SetBitmapView(unsigned int uiViewWidth, unsigned int uiViewHeight, GUIBITMAP *pBitmapObj)
{
    if (pBitmapObj == nullptr)
        return -1;
    if (pBitmapObj->pBitmapImg != nullptr && UnloadBitmapImage(pBitmapObj) != 0)
        return -2;
    pBitmapObj->uiViewWidth = uiViewWidth;
    pBitmapObj->uiViewHeight = uiViewHeight;
    return 0;
}

int SetBitmapPlace(unsigned int uiPlaceX, unsigned int uiPlaceY, GUIBITMAP *pBitmapObj)
{
    if (pBitmapObj == nullptr)
        return -1;
    pBitmapObj->uiPlaceX = uiPlaceX;
    pBitmapObj->uiPlaceY = uiPlaceY;
    // Moving needs no new decoding, but a loaded image carries its own copy of the place and must
    // be told too.
    if (pBitmapObj->pBitmapImg != nullptr &&
        SetImagePlace(uiPlaceX, uiPlaceY, pBitmapObj->pBitmapImg) != 0)
        return -2;
    return 0;
}

int DisplayBitmap(GUIBITMAP *pBitmapObj)
{
    if (pBitmapObj == nullptr)
        return -1;
    // A picture is decoded once for all the bitmaps that show it; an image
    // loaded into this bitmap, or a picture the cache does not keep, is
    // drawn from the bitmap's own image.
    if (pBitmapObj->pBitmapImg == nullptr) {
        const int iCached = DrawCachedBitmap(pBitmapObj);
        if (iCached != GUI_BITMAP_NOT_CACHED)
            return iCached;
    }
    // An image loaded here stays with the bitmap, so later calls skip both the cache and the
    // decoding until it is unloaded.
    if (pBitmapObj->pBitmapImg == nullptr && LoadBitmapImage(pBitmapObj) != 0)
        return -2;
    return DisplayImage(pBitmapObj->pBitmapImg) != 0 ? -3 : 0;
}
