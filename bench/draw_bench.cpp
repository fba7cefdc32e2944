// The drawing layer's hot paths on the simulated 16-bit panel, each also
// reported as a ratio to memcpy of the screen bytes it writes, timed in
// the same run ("x_memcpy": how many copies of those bytes one operation
// costs).
#include "gui/bitmap.h"
#include "gui/colour.h"
#include "gui/draw.h"
#include "gui/framebuffer.h"
#include "gui/guichar.h"
#include "gui/palette.h"
#include "gui/pen.h"
#include "gui/text.h"
#include "platform/sim/sim_platform.h"
#include "sim/screen/framebuffer.h"
#include "sim/instrument/supplied_files.h"
#include "tools/bitmaps/bmp_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace
{

constexpr unsigned int kWidth = 800;
constexpr unsigned int kHeight = 480;
constexpr size_t kScreenBytes = kWidth * kHeight * 2;
const char *const kFullScreenBmp = "/app/fct/bitmap/bench_full_screen.bmp";

// A full-screen 24-bit picture with a different colour in every pixel.
BmpPicture FullScreenPicture()
{
    BmpPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.depth = 24;
    picture.pixels.reserve(kWidth * kHeight * 3);
    for (unsigned int y = 0; y < kHeight; y++) {
        for (unsigned int x = 0; x < kWidth; x++)
            picture.pixels.insert(
                picture.pixels.end(),
                {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)});
    }
    return picture;
}

// The panel, the supplied files and the environment's resources.
class Instrument
{
  public:
    Instrument()
    {
        std::string error;
        if (!siminstrument::InstallSuppliedFiles(error))
            throw std::runtime_error(error);
        if (!WriteBmpFile(FullScreenPicture(), simplat::host_path(kFullScreenBmp), error))
            throw std::runtime_error(error);
        simscreen::InstallFramebuffer();
        fbmap_ = CreateFbmap("/dev/fb0", GUIFB_DIRECT, kWidth, kHeight, DefaultFbThread);
        palette_ = CreatePalette(256);
        pen_ = CreatePen(1, 1, 0x3C3028);
        font_ = CreateFont("/app/fct/font/unicode.fnt", 16, 16, 0xFFFFFF, GUI_NO_COLOR);
        if (fbmap_ == nullptr || palette_ == nullptr || pen_ == nullptr || font_ == nullptr)
            throw std::runtime_error("cannot set up the screen and its resources");
        SetCurrFbmap(fbmap_);
        SetCurrPalette(palette_);
        SetCurrPen(pen_);
        SetCurrFont(font_);
    }
    ~Instrument()
    {
        DestroyFont(&font_);
        DestroyPen(&pen_);
        DestroyPalette(&palette_);
        DestroyFbmap(&fbmap_);
    }

  private:
    simplat::ScopedInstrument root_;
    GUIFBMAP *fbmap_ = nullptr;
    GUIPALETTE *palette_ = nullptr;
    GUIPEN *pen_ = nullptr;
    GUIFONT *font_ = nullptr;
};

Instrument &TheInstrument()
{
    static Instrument instrument;
    return instrument;
}

// Nanoseconds of one memcpy of `bytes`, the fastest of a few batches.
double MemcpyNanoseconds(size_t bytes)
{
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    double best = 1e30;
    for (int batch = 0; batch < 5; batch++) {
        const auto start = std::chrono::steady_clock::now();
        constexpr int kCopies = 50;
        for (int i = 0; i < kCopies; i++) {
            from[i % bytes] = static_cast<uint8_t>(i);
            memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double, std::nano> spent =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / kCopies);
    }
    return best;
}

// Runs `operation` for the benchmark's iterations and reports its time per
// iteration against memcpy of the screen bytes it writes.
template <typename Operation>
void MeasureAgainstMemcpy(benchmark::State &state, size_t screen_bytes, Operation operation)
{
    TheInstrument();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        operation();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    const double per_iteration = spent.count() / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = per_iteration / MemcpyNanoseconds(screen_bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen_bytes));
}

void BM_DecodeAndDisplayFullScreenBmp(benchmark::State &state)
{
    MeasureAgainstMemcpy(state, kScreenBytes, [] {
        GUIBITMAP *pBitmap = CreateBitmap(kFullScreenBmp, 0, 0);
        if (DisplayBitmap(pBitmap) != 0)
            abort();
        DestroyBitmap(&pBitmap);
    });
}
BENCHMARK(BM_DecodeAndDisplayFullScreenBmp)->Unit(benchmark::kMillisecond);

void BM_DisplayDecodedFullScreenImage(benchmark::State &state)
{
    TheInstrument();
    GUIBITMAP *pBitmap = CreateBitmap(kFullScreenBmp, 0, 0);
    if (LoadBitmapImage(pBitmap) != 0)
        abort();
    MeasureAgainstMemcpy(state, kScreenBytes, [pBitmap] { DisplayImage(pBitmap->pBitmapImg); });
    DestroyBitmap(&pBitmap);
}
BENCHMARK(BM_DisplayDecodedFullScreenImage)->Unit(benchmark::kMicrosecond);

// Forty glyphs, loaded from the font file and drawn; the screen bytes are
// those of the glyph cells drawn.
void BM_LoadAndDisplayText40(benchmark::State &state)
{
    TheInstrument();
    GUICHAR *pString = TransString("Voltage Check 3.30V OK; APD 41.5V T25.0C");
    GUITEXT *pProbe = CreateText(pString, 0, 0);
    LoadTextMatrix(pProbe);
    size_t cell_bytes = 0;
    for (unsigned int i = 0; i < pProbe->uiTextLength; i++)
        cell_bytes += pProbe->ppTextMatrix[i]->uiRealWidth * 16 * 2;
    DestroyText(&pProbe);
    MeasureAgainstMemcpy(state, cell_bytes, [pString] {
        GUITEXT *pText = CreateText(pString, 20, 458);
        SetTextView(630, 16, pText);
        if (DisplayText(pText) != 0)
            abort();
        DestroyText(&pText);
    });
    free(pString);
}
BENCHMARK(BM_LoadAndDisplayText40)->Unit(benchmark::kMicrosecond);

void BM_DrawBlockFullScreen(benchmark::State &state)
{
    MeasureAgainstMemcpy(state, kScreenBytes, [] { DrawBlock(0, 0, kWidth - 1, kHeight - 1); });
}
BENCHMARK(BM_DrawBlockFullScreen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
