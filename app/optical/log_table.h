// The logarithm table that turns signal differences (ADC counts) into a
// logarithmic trace: one look-up per sample instead of one log10 each.
#pragma once

enum { LOG_SIG_TABLE_SIZE = 65536 };

// Entry 0 is 0.0; entry i is 5 x log10(i). A difference d is looked up at
// d + 1, so a difference of 0 gives 0.0.
extern float LogSigTable[LOG_SIG_TABLE_SIZE];

void LogTableCreat(void);
