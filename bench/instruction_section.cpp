#include "bench/instruction_section.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// What each marker writes, so that no two markers have the same body.
volatile int g_iSectionState;

} // namespace

extern "C" {

__attribute__((noipa)) void fct_section_begin(void)
{
    g_iSectionState = 1;
}

__attribute__((noipa)) void fct_section_end(void)
{
    g_iSectionState = 2;
}
}

void RecordSectionName(const std::string &name)
{
    const char *strPath = getenv("FCT_SECTION_NAMES");
    if (strPath == nullptr)
        return;
    FILE *pFile = fopen(strPath, "a");
    if (pFile == nullptr) {
        perror(strPath);
        exit(1);
    }
    fprintf(pFile, "%s\n", name.c_str());
    fclose(pFile);
}
