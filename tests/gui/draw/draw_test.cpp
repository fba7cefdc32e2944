/*
 * Tests the drawing primitives by comparing the set of pixels they touch with a set worked out by
 * hand or by a simple loop. Screen memory is cleared between drawings that are compared, so each
 * set belongs to one call. Later tests cover the refusal codes, -4 for coordinates and -5 for
 * depth, and the stored form of a colour at each pixel depth.
 */
#include "tests/gui/draw/screen_fixture.h"

#include "gui/draw.h"

#include <cstring>

namespace
{

class DrawTest : public ScreenTest
{
  protected:
    // White differs from cleared memory, so drawn pixels can be told from untouched ones.
    DrawTest() { pen_->uiPenColor = 0xFFFFFF; }
};

struct LineCase {
    unsigned int x0, y0, x1, y1;
    PixelSet expected;
};

TEST_F(DrawTest, LinesFollowBresenhamFromTheUpperEnd)
{
    // From 0,0 to 3,1 the line falls a third of a row per column: 0.33 stays on row 0 and 0.67
    // rounds to row 1. The same line with its ends exchanged must give the same pixels. The rest
    // cover a single point, steep, leftward, diagonal, horizontal and vertical lines.
    const LineCase cases[] = {
        {5, 5, 5, 5, {{5, 5}}},
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {3, 0, 0, 1, {{3, 0}, {2, 0}, {1, 1}, {0, 1}}},
        {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {7, 2, 3, 2, {{3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}},
        {1, 4, 1, 1, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
    };
    for (const LineCase &c : cases) {
        memset(screen_->memory(), 0, screen_->memory_bytes());
        ASSERT_EQ(DrawLine(c.x0, c.y0, c.x1, c.y1), 0);
        EXPECT_EQ(Touched(), c.expected)
            << "line " << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

TEST_F(DrawTest, LongSlopedLineHasOnePixelPerMajorStep)
{
    ASSERT_EQ(DrawLine(799, 0, 0, 479), 0);
    const PixelSet touched = Touched();
    // The line spans 799 columns but only 479 rows, so x is the major axis and gets one pixel for
    // each of its 800 columns, both ends included.
    EXPECT_EQ(touched.size(), 800u);
    EXPECT_EQ(touched.count({799, 0}), 1u);
    EXPECT_EQ(touched.count({0, 479}), 1u);
}

TEST_F(DrawTest, BlockAndRectangleTakeTheirCornersInAnyOrder)
{
    ASSERT_EQ(DrawBlock(10, 20, 5, 8), 0);
    const PixelSet swapped = Touched();
    memset(screen_->memory(), 0, screen_->memory_bytes());
    ASSERT_EQ(DrawBlock(5, 8, 10, 20), 0);
    EXPECT_EQ(Touched(), swapped);
    PixelSet filled;
    // Both corners belong to the block: 6 columns by 13 rows, 78 pixels.
    for (unsigned int y = 8; y <= 20; y++)
        for (unsigned int x = 5; x <= 10; x++)
            filled.insert({x, y});
    EXPECT_EQ(swapped, filled);

    memset(screen_->memory(), 0, screen_->memory_bytes());
    ASSERT_EQ(DrawRectangle(10, 20, 5, 8), 0);
    PixelSet outline;
    // The outline is the filled set less its interior, leaving 34 of the 78 pixels.
    for (const auto &p : filled) {
        if (p.first == 5 || p.first == 10 || p.second == 8 || p.second == 20)
            outline.insert(p);
    }
    EXPECT_EQ(Touched(), outline);
}

TEST_F(DrawTest, CircleIsTheMidpointOutline)
{
    ASSERT_EQ(DrawCircle(50, 60, 2), 0);
    const PixelSet expected = {{50, 62}, {50, 58}, {52, 60}, {48, 60}, {51, 62}, {49, 62},
                               {51, 58}, {49, 58}, {52, 61}, {48, 61}, {52, 59}, {48, 59}};
    EXPECT_EQ(Touched(), expected);

    memset(screen_->memory(), 0, screen_->memory_bytes());
    // Centre 10 with radius 10 reaches exactly column 0 and row 0, the closest to the edges a
    // circle may come without being refused.
    ASSERT_EQ(DrawCircle(10, 10, 10), 0);
    const PixelSet touched = Touched();
    for (const auto &p : {std::make_pair(0u, 10u), {20u, 10u}, {10u, 0u}, {10u, 20u}})
        EXPECT_EQ(touched.count(p), 1u) << p.first << "," << p.second;
    // Mirroring about column 10 maps x to 20 - x. Exchanging x and y is a symmetry only because
    // both centre coordinates are 10. Together the two imply the vertical mirror as well.
    for (const auto &p : touched) {
        EXPECT_EQ(touched.count({20 - p.first, p.second}), 1u) << "mirror of " << p.first;
        EXPECT_EQ(touched.count({p.second, p.first}), 1u) << "transpose of " << p.first;
    }
}

struct RefusedCase {
    const char *name;
    int (*draw)();
};

TEST_F(DrawTest, PrimitivesReachingOffTheScreenAreRefusedWhole)
{
    // The last valid column is 799 and the last row 479, so most cases overstep by a single pixel:
    // 10 - 11 is -1, 790 + 10 is 800. The huge radius guards against wrapping: in 32 bits 400 +
    // 0xFFFFFFFF is 399, which would look like a column on the screen.
    const RefusedCase cases[] = {
        {"block to x 800", [] { return DrawBlock(0, 0, 800, 10); }},
        {"pixel at y 480", [] { return DrawPixel(3, 480); }},
        {"line to x 800", [] { return DrawLine(0, 0, 800, 5); }},
        {"rectangle to y 480", [] { return DrawRectangle(0, 0, 10, 480); }},
        {"circle over the left edge", [] { return DrawCircle(10, 10, 11); }},
        {"circle over the right edge", [] { return DrawCircle(790, 240, 10); }},
        {"circle over the bottom edge", [] { return DrawCircle(400, 470, 10); }},
        {"huge circle", [] { return DrawCircle(400, 240, 0xFFFFFFFFu); }},
    };
    for (const RefusedCase &c : cases) {
        EXPECT_EQ(c.draw(), -4) << c.name;
        // No clearing is needed between cases, because a refused primitive must not leave even its
        // visible part behind.
        EXPECT_TRUE(Touched().empty()) << c.name;
    }
}

TEST_F(DrawTest, DepthOutsideTheFamilyIsReportedAfterTheCoordinates)
{
    fbmap_->uiPixelBits = 12;
    // Both the column and the depth are wrong here, and the coordinate code must win.
    EXPECT_EQ(DrawPixel(800, 0), -4);
    EXPECT_EQ(DrawPixel(1, 1), -5);
    fbmap_->uiPixelBits = 16;
}

struct EncodingCase {
    unsigned int bits;
    uint32_t stored;
};

// One colour through every depth: RGB565 whatever the device's fields,
// blue-green-red bytes, the word unchanged, and the nearest palette entry.
TEST_F(DrawTest, PenColourIsStoredInTheScreenEncoding)
{
    // Entry 7 is 8, 8 and 16 away from the pen's F8, A8, 00: near but not equal, so depth 8 has to
    // search for the nearest entry.
    palette_->pRedValue[7] = 0xF0;
    palette_->pGreenValue[7] = 0xA0;
    palette_->pBlueValue[7] = 0x10;
    // For 16 bits, F8 keeps its top five bits 11111, A8 its top six 101010 and blue is 00000,
    // which together make 0xFD40.
    const EncodingCase cases[] = {{16, 0xFD40}, {24, 0xF8A800}, {32, 0x00F8A800}, {8, 7}};
    for (const EncodingCase &c : cases) {
        UseScreen(simscreen::PanelLayout(c.bits));
        pen_->uiPenColor = 0x00F8A800;
        // The plus turns each lambda into a plain function pointer, giving the list the single
        // type the loop needs. Every shape includes its starting point, so one pixel can be
        // checked for all four.
        for (int (*draw)(unsigned int, unsigned int) :
             {+[](unsigned int x, unsigned int y) { return DrawPixel(x, y); },
              +[](unsigned int x, unsigned int y) { return DrawBlock(x, y, x + 2, y); },
              +[](unsigned int x, unsigned int y) { return DrawLine(x, y, x, y + 2); },
              +[](unsigned int x, unsigned int y) { return DrawLine(x, y, x + 2, y + 1); }}) {
            memset(screen_->memory(), 0, screen_->memory_bytes());
            ASSERT_EQ(draw(11, 13), 0) << c.bits;
            EXPECT_EQ(Raw(11, 13), c.stored) << c.bits << " bits";
            if (c.bits == 32) {
                EXPECT_EQ(screen_->memory()[(13 * 800 + 11) * 4 + 3], 0) << "fourth byte";
            }
        }
    }
}

} // namespace
