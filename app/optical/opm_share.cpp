#include "app/optical/opm_share.h"

// Usable from program start: the connect toggle may run before any window
// that owns the share has been opened.
ShareData OPMGUIShare = {PTHREAD_MUTEX_INITIALIZER, 0, 0, 0, 0, 0};
