// Loads the driver from an arbitrary EEPROM image, then reads, writes,
// seeks and sends requests as the input says. Input: a flags byte, then
// chunks [address high][address low][length][bytes...] laid over a base
// image; the last 16 bytes, if any, are the operations. The flags can
// reseal the layout copies, the CRC pages and the buffer slots with
// valid CRCs, so that inputs reach past the checks into the stored data.
// Operations can also cut the power at a coming bus operation, after which
// the driver is loaded again from what the cut left (the replay of a torn
// write), or have the EEPROM refuse transfers at some addresses. The
// driver's transfers reach the bus models whole (whole_transfers.h).
#include "sim/kernel/include/sim_kapi.h"
#include "driver/optic.h"

#include "include/optic_ioctl.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_module.h"
#include "tests/fuzz/whole_transfers.h"

#include "crc32c.h"

#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

void reseal(uint8_t *mem, uint8_t flags)
{
    if (flags & 0x02) {
        for (int i = 0; i < 4; i++) {
            auto *m = reinterpret_cast<struct module_part *>(&mem[i * E2P_PAGE]);
            if (flags & 0x10) // mostly the default geometry, so the layout is taken
                m->syspara_base_addr = SYSPARA_BASE_ADDR;
            m->crc_self = crc32c(m, MODULE_CRC_BYTES);
        }
    }
    if (flags & 0x04) {
        for (int i = 0; i < 32; i++) {
            auto *c = reinterpret_cast<struct crc_page *>(&mem[(CRC_FIRST_PAGE + i) * E2P_PAGE]);
            c->crc_self = crc32c(c, CRC_PAGE_CRC_BYTES);
        }
    }
    if (flags & 0x08) {
        for (int i = 0; i < 16; i++) {
            auto *b =
                reinterpret_cast<struct buffer_part *>(&mem[(BUFF_FIRST_PAGE + 2 * i) * E2P_PAGE]);
            b->crc_self = crc32c(b, BUFFER_CRC_BYTES);
        }
    }
}

void operate(int fd, struct bus_lines *lines, const uint8_t *ops, size_t n)
{
    std::vector<uint8_t> buf(1024);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const off_t pos = static_cast<off_t>((ops[i + 1] << 8 | ops[i + 2]) % 28000);
        const size_t count = static_cast<size_t>(ops[i + 3]) * 4;
        switch (ops[i] % 8) {
        case 0:
            plat_lseek(fd, pos, SEEK_SET);
            plat_read(fd, buf.data(), count);
            break;
        case 1:
            plat_lseek(fd, pos, SEEK_SET);
            plat_write(fd, buf.data(), count);
            break;
        case 2:
            plat_lseek(fd, static_cast<off_t>(static_cast<int8_t>(ops[i + 1])) * 300,
                       ops[i + 2] % 4);
            break;
        case 3: {
            OPTARGUMENT a = {static_cast<uint16_t>(ops[i + 1] << 8 | ops[i + 2]), ops[i + 3]};
            plat_ioctl(fd, ops[i + 3] & 1 ? OPT_IOC_WRITE_REG : OPT_IOC_READ_REG, &a);
            break;
        }
        case 4: {
            std::vector<uint16_t> samples(512);
            OPTARG_DAT d = {
                static_cast<int32_t>(static_cast<int16_t>(ops[i + 1] << 8 | ops[i + 2])),
                samples.data()};
            if (d.iDataCnt <= 512)
                plat_ioctl(fd, OPT_IOC_READ_DATA, &d);
            break;
        }
        case 5: {
            int temp = 0;
            plat_ioctl(fd, (0xC004F000U & ~0xFFU) | ops[i + 1], &temp);
            break;
        }
        case 6:
            bus_lines_arm_power_cut(lines, 1 + (ops[i + 1] << 8 | ops[i + 2]), ops[i + 3]);
            break;
        default:
            bus_lines_refuse(lines, ops[i + 1] & 1, static_cast<uint32_t>(ops[i + 2]) << 8, 0x100,
                             1 + ops[i + 3] % 4);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzModule &b = TheFuzzModule();
    struct bus_lines *lines = b.lines();
    whole_transfers_attach(lines);
    uint8_t *mem = lines->eeprom.mem;
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    memset(mem, (flags & 0x01) ? 0xFF : 0x00, AT24C512_SIZE);
    size_t ops_len = size > 17 ? 16 : 0;
    const uint8_t *ops = data + size - ops_len;
    size_t i = 1;
    while (i + 3 <= size - ops_len) {
        const unsigned addr = static_cast<unsigned>(data[i] << 8 | data[i + 1]);
        size_t len = data[i + 2];
        i += 3;
        if (len > size - ops_len - i)
            len = size - ops_len - i;
        for (size_t k = 0; k < len; k++)
            mem[(addr + k) & 0xFFFF] = data[i + k];
        i += len;
    }
    reseal(mem, flags);
    bus_lines_power_on(lines);
    if (flags & 0x20)
        bus_lines_set_stuck_page(lines, PARAM_FIRST_PAGE + (flags >> 6), 1);
    if (b.module().load() == 0) {
        const int fd = plat_open("/dev/optic0", O_RDWR);
        if (fd >= 0) {
            operate(fd, lines, ops, ops_len);
            plat_close(fd);
        }
        b.module().unload();
        if (bus_lines_power_failed(lines)) {
            bus_lines_power_on(lines);
            if (b.module().load() == 0)
                b.module().unload();
        }
    }
    b.forget_resource_calls();
    for (unsigned p = 0; p < AT24C512_PAGES; p++)
        bus_lines_set_stuck_page(lines, p, 0);
    for (int reading : {0, 1})
        bus_lines_refuse(lines, reading, 0, 0, 0);
    return 0;
}
