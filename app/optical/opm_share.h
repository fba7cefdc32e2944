// The state the fixture windows share: whether the fixture is connected
// and what the adjust window last asked its tuning worker to do.
#pragma once

#include "gui/thread.h"

struct ShareData {
    GUIMUTEX mutex; // guards the fields below
    unsigned short usIsConnect;
    unsigned short usCurrAnalog;
    unsigned short usCurrWaveLen;
    unsigned short usStart;
    unsigned short usDoneFlag;
};

extern ShareData OPMGUIShare;
