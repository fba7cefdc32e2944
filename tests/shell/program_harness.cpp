#include "tests/shell/program_harness.h"

#include "app/optical/fixture_link.h"
#include "app/shell/program_entry.h"
#include "app/windows/opm_share.h"
#include "gui/window.h"

namespace shell_test
{

ProgramTest::ProgramTest(double speed) : scenario_(speed, scenario::Scenario::WithStation{}) {}

ProgramTest::~ProgramTest()
{
    scenario_.StopProgram();
    FixtureClosePort();
    MutexLock(&OPMGUIShare.mutex);
    OPMGUIShare.usIsConnect = 0;
    MutexUnlock(&OPMGUIShare.mutex);
}

bool ProgramTest::StartProgram()
{
    return Navigate([this] { scenario_.StartProgram([] { return FctbenchMain(0, nullptr); }); },
                    "MainBoard  testV20150629");
}

bool ProgramTest::Navigate(const std::function<void()> &action, const std::string &title)
{
    GUIWINDOW *pFrom = GetCurrWindow();
    action();
    // The scheduler makes a window current once its Paint is over.
    return Eventually([pFrom] { return GetCurrWindow() != nullptr && GetCurrWindow() != pFrom; }) &&
           ShowsTitle(title);
}

bool ProgramTest::Back(const std::string &title)
{
    return Navigate([this] { scenario_.Tap(680, 465); }, title);
}

bool ProgramTest::OpenMainBoardWindow()
{
    return Navigate([this] { scenario_.Tap(240, 210); }, "Mainboard FCT") &&
           ShowsText("K750 Mainboard FCT !", 20, 458);
}

} // namespace shell_test
