/*
 * Checks how the station picks an FPGA bitstream from three strapping pins, downloads it through
 * the device of a kernel module, and reports a failure by a code for the step that failed. A
 * simulated station supplies the pins, the modules, the download device and the register window in
 * which the outcome can be seen. The download module has to be loaded before a download can work.
 * The last test covers the modules themselves and the path of a key press to the application.
 */
#include "app/optical/fpga_load.h"
#include "platform/platform.h"
#include "sim/board/bitstreams.h"
#include "sim/station/station.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using simboard::FpgaDownload;
using simboard::StrappingPins;

// The instrument is declared before the station, so it exists when the station is built and is
// destroyed after it.
class FpgaLoad : public ::testing::Test
{
  protected:
    FpgaLoad() : instrument(100.0) {}

    void LoadDownloadModule()
    {
        // A fatal assertion in a helper returns from the helper alone; the calling test carries on
        // after a failed load.
        ASSERT_EQ(plat_system("insmod /lib/modules/2.6.30/mod_fpgaload.ko"), 0);
    }

    // Calls fpga_init and checks that it leaves no descriptor behind.
    int Download(const char *file)
    {
        // Comparing the count before and after covers the failing paths too, where a file or
        // device opened by an earlier step must still be closed.
        const size_t before = OpenDescriptors();
        const int result = fpga_init(file);
        EXPECT_EQ(OpenDescriptors(), before) << "descriptors leaked downloading " << file;
        return result;
    }

    std::string HostPath(const char *path) { return simplat::host_path(path); }

    simplat::ScopedInstrument instrument;
    simstation::Station station;

  private:
    static size_t OpenDescriptors()
    {
        size_t count = 0;
        // The iterator holds a descriptor of its own while it runs. It is in both counts, so the
        // comparison is not affected.
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            (void)entry;
            count++;
        }
        return count;
    }
};

TEST_F(FpgaLoad, StrappingPinsChooseTheBitstream)
{
    // Written into cFpgaFileName before each row, so a row without a file can show that the name
    // was left as it was.
    const char *const kPrevious = "/app/fct/previous.bin";
    struct Row {
        StrappingPins::Levels levels;
        const char *file; // nullptr: the name stays as it was
    };
    // These are all eight combinations of the three pins. A high middle pin gives the LX25
    // whatever the others are; with it low, exactly one of the outer pins must be high to choose a
    // file.
    const Row rows[] = {
        {{0, 0, 1}, FPGA_FILE_LATTICE_45F},
        {{1, 0, 0}, FPGA_FILE_XILINX_LX16},
        {{0, 1, 1}, FPGA_FILE_XILINX_LX25},
        {{1, 1, 0}, FPGA_FILE_XILINX_LX25},
        {{0, 1, 0}, FPGA_FILE_XILINX_LX25},
        {{1, 1, 1}, FPGA_FILE_XILINX_LX25},
        {{0, 0, 0}, nullptr},
        {{1, 0, 1}, nullptr},
    };
    for (const Row &row : rows) {
        station.pins().set(row.levels);
        snprintf(cFpgaFileName, sizeof(cFpgaFileName), "%s", kPrevious);
        testing::internal::CaptureStdout();
        GetFpgaVersion();
        const std::string console = testing::internal::GetCapturedStdout();
        const std::string chosen = row.file != nullptr ? row.file : kPrevious;
        EXPECT_EQ(cFpgaFileName, chosen);
        EXPECT_EQ(console, "PB8 = " + std::to_string(row.levels[0]) +
                               "\nPB9 = " + std::to_string(row.levels[1]) +
                               "\nPB27 = " + std::to_string(row.levels[2]) +
                               "\n\nfpga file name is " + chosen + "\n\n");
    }
}

TEST(FpgaVersion, PinsThatCannotBeReadLeaveTheNameAlone)
{
    // No station is created here, so there are no pins to read; the function then prints nothing
    // as well.
    simplat::ScopedInstrument instrument;
    snprintf(cFpgaFileName, sizeof(cFpgaFileName), "%s", FPGA_FILE_XILINX_LX16);
    testing::internal::CaptureStdout();
    GetFpgaVersion();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(cFpgaFileName, FPGA_FILE_XILINX_LX16);
}

