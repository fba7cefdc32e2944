// The OPM FCT window's result panel as its checks write it. Each call
// takes the drawing lock for its display; while the window is not shown
// nothing is drawn.
#pragma once

enum { OPM_DATA_LINE_COUNT = 20 };

enum OPMChannelLine {
    OPM_CHANNEL_6300 = 0,
    OPM_CHANNEL_6301,
    OPM_CHANNEL_6303,
    OPM_CHANNEL_6307,
    OPM_CHANNEL_COUNT,
};

// A result line redrawn over black in the pass (white) or fail (orange)
// font, which it keeps.
void OPMShowDataLine(int iLine, const char *strText, bool bPassed);
// Every result line back to the pass font.
void OPMResetDataLineFonts(void);
// The panel drawn again, with the channel lines' texts on it.
void OPMShowResultPanel(void);
// The attenuator adjustment's line.
void OPMShowAdjustLine(const char *strText);
// A channel's line redrawn in the font it has, or in the pass or fail font.
void OPMShowChannelLine(OPMChannelLine Channel, const char *strText);
void OPMShowChannelVerdict(OPMChannelLine Channel, const char *strText, bool bPassed);
