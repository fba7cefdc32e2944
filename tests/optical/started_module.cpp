/*
 * Starts the optical module through OPMTestInit and undoes its traces afterwards, so that one
 * test's globals do not reach the next. The constructor copies the tuning record and results
 * before the start; the destructor closes the descriptors and frees the station, then writes the
 * copies back. In between, helpers reach the running module through opticFD and the window's log
 * of writes.
 */
#include "tests/optical/started_module.h"

#include "app/optical/apd_break.h"
#include "app/optical/apd_calibration.h"
#include "app/optical/fiber_length.h"
#include "app/optical/fixture_connect.h"
#include "app/optical/fixture_link.h"
#include "app/optical/opm_init.h"
#include "app/optical/opm_registers.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/run_flags.h"
#include "app/optical/signal_acquisition.h"
#include "app/optical/opm_share.h"
#include "platform/platform.h"
#include "tests/optical/shown_texts.h"

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>

namespace optical_test
{

StartedModule::StartedModule(double clock_speed)
    : instrument(clock_speed), defaults(cOpmTunning), default_results(OpmTuningResult),
      station(new simstation::Station)
{
    clear_shown_texts();
    testing::internal::CaptureStdout();
    start_result = OPMTestInit();
    console = testing::internal::GetCapturedStdout();
}

StartedModule::~StartedModule()
{
    FixtureClosePort();
    MutexLock(&OPMGUIShare.mutex);
    OPMGUIShare.usIsConnect = 0;
    MutexUnlock(&OPMGUIShare.mutex);
    CloseModule();
    // Freed here and not left to member destruction, which would come only after the globals below
    // are restored.
    station.reset();
    cOpmTunning = defaults;
    OpmTuningResult = default_results;
    iStopThreadFlag = 1;
    iAPDAdjStopFlag = 1;
    iATT0 = 800;
    iGet_Num = 0;
    num = 0;
    TunNum = 0;
    CalExFiberLenAlloc = malloc;
}

void StartedModule::CloseModule()
{
    if (opticFD >= 0)
        plat_close(opticFD);
    // With -1 a second call does nothing, so a test may close the module itself before the
    // destructor does.
    opticFD = -1;
}

void StartedModule::ConnectFixture(double clock_speed)
{
    simplat::set_clock_speed(clock_speed);
    // A failed assertion returns from this helper only: the test body goes on.
    ASSERT_EQ(*static_cast<S32 *>(SerialInitThd(nullptr)), 0);
    clear_shown_texts();
}

OPM_TUNING StartedModule::StoredRecord()
{
    OPM_TUNING stored = {};
    plat_lseek(opticFD, 0, SEEK_SET);
    EXPECT_EQ(plat_read(opticFD, &stored, sizeof(stored)), static_cast<ssize_t>(sizeof(stored)));
    return stored;
}

void StartedModule::MakeDirectory(const char *instrument_path)
{
    std::filesystem::create_directories(simplat::host_path(instrument_path));
}

std::vector<std::pair<unsigned, unsigned>> LatestWrites(const fpga_window &window, unsigned count)
{
    std::vector<std::pair<unsigned, unsigned>> writes;
    // n counts back from the latest write, 0: a count of 3 asks for 2, 1, 0, which gives the
    // oldest first.
    for (unsigned n = count; n-- > 0;) {
        fpga_write write;
        EXPECT_TRUE(fpga_window_recent_write(&window, n, &write));
        writes.emplace_back(write.index, write.value);
    }
    return writes;
}

} // namespace optical_test
