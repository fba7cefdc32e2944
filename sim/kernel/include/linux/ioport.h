/* Kernel shim: see sim_kapi.h. */
#include "../sim_kapi.h"