TEST_F(FpgaLoad, DownloadConfiguresTheFpgaWithTheWholeFile)
{
    LoadDownloadModule();
    // Before a download the window reads all ones. Byte address 2 is register 1, the control
    // outputs, which show their released state once the FPGA is configured.
    EXPECT_EQ(fpga_window_read16(&station.window(), 2), 0xffff);
    for (const simboard::BitstreamFile &file : simboard::bitstream_files()) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Download(file.path), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "write done\n");
        EXPECT_EQ(station.fpga_download().configured_bitstream(), simboard::bitstream_bytes(file));
    }
    EXPECT_EQ(station.fpga_download().configure_count(), 3u);
    EXPECT_EQ(fpga_window_read16(&station.window(), 2), FPGA_CTRLOUT_RELEASED);
}

TEST_F(FpgaLoad, EachFailingStepHasItsOwnCode)
{
    // The module is not loaded yet, but a missing file still gives -1 and not -2, so the file is
    // looked at before the device is opened.
    EXPECT_EQ(Download("/app/fct/missing.bit"), -1);
    EXPECT_EQ(Download(""), -1);
    EXPECT_EQ(Download(FPGA_FILE_LATTICE_45F), -2); // the download module is not loaded

    LoadDownloadModule();
    // Extends the file to one byte above the largest size accepted. The standard library does not
    // go through the simulated file system, so it needs the host's path.
    std::filesystem::resize_file(HostPath(FPGA_FILE_XILINX_LX16),
                                 FpgaDownload::kLargestBitstream + 1);
    EXPECT_EQ(Download(FPGA_FILE_XILINX_LX16), -3);

    // A socket can be looked at but not opened.
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s",
             HostPath("/app/fct/socket.bit").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    EXPECT_EQ(Download("/app/fct/socket.bit"), -4);
    close(sock);

    station.fpga_download().set_fault(FpgaDownload::Fault::WriteError);
    EXPECT_EQ(Download(FPGA_FILE_LATTICE_45F), -5);
    // This replaces the write fault: the data now goes through and the download fails at the
    // configure step, one code further on.
    station.fpga_download().set_fault(FpgaDownload::Fault::ConfigureError);
    EXPECT_EQ(Download(FPGA_FILE_LATTICE_45F), -6);
    EXPECT_FALSE(fpga_window_configured(&station.window()));
    // None of the failures above may count as a configuration.
    EXPECT_EQ(station.fpga_download().configure_count(), 0u);
}

TEST_F(FpgaLoad, EmptyBitstreamIsSentButNeverConfigures)
{
    LoadDownloadModule();
    FILE *empty = plat_fopen("/app/fct/empty.bit", "w");
    ASSERT_NE(empty, nullptr);
    fclose(empty);
    testing::internal::CaptureStdout();
    // Writing zero bytes succeeds, hence the "write done" line; the failure comes afterwards, with
    // the same code as a configure error.
    EXPECT_EQ(Download("/app/fct/empty.bit"), -6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "write done\n");
    EXPECT_FALSE(fpga_window_configured(&station.window()));
}

TEST_F(FpgaLoad, DevicesAppearWithTheirModulesWhichLoadOnce)
{
    EXPECT_LT(plat_open(FPGA_DEVICE_PATH, 0), 0);
    EXPECT_FALSE(station.modules().loaded("mod_fpgaload"));
    LoadDownloadModule();
    EXPECT_TRUE(station.modules().loaded("mod_fpgaload"));
    const int fd = plat_open(FPGA_DEVICE_PATH, 0);
    EXPECT_GE(fd, 0);
    plat_close(fd);
    // Loading a module a second time fails with a non-zero status, and the keypad module below
    // behaves the same way.
    EXPECT_NE(plat_system("insmod /lib/modules/2.6.30/mod_fpgaload.ko"), 0);

    EXPECT_LT(plat_open("/dev/keyb0", O_RDWR), 0);
    EXPECT_EQ(plat_system("insmod /lib/modules/2.6.30/mod_keyscan.ko"), 0);
    EXPECT_TRUE(station.modules().loaded("mod_keyscan"));
    EXPECT_NE(plat_system("insmod /lib/modules/2.6.30/mod_keyscan.ko"), 0);
    const int keypad = plat_open("/dev/keyb0", O_RDWR);
    ASSERT_GE(keypad, 0);
    station.keypad()->KeyDown(13);
    uint32_t word = 0;
    EXPECT_EQ(plat_read(keypad, &word, sizeof word), 4);
    // The read returns one four-byte word with the key code in its low byte; the mask drops the
    // upper bits, which this test does not judge.
    EXPECT_EQ(word & 0xFFu, 13u) << "the keypad's words reach the application";
    plat_close(keypad);
}

} // namespace
