// What the optical windows share beyond the chrome of every window.
#pragma once

#include "gui/window.h"

// The back button of every optical window: to the optical menu.
int NavigateToOpticalMenu(GUIWINDOW *pFrom);
