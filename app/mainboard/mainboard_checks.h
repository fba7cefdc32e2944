// The release handlers of the main-board window's check buttons and of
// its automatic run. Each runs in the window's thread.
#pragma once

int MainBoardBtnF1_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF2_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF3_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF5_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF6_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF31_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF41_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF51_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF61_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF71_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
int MainBoardBtnF52_Up(void *pInArg, int iInLen, void *pOutArg, int iOutLen);
