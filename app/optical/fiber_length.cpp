/*
 * Takes one trace, writes it to a numbered file and derives an offset from its reflection peaks.
 * The samples and their baseline mean go through LogTrace into LogSig, FindReflectionPeaks fills
 * the positions, and these are sorted before OffsetFromPeaks reads them. The offset decides the
 * verdict and is saved in the tuning record.
 */
#include "app/optical/fiber_length.h"

#include "app/optical/fiber_peaks.h"
#include "app/optical/numeric.h"
#include "app/optical/opm_status.h"
#include "app/optical/opm_tuning_io.h"
#include "app/optical/signal_acquisition.h"
#include "app/optical/trace_processing.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

S32 num;
// A replacement must return memory that free() accepts, because TraceBuffers releases it that way.
void *(*CalExFiberLenAlloc)(size_t size) = malloc;

namespace
{

constexpr S32 kSuccessOffset = 900;
const char *const kSuccess = "Adjust Success";
const char *const kError = "Adjust Error";

// The three working buffers, released when the check ends.
struct TraceBuffers {
    U16 *Data = static_cast<U16 *>(CalExFiberLenAlloc(sizeof(U16) * OPM_TRACE_SAMPLES));
    float *LogSig = static_cast<float *>(CalExFiberLenAlloc(sizeof(float) * OPM_TRACE_SAMPLES));
    float *DataTmp = static_cast<float *>(CalExFiberLenAlloc(sizeof(float) * OPM_TRACE_SAMPLES));
    TraceBuffers() = default;
    TraceBuffers(const TraceBuffers &) = delete;
    TraceBuffers &operator=(const TraceBuffers &) = delete;
    // Also runs on the early returns; free() ignores a buffer that was never obtained.
    ~TraceBuffers()
    {
        free(Data);
        free(LogSig);
        free(DataTmp);
    }
    bool Complete() const { return Data != nullptr && LogSig != nullptr && DataTmp != nullptr; }
};

// `result` needs room for 15 bytes, the longer verdict with its terminator.
void Verdict(char *result, const char *strVerdict)
{
    printf("--------------%s-------------\n", strVerdict);
    strcpy(result, strVerdict);
}

void PrintPositions(const int Position[FIBER_PEAKS])
{
    for (int i = 0; i < FIBER_PEAKS; i++)
        printf("Position[%d]=%d\n", i, Position[i]);
}

} // namespace

// Returns 0 when memory or the trace is lacking, and then leaves the tuning record as it was.
S32 CalExFiberLen(char *result)
{
    int Position[FIBER_PEAKS] = {0, 0, 0, 0, 0};
    TraceBuffers buffers;
    if (!buffers.Complete()) {
        puts("CalExFiberLen: no memory for the trace");
        Verdict(result, kError);
        return 0;
    }
    memset(buffers.Data, 0, sizeof(U16) * OPM_TRACE_SAMPLES);
    if (ExFiberLenSetParament(buffers.Data) != OPM_OK) {
        puts("CalExFiberLen: no trace from the FPGA");
        Verdict(result, kError);
        return 0;
    }

    char strPath[64];
    // The number rises with each trace obtained, so later checks in the same process do not
    // overwrite earlier files.
    snprintf(strPath, sizeof(strPath), "%s/LogSignal[%d].txt", OPM_USB_DIR, num++);
    WriteTraceFile(strPath, "w+", buffers.Data);
    plat_system("sync");

    const U16 BlackLevel =
        GetMeanUint16(buffers.Data + OPM_TRACE_BASELINE_START, OPM_TRACE_BASELINE);
    printf("BlackLevel = %d\n", BlackLevel);
    LogTrace(buffers.Data, BlackLevel, true, buffers.LogSig);
    memcpy(buffers.DataTmp, buffers.LogSig, sizeof(float) * OPM_TRACE_SAMPLES);
    FindReflectionPeaks(buffers.LogSig, buffers.DataTmp, Position);
    bubble_sort(Position, FIBER_PEAKS);
    PrintPositions(Position);
    PrintPositions(Position);

    const S32 OffsetPoint = OffsetFromPeaks(Position);
    printf("------OffsetPoint = %u--------\n", static_cast<unsigned>(OffsetPoint));
    Verdict(result, OffsetPoint >= kSuccessOffset ? kSuccess : kError);
    // Stored under either verdict: 899 is reported as an error but saved just as 900 is.
    pOpmTunning->OffsetPoint = OffsetPoint;
    SaveOpmTunning();
    return OffsetPoint;
}
