// Storing the 96-byte tuning record through the driver: the bus line
// operations (line changes and samples of register 1's lines, each one
// followed by the 4 us settle wait), the register-1 writes, the decoded bus
// operations (start, stop, byte, write cycle) and the simulated bus time
// (every wait the driver asks for: 4 us per line change or sample, 10 ms
// per busy poll), on a fresh layout and for a rewrite. These are what the
// store costs on the instrument; the real time here is the simulator's.
#include "sim/kernel/include/sim_kapi.h"
#include "driver/optic.h"

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/kernel/optic_module.h"
#include "sim/kernel/sim_kernel.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <cstring>
#include <vector>

namespace
{

simkernel::Options bench_options()
{
    simkernel::Options o;
    o.use_instrument_files = false;
    return o;
}

void store_record(benchmark::State &state, bool fresh)
{
    simplat::ScopedInstrument instrument(1e7);
    simkernel::Module module(bench_options());
    simkernel::set_log_capture(false);
    struct bus_lines *lines = module.lines();
    std::vector<uint8_t> record(96);
    for (size_t i = 0; i < record.size(); i++)
        record[i] = static_cast<uint8_t>(i * 13);
    // the EEPROM the store starts from: a fresh layout, or one holding the record
    memset(lines->eeprom.mem, 0, AT24C512_SIZE);
    module.load();
    if (!fresh) {
        const int fd = plat_open("/dev/optic0", O_RDWR);
        plat_write(fd, record.data(), record.size());
        plat_close(fd);
    }
    module.unload();
    std::vector<uint8_t> start(lines->eeprom.mem, lines->eeprom.mem + AT24C512_SIZE);

    uint64_t line_ops = 0, reg_writes = 0, bus_ops = 0, waited = 0, stores = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(lines->eeprom.mem, start.data(), start.size());
        module.load();
        const int fd = plat_open("/dev/optic0", O_RDWR);
        bus_lines_reset_counts(lines);
        const uint64_t waited_before = simkernel::waited_us();
        const uint64_t delays_before = simkernel::short_delays();
        state.ResumeTiming();
        if (plat_write(fd, record.data(), record.size()) != 96)
            state.SkipWithError("store failed");
        state.PauseTiming();
        line_ops += simkernel::short_delays() - delays_before;
        reg_writes += bus_lines_line_writes(lines);
        bus_ops += bus_lines_operations(lines);
        waited += simkernel::waited_us() - waited_before;
        stores++;
        plat_close(fd);
        module.unload();
        state.ResumeTiming();
    }
    state.counters["line_ops"] = static_cast<double>(line_ops) / stores;
    state.counters["reg1_writes"] = static_cast<double>(reg_writes) / stores;
    state.counters["bus_ops"] = static_cast<double>(bus_ops) / stores;
    state.counters["bus_time_ms"] = static_cast<double>(waited) / stores / 1000.0;
    simkernel::set_log_capture(true);
}

void BM_StoreRecordFreshLayout(benchmark::State &state)
{
    store_record(state, true);
}
void BM_StoreRecordRewrite(benchmark::State &state)
{
    store_record(state, false);
}

BENCHMARK(BM_StoreRecordFreshLayout)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StoreRecordRewrite)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
