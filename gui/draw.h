// The five drawing primitives, in the current pen's colour on the current
// framebuffer map. Results, checked in this order: -1 no current palette,
// -2 no current pen, -3 no current map, -4 a coordinate outside the screen
// (nothing is drawn: primitives are refused, never clipped), -5 a screen
// depth other than 8, 16, 24 or 32; 0 after drawing.
#pragma once

int DrawPixel(unsigned int uiPixelX, unsigned int uiPixelY);
// Both ends included.
int DrawLine(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
             unsigned int uiEndY);
// Corners in any order.
int DrawRectangle(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
                  unsigned int uiEndY);
int DrawBlock(unsigned int uiStartX, unsigned int uiStartY, unsigned int uiEndX,
              unsigned int uiEndY);
// The whole circle must lie on the screen.
int DrawCircle(unsigned int uiPointX, unsigned int uiPointY, unsigned int uiCircleR);
