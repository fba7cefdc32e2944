// What the main-board checks show and switch in their window: the input
// shield, the buttons' looks and the data area. Valid while the window is
// shown; every call comes from the window's thread.
#pragma once

enum MainBoardButton {
    MB_BTN_F1,
    MB_BTN_F2,
    MB_BTN_F3,
    MB_BTN_F4,
    MB_BTN_F5,
    MB_BTN_F6,
    MB_BTN_F7,
    MB_BTN_F11,
    MB_BTN_F21,
    MB_BTN_F31,
    MB_BTN_F41,
    MB_BTN_F51,
    MB_BTN_F61,
    MB_BTN_F71,
    MB_BTN_F12,
    MB_BTN_F22,
    MB_BTN_F32,
    MB_BTN_F42,
    MB_BTN_F52,
    MB_BTN_COUNT
};

// White for "pass", orange for "fail"; several checks show a failure in
// the pass font.
enum class ResultFont { Pass, Fail };

constexpr int kMainBoardResultLines = 20;

// While on, a full-screen picture above every button takes all touches.
void MainBoardShield(bool bOn);
void MainBoardButtonPressed(MainBoardButton Button);
void MainBoardButtonReleased(MainBoardButton Button);

// The frame of the data area, which covers every result shown in it.
void MainBoardShowDataFrame();
// The single result text in the middle of the frame, shown over a freshly
// drawn frame.
void MainBoardShowResult(const char *strText, ResultFont Font);
// The SD-card check's result text, at the same place.
void MainBoardShowSdCardResult(const char *strText, ResultFont Font);
// Result line k (0 to 19), drawn over black in its own rectangle.
void MainBoardShowResultLine(int k, const char *strText, ResultFont Font);
// Result line k drawn over whatever is there, with a new text, or with the
// text and font it holds.
void MainBoardDrawResultLine(int k, const char *strText, ResultFont Font);
void MainBoardRedrawResultLine(int k);
void MainBoardSetResultLineFont(int k, ResultFont Font);
