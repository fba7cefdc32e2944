/*
 * Fills a table that reads as zeros until then, so LogTableCreat must run before any look-up;
 * entry 0 is set apart because log10(0) is minus infinity.
 */
#include "app/optical/log_table.h"

#include <cmath>

float LogSigTable[LOG_SIG_TABLE_SIZE];

void LogTableCreat(void)
{
    LogSigTable[0] = 0.0f;
    for (int i = 1; i < LOG_SIG_TABLE_SIZE; i++)
        LogSigTable[i] = 5.0f * log10f(static_cast<float>(i));
}
