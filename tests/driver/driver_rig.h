// The driver on the bench: the module built against the kernel shim, its
// bus models and the plain register window, in a fresh simulated
// instrument, with helpers to look at the EEPROM behind the driver's back.
#pragma once

#include "sim/kernel/include/sim_kapi.h"
#include "driver/optic.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/hw/bus_lines_model.h"
#include "sim/kernel/optic_module.h"
#include "sim/kernel/sim_kernel.h"

#include "crc32c.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace drvtest
{

// Fast enough that a write of many pages takes milliseconds of real time.
constexpr double kFastClock = 1e7;

using Page = std::array<uint8_t, E2P_PAGE>;

inline simkernel::Options bench_options()
{
    simkernel::Options o;
    o.use_instrument_files = false;
    return o;
}

class Rig
{
  public:
    explicit Rig(double speed = kFastClock) : instrument_(speed), module_(bench_options())
    {
        simkernel::clear_faults();
        simkernel::log_clear();
    }
    ~Rig()
    {
        module_.unload();
        simkernel::clear_faults();
    }

    simkernel::Module &module() { return module_; }
    struct bus_lines *lines() { return module_.lines(); }
    uint8_t *mem() { return module_.lines()->eeprom.mem; }
    Page page(unsigned n) const
    {
        Page p;
        memcpy(p.data(), &module_lines()->eeprom.mem[n * E2P_PAGE], E2P_PAGE);
        return p;
    }
    void fill(uint8_t value) { memset(mem(), value, AT24C512_SIZE); }

    int load() { return module_.load(); }
    int unload() { return module_.unload(); }
    int reload()
    {
        module_.unload();
        return module_.load();
    }
    int open() { return plat_open("/dev/optic0", O_RDWR); }

    // The layout record held in copy `n` of the EEPROM.
    struct module_part layout(unsigned n = 0) const
    {
        struct module_part m;
        memcpy(&m, &module_lines()->eeprom.mem[n * E2P_PAGE], sizeof(m));
        return m;
    }
    struct crc_page crc_page(unsigned n) const
    {
        struct crc_page c;
        memcpy(&c, &module_lines()->eeprom.mem[n * E2P_PAGE], sizeof(c));
        return c;
    }
    struct buffer_part slot(unsigned n) const
    {
        struct buffer_part b;
        memcpy(&b, &module_lines()->eeprom.mem[(BUFF_FIRST_PAGE + 2 * n) * E2P_PAGE], sizeof(b));
        return b;
    }

  private:
    const struct bus_lines *module_lines() const
    {
        return const_cast<simkernel::Module &>(module_).lines();
    }
    simplat::ScopedInstrument instrument_;
    simkernel::Module module_;
};

// Bytes of the tuning record as the application writes it.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 3));
    return v;
}

// The default layout, sealed.
inline struct module_part default_layout()
{
    struct module_part m;
    memset(&m, 0, sizeof(m));
    m.module_part_size = MODULE_PART_SIZE;
    m.module_part_count = MODULE_PART_COUNT;
    m.syspara_base_addr = SYSPARA_BASE_ADDR;
    m.syspara_part_size = SYSPARA_PART_SIZE;
    m.syspara_part_count = SYSPARA_PART_COUNT;
    m.crc_base_addr = CRC_BASE_ADDR;
    m.crc_part_size = CRC_PART_SIZE;
    m.crc_part_count = CRC_PART_COUNT;
    m.buff_base_addr = BUFF_BASE_ADDR;
    m.buff_part_size = BUFF_PART_SIZE;
    m.buff_part_count = BUFF_PART_COUNT;
    m.crc_self = crc32c(&m, MODULE_CRC_BYTES);
    return m;
}

inline void put_layout(uint8_t *mem, struct module_part m, unsigned copies = MODULE_PART_COUNT)
{
    m.crc_self = crc32c(&m, MODULE_CRC_BYTES);
    for (unsigned i = 0; i < copies; i++)
        memcpy(&mem[i * E2P_PAGE], &m, sizeof(m));
}

inline ssize_t pwrite_at(int fd, off_t pos, const void *data, size_t n)
{
    if (plat_lseek(fd, pos, SEEK_SET) != pos)
        return -1;
    return plat_write(fd, data, n);
}

inline ssize_t pread_at(int fd, off_t pos, void *data, size_t n)
{
    if (plat_lseek(fd, pos, SEEK_SET) != pos)
        return -1;
    return plat_read(fd, data, n);
}

// Tells `hook` of every EEPROM page whose cells change, while it lives.
class ProgrammedHook
{
  public:
    ProgrammedHook(Rig &rig, std::function<void(unsigned page)> hook)
        : eeprom_(rig.lines()->eeprom), hook_(std::move(hook)), saved_hook_(eeprom_.programmed),
          saved_ctx_(eeprom_.programmed_ctx)
    {
        eeprom_.programmed = call;
        eeprom_.programmed_ctx = this;
    }
    ~ProgrammedHook()
    {
        eeprom_.programmed = saved_hook_;
        eeprom_.programmed_ctx = saved_ctx_;
    }
    ProgrammedHook(const ProgrammedHook &) = delete;
    ProgrammedHook &operator=(const ProgrammedHook &) = delete;

  private:
    static void call(void *ctx, unsigned page, const uint8_t *)
    {
        static_cast<ProgrammedHook *>(ctx)->hook_(page);
    }
    struct at24c512 &eeprom_;
    std::function<void(unsigned)> hook_;
    void (*saved_hook_)(void *, unsigned, const uint8_t *);
    void *saved_ctx_;
};

// Records every EEPROM page whose cells change, in order, while it lives.
class PageLog
{
  public:
    explicit PageLog(Rig &rig) : hook_(rig, [this](unsigned page) { pages.push_back(page); }) {}
    std::set<unsigned> set() const { return {pages.begin(), pages.end()}; }
    std::vector<unsigned> pages;

  private:
    ProgrammedHook hook_;
};

// A slot left pending by a cut: its image, state, page and CRC.
inline void put_pending_slot(Rig &rig, unsigned slot, unsigned page, const Page &image)
{
    struct buffer_part b;
    memset(&b, 0, sizeof(b));
    memcpy(b.buff_data, image.data(), E2P_PAGE);
    b.state = BUFFER_PENDING;
    b.page_addr = static_cast<uint16_t>(page);
    b.crc_self = crc32c(&b, BUFFER_CRC_BYTES);
    memcpy(&rig.mem()[(BUFF_FIRST_PAGE + 2 * slot) * E2P_PAGE], &b, sizeof(b));
}

// A loaded driver on a zeroed EEPROM (after fresh()) and a file on it.
class LoadedStore : public ::testing::Test
{
  protected:
    // A zeroed EEPROM, loaded once so that it holds the default layout.
    void fresh()
    {
        rig.fill(0);
        ASSERT_EQ(rig.load(), 0);
        simkernel::log_clear();
    }
    int open_fd()
    {
        fd = rig.open();
        return fd;
    }
    void TearDown() override
    {
        if (fd >= 0)
            plat_close(fd);
    }
    Rig rig;
    int fd = -1;
};

} // namespace drvtest
