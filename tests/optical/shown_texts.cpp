#include "tests/optical/shown_texts.h"

#include "app/mainboard/frm_mainboard_setinfo.h"
#include "app/windows/frm_adjust_setinfo.h"
#include "app/windows/frm_apdadj_setinfo.h"
#include "app/windows/frm_opm_setinfo.h"
#include "app/windows/frm_optcheck_setinfo.h"

#include <mutex>
#include <ostream>

namespace optical_test
{

namespace
{

std::mutex textsMutex;
std::vector<ShownText> texts;
int traceAreaClears;
int f3Enables;

int Record(Window window, const char *pInfo, int area = 0)
{
    if (pInfo == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(textsMutex);
    texts.push_back({window, pInfo, area});
    return 0;
}

int Count(int &counter)
{
    std::lock_guard<std::mutex> lock(textsMutex);
    counter++;
    return 0;
}

} // namespace

std::vector<ShownText> shown_texts()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    return texts;
}

std::vector<std::string> texts_in(Window window, int area)
{
    std::lock_guard<std::mutex> lock(textsMutex);
    std::vector<std::string> found;
    for (const ShownText &shown : texts) {
        if (shown.window == window && shown.area == area)
            found.push_back(shown.text);
    }
    return found;
}

void clear_shown_texts()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    texts.clear();
    traceAreaClears = 0;
    f3Enables = 0;
}

int trace_area_clears()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    return traceAreaClears;
}

int f3_enables()
{
    std::lock_guard<std::mutex> lock(textsMutex);
    return f3Enables;
}

} // namespace optical_test

using optical_test::Window;

int FrmAdjustSetInfo(char *pInfo)
{
    return optical_test::Record(Window::Adjust, pInfo);
}
int FrmAdjustSetDataInfo(char *pInfo, int BtnNo)
{
    if (BtnNo < 1 || BtnNo > 4)
        return 0;
    return optical_test::Record(Window::AdjustArea, pInfo, BtnNo);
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
int FrmApdAdjSetInfo2(char *pInfo)
{
    return optical_test::Record(Window::ApdAdjustInfo2, pInfo);
}
int initTraceArea(void)
{
    return optical_test::Count(optical_test::traceAreaClears);
}
int SetBtnF3Able(void)
{
    return optical_test::Count(optical_test::f3Enables);
}
int FrmOptcheckSetDataInfo(char *pInfo, int BtnNo)
{
    if (BtnNo < 1 || BtnNo > 2)
        return 0;
    return optical_test::Record(Window::OptCheck, pInfo, BtnNo);
}
