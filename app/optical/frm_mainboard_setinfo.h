// The main-board FCT window's info text setter, called by the optical module services from
// whatever thread runs them. The window copies the text; a call while the
// window is not shown does nothing.
#pragma once

int FrmMainBoardSetInfo(char *pInfo);
