/*
 * Puts the at24c512 model on the board's I2C bus and keeps its cells in a file. Bus steps and the
 * test's controls take the same mutex, one call at a time, so a test thread may change a fault or
 * the cells between two steps of a transfer. Pages the model programs reach the file through a
 * callback, while set_cells writes both the cells and the file itself.
 */
#include "sim/board/board_eeprom.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/hw/at24c512.h"
#include "sim/hw/eeprom_file.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace simboard
{

namespace
{

uint64_t SimulatedClock(void *)
{
    return plat_monotonic_us();
}

void CheckRange(size_t offset, size_t length)
{
    // Subtracts because offset + length could overflow; the first test keeps the subtraction from
    // wrapping below zero. Offset 65535 passes with length 1 and throws with length 2.
    if (offset > AT24C512_SIZE || length > AT24C512_SIZE - offset)
        throw std::out_of_range("beyond the board EEPROM's 64 KiB");
}

} // namespace

BoardEeprom::BoardEeprom() : part_(std::make_unique<struct at24c512>())
{
    at24c512_init(part_.get(), kAddress);
    part_->now_us = SimulatedClock;
    part_->wp = 1;
    const std::string path = simplat::host_path(kFile);
    if (path.empty())
        throw std::runtime_error("the board EEPROM needs an instrument set up");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Declared after part_, file_ is destroyed before it, so the cell array passed here outlives
    // the file object.
    file_ = std::make_unique<simhw::EepromFile>(path, part_->mem, AT24C512_SIZE);
    // Hooked up after file_ is set, because the callback uses it.
    part_->programmed = programmed;
    part_->programmed_ctx = this;
}

BoardEeprom::~BoardEeprom() = default;

void BoardEeprom::programmed(void *ctx, unsigned page, const uint8_t *data)
{
    // Must not lock mutex_: the model calls this from inside an operation whose caller already
    // holds it. The page number becomes a byte offset, so page 3 is kept at 3 * 128 = 384.
    static_cast<BoardEeprom *>(ctx)->file_->keep(static_cast<size_t>(page) * AT24C512_PAGE, data,
                                                 AT24C512_PAGE);
}

void BoardEeprom::start()
{
    std::lock_guard<std::mutex> lock(mutex_);
    at24c512_ops.start(part_.get());
}

bool BoardEeprom::address(uint8_t byte)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return at24c512_ops.address(part_.get(), byte) != 0;
}

bool BoardEeprom::write(uint8_t byte)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return at24c512_ops.write(part_.get(), byte) != 0;
}

uint8_t BoardEeprom::read()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return at24c512_ops.read(part_.get());
}

void BoardEeprom::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    at24c512_ops.stop(part_.get());
}

void BoardEeprom::set_write_protect(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    part_->wp = on ? 1 : 0;
}

bool BoardEeprom::write_protected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return part_->wp != 0;
}

void BoardEeprom::set_present(bool present)
{
    std::lock_guard<std::mutex> lock(mutex_);
    part_->present = present ? 1 : 0;
}

void BoardEeprom::set_page_stuck(unsigned page, bool stuck)
{
    // 64 KiB in pages of 128 bytes make 512 pages, so 511 is the last one accepted.
    if (page >= AT24C512_PAGES)
        throw std::out_of_range("no such page in the board EEPROM");
    std::lock_guard<std::mutex> lock(mutex_);
    at24c512_set_stuck(part_.get(), page, stuck ? 1 : 0);
}

std::vector<uint8_t> BoardEeprom::cells(size_t offset, size_t length) const
{
    CheckRange(offset, length);
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<uint8_t>(part_->mem + offset, part_->mem + offset + length);
}

void BoardEeprom::set_cells(size_t offset, const std::vector<uint8_t> &bytes)
{
    CheckRange(offset, bytes.size());
    std::lock_guard<std::mutex> lock(mutex_);
    // Goes straight to the cells, so write protection and stuck pages do not hold it back, and it
    // adds nothing to write_cycles.
    std::copy(bytes.begin(), bytes.end(), part_->mem + offset);
    // No page write takes place here, so the callback does not run and the file has to be updated
    // directly.
    file_->keep(offset, bytes.data(), bytes.size());
}

uint32_t BoardEeprom::write_cycles() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return part_->cycles;
}

} // namespace simboard
