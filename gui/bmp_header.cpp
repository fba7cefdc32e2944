/*
 * Reads the fixed 54 bytes of BMP headers into plain fields, then judges those fields without
 * touching the file again. Parsing checks no values; that is left to IsAcceptedBmp.
 */
#include "gui/bmp_header.h"

#include "gui/le_bytes.h"
#include "platform/platform.h"

#include <unistd.h>

bool ReadBmpHeaders(int iFd, BMPHEADERS &headers)
{
    unsigned char raw[BMP_HEADERS_SIZE];
    // The seek makes the result independent of earlier reads; on failure headers is left
    // unwritten.
    if (plat_lseek(iFd, 0, SEEK_SET) != 0 || plat_read(iFd, raw, sizeof(raw)) != sizeof(raw))
        return false;
    headers.usFileType = ReadLe16(raw);
    headers.uiDataOffset = ReadLe32(raw + 10);
    const unsigned char *pInfo = raw + BMP_FILE_HEADER_SIZE;
    headers.uiInfoSize = ReadLe32(pInfo);
    headers.iWidth = static_cast<int32_t>(ReadLe32(pInfo + 4));
    headers.iHeight = static_cast<int32_t>(ReadLe32(pInfo + 8));
    headers.usBitCount = ReadLe16(pInfo + 14);
    headers.uiCompression = ReadLe32(pInfo + 16);
    return true;
}

bool IsAcceptedBmp(const BMPHEADERS &headers, long long llFileSize)
{
    const bool bDepth =
        headers.usBitCount == 1 || headers.usBitCount == 8 || headers.usBitCount == 24;
    return headers.usFileType == BMP_FILE_TYPE && headers.uiInfoSize == BMP_INFO_HEADER_SIZE &&
           bDepth && headers.uiCompression == 0 && headers.iWidth >= 0 && headers.iHeight >= 0 &&
           headers.iWidth <= BMP_MAX_SIDE && headers.iHeight <= BMP_MAX_SIDE &&
           headers.uiDataOffset < llFileSize;
}

uint32_t BmpStoredRowBytes(const BMPHEADERS &headers)
{
    // Width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes for 30 of pixels. Within
    // BMP_MAX_SIDE the product cannot overflow.
    return (static_cast<uint32_t>(headers.iWidth) * headers.usBitCount + 31) / 32 * 4;
}
