/*
 * Looks up the operator text of a status code and shows it on the info line of one of three
 * windows. The three handlers differ in the setter they hand to ShowStatus, which gets its text
 * from OPMStatusText.
 */
#include "app/optical/opm_status.h"

#include "app/optical/frm_mainboard_setinfo.h"
#include "app/optical/frm_adjust_setinfo.h"
#include "app/optical/frm_opm_setinfo.h"

#include <cstdio>

namespace
{

// Also fills the table's entries 0 and 10, so those indexes have a text.
const char *const kUnknownText = "Unkown Error.";

// Indexed by -code.
const char *const kStatusTexts[] = {
    kUnknownText,
    "Invalid Wave Length.",
    "Read Serial Time Out.",
    "Open Serial Failed.",
    "Read OPM Registor Failed.",
    "Write OPM Registor Failed.",
    "Initialize FPGA Failed.",
    "Open OPM Device Failed.",
    "Ajust try times out.",
    "Receive Data Length Error.",
    kUnknownText,
    "Receive Adc Chanel Error.",
    "Write Serial Failed.",
    "Reopen Serial.",
    "Acquisition Time Out.",
};

// Follows the table's length: 15 entries give -14. The cast comes before the minus because sizeof
// is unsigned and would wrap.
constexpr S32 kLowestCode = -static_cast<S32>(sizeof(kStatusTexts) / sizeof(kStatusTexts[0]) - 1);

// The setters take a writable text (they copy it), so the constant table
// entry is handed over in a buffer of its own.
S32 ShowStatus(int (*fnSetInfo)(char *), S32 iCode)
{
    // The longest texts have 26 characters, so 32 bytes hold them uncut.
    char strText[32];
    snprintf(strText, sizeof(strText), "%s", OPMStatusText(iCode));
    fnSetInfo(strText);
    return 0;
}

} // namespace

const char *OPMStatusText(S32 iCode)
{
    // Zero is refused as well, so OPM_OK reads as the unknown text.
    if (iCode >= 0 || iCode < kLowestCode)
        return kUnknownText;
    return kStatusTexts[-iCode];
}

S32 OPMAdjustErrorHandler(S32 iCode)
{
    return ShowStatus(FrmAdjustSetInfo, iCode);
}
S32 OPMOPMErrorHandler(S32 iCode)
{
    return ShowStatus(FrmOPMSetInfo, iCode);
}
S32 MainBoardErrorHandler(S32 iCode)
{
    return ShowStatus(FrmMainBoardSetInfo, iCode);
}
