/*
 * Creates or adopts a memfd holding one clock page and maps it shared, so that writes by either
 * process reach the other; the object owns both descriptor and mapping.
 */
#include "sim/instrument/shared_clock_page.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace siminstrument
{

// Two processes share the page's atomics only when they need no lock.
static_assert(std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<double>::is_always_lock_free,
              "the clock page is shared between processes");

SharedClockPage::SharedClockPage() : memfd_(memfd_create("fctbench-clock", MFD_CLOEXEC))
{
    // A new memfd is empty; it needs its size before the mapped page can be touched.
    if (memfd_ < 0 || ftruncate(memfd_, sizeof(simplat::ClockPage)) != 0)
        throw std::runtime_error(std::string("cannot share the clock page: ") + strerror(errno));
    Map(true);
}

SharedClockPage::SharedClockPage(int memfd) : memfd_(memfd)
{
    Map(false);
}

void SharedClockPage::Map(bool fresh)
{
    void *memory =
        mmap(nullptr, sizeof(simplat::ClockPage), PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0);
    if (memory == MAP_FAILED) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        close(memfd_);
        throw std::runtime_error(std::string("cannot map the clock page: ") + strerror(errno));
    }
    // Only the creator constructs the page; an adopter must not reset one in use.
    page_ = fresh ? new (memory) simplat::ClockPage : static_cast<simplat::ClockPage *>(memory);
}

SharedClockPage::~SharedClockPage()
{
    munmap(page_, sizeof(simplat::ClockPage));
    close(memfd_);
}

} // namespace siminstrument
