#include "gui/bitmap_cache.h"

#include "gui/bitmap.h"
#include "gui/blit.h"
#include "gui/bmp_header.h"
#include "gui/drawing_lock.h"
#include "gui/framebuffer.h"
#include "gui/pixel_rows.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace
{

// What tells a file's versions apart: a file written anew has another
// size or modification time, one renamed over it another inode.
struct FileStamp {
    dev_t Device;
    ino_t Inode;
    off_t Size;
    time_t Seconds;
    long Nanoseconds;
    bool operator==(const FileStamp &o) const
    {
        return Device == o.Device && Inode == o.Inode && Size == o.Size && Seconds == o.Seconds &&
               Nanoseconds == o.Nanoseconds;
    }
};

bool StampFile(const char *strPath, FileStamp &Stamp)
{
    struct stat st;
    if (plat_stat(strPath, &st) != 0)
        return false;
    Stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    return true;
}

// One picture, whole, top row first, in the encoding of a screen of
// uiPixelBits.
struct CachedPicture {
    std::string Key;
    FileStamp Stamp;
    unsigned int uiWidth, uiHeight;
    // On a 32-bit screen pictures of depths 8 and 24 leave each pixel's
    // fourth byte as the screen holds it; depth 1 writes whole words.
    bool bKeepsFourthByte;
    size_t Bytes;
    std::unique_ptr<unsigned char[]> pPixels;
};

class BitmapCache
{
  public:
    int Draw(GUIBITMAP *pBitmap, GUIFBMAP *pFbmap);
    void Clear()
    {
        std::lock_guard<std::mutex> guard(Mutex_);
        Index_.clear();
        Pictures_.clear();
        Bytes_ = 0;
    }
    size_t Bytes()
    {
        std::lock_guard<std::mutex> guard(Mutex_);
        return Bytes_;
    }

  private:
    using Position = std::list<CachedPicture>::iterator;

    // The picture under the key for this version of its file, brought to
    // the front; or a new one decoded from the file. Result as Draw's.
    int Find(const std::string &Key, const char *strPath, const FileStamp &Stamp,
             unsigned int uiPixelBits, CachedPicture *&pFound);
    void Forget(Position Where)
    {
        Bytes_ -= Where->Bytes;
        Index_.erase(Where->Key);
        Pictures_.erase(Where);
    }

    std::mutex Mutex_;
    std::list<CachedPicture> Pictures_; // most recently shown first
    std::unordered_map<std::string, Position> Index_;
    size_t Bytes_ = 0;
};

BitmapCache &Cache()
{
    static BitmapCache cache;
    return cache;
}

// Whether the picture, by its headers, fits the bound once converted: one
// that does not is drawn the plain way, and is never decoded twice. A file
// whose headers cannot be read is for the decoder to refuse.
bool FitsTheBound(const char *strPath, unsigned int uiPixelBits)
{
    const int iFd = plat_open(strPath, O_RDONLY);
    if (iFd < 0)
        return true;
    BMPHEADERS headers;
    const bool bRead = ReadBmpHeaders(iFd, headers);
    plat_close(iFd);
    if (!bRead || headers.iWidth <= 0 || headers.iHeight <= 0)
        return true;
    return 1ULL * static_cast<uint32_t>(headers.iWidth) * static_cast<uint32_t>(headers.iHeight) *
               (uiPixelBits / 8) <=
           GUI_BITMAP_CACHE_BYTES;
}

// Decodes the whole file and converts it with the blitter of its depth
// onto a screen that is the picture's own memory.
int Convert(const char *strPath, unsigned int uiPixelBits, CachedPicture &Picture)
{
    if (!FitsTheBound(strPath, uiPixelBits))
        return GUI_BITMAP_NOT_CACHED;
    GUIBITMAP *pWhole = CreateBitmap(strPath, 0, 0);
    if (pWhole == nullptr)
        return GUI_BITMAP_NOT_CACHED;
    struct Release {
        GUIBITMAP *&p;
        ~Release() { DestroyBitmap(&p); }
    } release{pWhole};
    if (LoadBitmapImage(pWhole) != 0)
        return -2;
    GUIIMAGE *pImg = pWhole->pBitmapImg;
    const size_t Bytes =
        static_cast<size_t>(pImg->uiImgWidth) * pImg->uiImgHeight * uiPixelBits / 8;
    if (Bytes > GUI_BITMAP_CACHE_BYTES)
        return GUI_BITMAP_NOT_CACHED;
    Picture.pPixels.reset(new (std::nothrow) unsigned char[Bytes]);
    if (Picture.pPixels == nullptr)
        return GUI_BITMAP_NOT_CACHED;
    Picture.bKeepsFourthByte = uiPixelBits == 32 && pImg->uiImgDepth != 1;
    if (Picture.bKeepsFourthByte)
        memset(Picture.pPixels.get(), 0, Bytes);
    GUIFBMAP Own;
    memset(&Own, 0, sizeof(Own));
    Own.uiPixelBits = uiPixelBits;
    Own.uiHorRes = Own.uiHorDisp = pImg->uiImgWidth;
    Own.uiVerRes = Own.uiVerDisp = pImg->uiImgHeight;
    Own.pMapBuff = Picture.pPixels.get();
    GetBlitter(pImg->uiImgDepth, uiPixelBits)(pImg, &Own);
    Picture.uiWidth = pImg->uiImgWidth;
    Picture.uiHeight = pImg->uiImgHeight;
    Picture.Bytes = Bytes;
    return 0;
}

int BitmapCache::Find(const std::string &Key, const char *strPath, const FileStamp &Stamp,
                      unsigned int uiPixelBits, CachedPicture *&pFound)
{
    auto Known = Index_.find(Key);
    if (Known != Index_.end()) {
        if (Known->second->Stamp == Stamp) {
            Pictures_.splice(Pictures_.begin(), Pictures_, Known->second);
            pFound = &Pictures_.front();
            return 0;
        }
        Forget(Known->second);
    }
    CachedPicture Picture;
    const int iResult = Convert(strPath, uiPixelBits, Picture);
    if (iResult != 0)
        return iResult;
    while (Bytes_ + Picture.Bytes > GUI_BITMAP_CACHE_BYTES)
        Forget(std::prev(Pictures_.end()));
    Picture.Key = Key;
    Picture.Stamp = Stamp;
    Bytes_ += Picture.Bytes;
    Pictures_.push_front(std::move(Picture));
    Index_[Key] = Pictures_.begin();
    pFound = &Pictures_.front();
    return 0;
}

int BitmapCache::Draw(GUIBITMAP *pBitmap, GUIFBMAP *pFbmap)
{
    const unsigned int uiBits = pFbmap->uiPixelBits;
    FileStamp Stamp;
    if ((uiBits != 16 && uiBits != 24 && uiBits != 32) || !StampFile(pBitmap->strBitmapFile, Stamp))
        return GUI_BITMAP_NOT_CACHED;
    const std::string Key = std::string(pBitmap->strBitmapFile) + '\n' + std::to_string(uiBits);

    std::lock_guard<std::mutex> guard(Mutex_);
    CachedPicture *pPicture = nullptr;
    const int iFound = Find(Key, pBitmap->strBitmapFile, Stamp, uiBits, pPicture);
    if (iFound != 0)
        return iFound;
    // The view as decoding would make it: the bottom-left part, at most
    // the whole picture.
    if (pBitmap->uiViewWidth == 0 || pBitmap->uiViewWidth > pPicture->uiWidth)
        pBitmap->uiViewWidth = pPicture->uiWidth;
    if (pBitmap->uiViewHeight == 0 || pBitmap->uiViewHeight > pPicture->uiHeight)
        pBitmap->uiViewHeight = pPicture->uiHeight;
    if (pBitmap->uiPlaceX >= pFbmap->uiHorRes || pBitmap->uiPlaceY >= pFbmap->uiVerRes)
        return -3;
    GUIPIXELROWS Rows;
    Rows.uiWidth = std::min(pBitmap->uiViewWidth, pFbmap->uiHorRes - pBitmap->uiPlaceX);
    Rows.uiHeight = std::min(pBitmap->uiViewHeight, pFbmap->uiVerRes - pBitmap->uiPlaceY);
    const size_t uiPixelBytes = uiBits / 8;
    Rows.pSrc =
        pPicture->pPixels.get() + static_cast<size_t>(pPicture->uiHeight - pBitmap->uiViewHeight) *
                                      pPicture->uiWidth * uiPixelBytes;
    Rows.uiSrcStride = pPicture->uiWidth * uiPixelBytes;
    Rows.pDst = static_cast<unsigned char *>(pFbmap->pMapBuff) +
                (static_cast<size_t>(pBitmap->uiPlaceY) * pFbmap->uiHorRes + pBitmap->uiPlaceX) *
                    uiPixelBytes;
    Rows.uiDstStride = static_cast<size_t>(pFbmap->uiHorRes) * uiPixelBytes;
    if (pPicture->bKeepsFourthByte)
        CopyRowsKeepingFourthByte(Rows);
    else
        CopyRows(Rows, uiPixelBytes);
    return 0;
}

} // namespace

int DrawCachedBitmap(GUIBITMAP *pBitmapObj)
{
    GUIDrawingLock lock;
    GUIFBMAP *pFbmap = GetCurrFbmap();
    if (pFbmap == nullptr)
        return GUI_BITMAP_NOT_CACHED;
    return Cache().Draw(pBitmapObj, pFbmap);
}

void ClearBitmapCache()
{
    Cache().Clear();
}

size_t BitmapCacheBytes()
{
    return Cache().Bytes();
}
