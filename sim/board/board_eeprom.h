// The main board's own EEPROM, an AT24C512 at 0x50 on the bus behind
// "/dev/i2c-1": 64 KiB in 128-byte pages, a 16-bit word address sent high
// byte first, page writes that roll over inside their page, sequential
// reads, and a write cycle of 5 ms after each page write during which the
// part acknowledges nothing, so a transfer in that time fails. Its
// write-protect input is the board's line that the bus driver's request
// 0x0709 drives: protected from power-on, released by argument 0; while it
// is protected, data bytes are refused and nothing is written. The cells are
// kept in <root>/sim/mainboard_eeprom.bin.
//
// Faults a test can set: the part missing from the board (no acknowledge
// at all), and pages whose cells no longer change (a write there completes
// and the part acknowledges it, but the page keeps what it held, so the
// write does not verify).
#pragma once

#include "sim/board/i2c_adapter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct at24c512;

namespace simhw
{
class EepromFile;
}

namespace simboard
{

class BoardEeprom : public I2cTarget
{
  public:
    static constexpr uint8_t kAddress = 0x50;
    static constexpr const char *kFile = "/sim/mainboard_eeprom.bin";

    // Needs an instrument set up; a missing or partial file gives a blank
    // part (every cell 0xFF).
    BoardEeprom();
    ~BoardEeprom() override;

    void start() override;
    bool address(uint8_t byte) override;
    bool write(uint8_t byte) override;
    uint8_t read() override;
    void stop() override;

    void set_write_protect(bool on);
    bool write_protected() const;
    void set_present(bool present);
    void set_page_stuck(unsigned page, bool stuck);

    // The cells as stored, and cells stored directly (what earlier
    // programming left in the part); both within the part's 64 KiB.
    std::vector<uint8_t> cells(size_t offset, size_t length) const;
    void set_cells(size_t offset, const std::vector<uint8_t> &bytes);
    // Page writes the part has carried out.
    uint32_t write_cycles() const;

  private:
    static void programmed(void *ctx, unsigned page, const uint8_t *data);

    mutable std::mutex mutex_;
    std::unique_ptr<struct at24c512> part_;
    std::unique_ptr<simhw::EepromFile> file_;
};

} // namespace simboard
