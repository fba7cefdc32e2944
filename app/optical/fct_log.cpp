/*
 * Opens and closes the file for each entry, so no handle stays open between entries.
 */
#include "app/optical/fct_log.h"

#include "platform/platform.h"

void FCT_LOG(const char *log)
{
    if (log == nullptr)
        return;
    FILE *pFile = plat_fopen(FCT_LOG_PATH, "a");
    if (pFile == nullptr)
        return;
    fprintf(pFile, "%s\n", log);
    fclose(pFile);
}
