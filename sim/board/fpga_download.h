// The download driver mod_fpgaload's device "/dev/fpga0": the length
// request starts a configuration (the FPGA loses its registers), the
// bitstream bytes are written, and the configure request completes it.
// A configure whose byte count differs from the announced length, or an
// empty bitstream, is refused and leaves the FPGA unconfigured.
#pragma once

#include "platform/sim/sim_platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct fpga_window;

namespace simboard
{

class FpgaDownload
{
  public:
    // Refused lengths: more than the board's configuration memory takes.
    static constexpr uint32_t kLargestBitstream = 8u << 20;

    enum class Fault {
        None,
        WriteError,     // the configuration interface stops taking bytes
        ConfigureError, // the FPGA never reports its configuration done
    };

    // Runs a change of the register window with no register access in
    // progress (the register accesses come from other threads).
    using WindowChange = std::function<void(const std::function<void()> &change)>;

    FpgaDownload(fpga_window *window, WindowChange change_window);

    std::shared_ptr<simplat::Device> device();

    void set_fault(Fault fault);
    // The bytes of the last successful configuration, empty before one.
    std::vector<uint8_t> configured_bitstream() const;
    unsigned configure_count() const;

  private:
    struct State;
    class File;
    std::shared_ptr<State> state_;
};

} // namespace simboard
