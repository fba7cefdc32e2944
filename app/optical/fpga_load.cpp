/*
 * Picks a bitstream path from three pin levels and streams a bitstream file into the FPGA driver.
 * GetFpgaVersion leaves its choice in cFpgaFileName, while fpga_init works on whatever path it is
 * given, so a caller that wants the chosen file must run the pin check first. The download is a
 * fixed sequence of length, data and configure. Each failing step has its own negative code and
 * releases the descriptors opened before it.
 */
#include "app/optical/fpga_load.h"

#include "platform/platform.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>

char cFpgaFileName[FPGA_FILE_NAME_SIZE];

namespace
{

constexpr size_t kCopyChunk = 1024;

struct StrappingPin {
    int iGpio;
    const char *strName;
};

// In the order they are read.
constexpr StrappingPin kPins[] = {{72, "PB8"}, {73, "PB9"}, {91, "PB27"}};

// Exports the pin as an input and reads its level; false when the read
// command cannot be started.
bool ReadPin(const StrappingPin &pin, char *pValue)
{
    char strCommand[64];
    snprintf(strCommand, sizeof(strCommand), "echo %d > /sys/class/gpio/export", pin.iGpio);
    // The results of both echo commands are ignored: exporting a pin that is already exported
    // fails, yet its level can still be read.
    plat_system(strCommand);
    snprintf(strCommand, sizeof(strCommand), "echo in > /sys/class/gpio/gpio%d/direction",
             pin.iGpio);
    plat_system(strCommand);
    snprintf(strCommand, sizeof(strCommand), "cat /sys/class/gpio/gpio%d/value", pin.iGpio);
    FILE *pStream = plat_popen(strCommand, "r");
    if (pStream == nullptr)
        return false;
    const int iFirst = fgetc(pStream);
    plat_pclose(pStream);
    // A read command that prints nothing gives an empty string and still counts as success;
    // ChooseBitstream then sees a character that is neither '0' nor '1'.
    pValue[0] = iFirst == EOF ? '\0' : static_cast<char>(iFirst);
    pValue[1] = '\0';
    printf("%s = %s\n", pin.strName, pValue);
    return true;
}

const char *ChooseBitstream(char cPb8, char cPb9, char cPb27)
{
    // Both of the first rules need PB9 at '0', so PB9 at '1' selects the LX25 whatever the other
    // pins say. Levels 0, 0, 1 give the Lattice file, while 0, 0, 0 and 1, 0, 1 match nothing.
    if (cPb8 == '0' && cPb9 == '0' && cPb27 == '1')
        return FPGA_FILE_LATTICE_45F;
    if (cPb8 == '1' && cPb9 == '0' && cPb27 == '0')
        return FPGA_FILE_XILINX_LX16;
    if (cPb9 == '1')
        return FPGA_FILE_XILINX_LX25;
    return nullptr;
}

// Writes all of `count` bytes; false on an error or a write that makes no
// progress.
bool WriteAll(int iDeviceFd, const char *pData, size_t count)
{
    while (count > 0) {
        const ssize_t iWritten = plat_write(iDeviceFd, pData, count);
        if (iWritten <= 0)
            return false;
        // A write may take only part of the data: if 600 of 1024 bytes are accepted, the next
        // round sends the remaining 424 from where it stopped.
        pData += iWritten;
        count -= static_cast<size_t>(iWritten);
    }
    return true;
}

// Copies the whole bitstream to the device; false with a message on failure.
bool CopyBitstream(int iFileFd, int iDeviceFd)
{
    char cBuffer[kCopyChunk];
    for (;;) {
        const ssize_t iRead = plat_read(iFileFd, cBuffer, sizeof(cBuffer));
        // End of file is the only successful way out of the loop.
        if (iRead == 0)
            return true;
        if (iRead < 0) {
            perror("bin read()");
            return false;
        }
        if (!WriteAll(iDeviceFd, cBuffer, static_cast<size_t>(iRead))) {
            perror("fpga write()");
            return false;
        }
    }
}

// Every failure after the device is open closes it again.
int FailDownload(int iDeviceFd, int iCode)
{
    // Callers print the error before coming here, because closing the device could change errno.
    plat_close(iDeviceFd);
    return iCode;
}

} // namespace

void GetFpgaVersion(void)
{
    char cValues[3][2];
    for (int i = 0; i < 3; i++) {
        if (!ReadPin(kPins[i], cValues[i]))
            return;
    }
    // The indices follow the order of kPins, so reordering that table would feed the wrong levels
    // into the choice.
    const char *strFile = ChooseBitstream(cValues[0][0], cValues[1][0], cValues[2][0]);
    if (strFile != nullptr)
        snprintf(cFpgaFileName, sizeof(cFpgaFileName), "%s", strFile);
    printf("\nfpga file name is %s\n\n", cFpgaFileName);
}

int fpga_init(const char *file)
{
    struct stat FileStat;
    if (file == nullptr || plat_stat(file, &FileStat) != 0) {
        perror("stat");
        return -1;
    }
    const int iDeviceFd = plat_open(FPGA_DEVICE_PATH, O_WRONLY);
    if (iDeviceFd < 0) {
        perror("fpga open()");
        return -2;
    }
    // The driver takes a 32-bit length, so the file size is narrowed before its address is passed.
    uint32_t uiLength = static_cast<uint32_t>(FileStat.st_size);
    if (plat_ioctl(iDeviceFd, FPGA_IOC_SET_LENGTH, &uiLength) != 0) {
        perror("iotcl()");
        return FailDownload(iDeviceFd, -3);
    }
    const int iFileFd = plat_open(file, O_RDONLY);
    if (iFileFd < 0) {
        perror("bin open()");
        return FailDownload(iDeviceFd, -4);
    }
    const bool bCopied = CopyBitstream(iFileFd, iDeviceFd);
    // Closed before the result is looked at, so success and failure both release the file.
    plat_close(iFileFd);
    if (!bCopied)
        return FailDownload(iDeviceFd, -5);
    puts("write done");
    // Reached only after the whole file has been written, so a partial bitstream is never
    // configured.
    if (plat_ioctl(iDeviceFd, FPGA_IOC_CONFIGURE, nullptr) != 0) {
        perror("ioctl");
        return FailDownload(iDeviceFd, -6);
    }
    plat_close(iDeviceFd);
    return 0;
}
