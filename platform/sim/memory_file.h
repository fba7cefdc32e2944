// A read-only file held in memory and served through the device registry
// under any path: reads, positioned reads and seeks come from a byte
// buffer without a system call. The fuzzers decode thousands of inputs a
// second through it, and tests count what a reader asks of its file.
#pragma once

#include "platform/sim/sim_platform.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace simplat
{

class MemoryFile : public Device
{
  public:
    // What the opens of this file were asked, counted from the last reset.
    struct Calls {
        unsigned long reads = 0;
        unsigned long preads = 0;
        unsigned long seeks = 0;
        unsigned long seeks_to_end = 0;
    };

    // Opens made from now on read these bytes.
    void set_contents(const uint8_t *data, size_t size);
    std::shared_ptr<OpenFile> open(int flags) override;
    ~MemoryFile() override;

    Calls calls() const;
    void reset_calls();

  private:
    class Open;
    void give_back(int fd);

    mutable std::mutex mutex_;
    // Descriptors of closed opens, handed out again: an open costs no
    // system call once the file has been open before.
    std::vector<int> spare_descriptors_;
    std::shared_ptr<const std::vector<uint8_t>> contents_ =
        std::make_shared<const std::vector<uint8_t>>();
    std::atomic<unsigned long> reads_{0}, preads_{0}, seeks_{0}, seeks_to_end_{0};
};

} // namespace simplat
