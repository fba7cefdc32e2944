// The instrument's clock page in shared memory: fctbench-sim makes it with
// the front panel and hands it to every instrument process it starts, so
// that the panel writes its input and watches the screen in the
// instrument's own time.
#pragma once

#include "platform/sim/clock_page.h"

namespace siminstrument
{

class SharedClockPage
{
  public:
    // A new page; throws std::runtime_error when no memory can be shared.
    SharedClockPage();
    // The page another process made (`memfd` taken over).
    explicit SharedClockPage(int memfd);
    ~SharedClockPage();
    SharedClockPage(const SharedClockPage &) = delete;
    SharedClockPage &operator=(const SharedClockPage &) = delete;

    simplat::ClockPage &page() { return *page_; }
    int memfd() const { return memfd_; }

  private:
    void Map(bool fresh);

    int memfd_ = -1;
    simplat::ClockPage *page_ = nullptr;
};

} // namespace siminstrument
