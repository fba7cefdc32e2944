#include "opm_tuning.h"
