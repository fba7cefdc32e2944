#include "tests/optical/shown_texts.h"

#include "app/mainboard/frm_mainboard_setinfo.h"
#include "app/windows/frm_adjust_setinfo.h"
#include "app/windows/frm_apdadj_setinfo.h"
#include "app/windows/frm_opm_setinfo.h"

#include <mutex>
#include <ostream>

namespace optical_test
{

namespace
{

std::mutex textsMutex;
std::vector<ShownText> texts;

int Record(Window window, const char *pInfo)
{
    if (pInfo == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(textsMutex);
    texts.push_back({window, pInfo});
    return 0;
}

} // namespace

std::vector<ShownText> shown_texts()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    return texts;
}

void clear_shown_texts()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    texts.clear();
}

} // namespace optical_test

using optical_test::Window;

int FrmAdjustSetInfo(char *pInfo)
{
    return optical_test::Record(Window::Adjust, pInfo);
}
int FrmOPMSetInfo(char *pInfo)
{
    return optical_test::Record(Window::Opm, pInfo);
}
int FrmMainBoardSetInfo(char *pInfo)
{
    return optical_test::Record(Window::MainBoard, pInfo);
}
int FrmApdAdjSetInfo1(char *pInfo)
{
    return optical_test::Record(Window::ApdAdjust, pInfo);
}
