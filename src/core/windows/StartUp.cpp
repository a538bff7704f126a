/*
 * Puts the export's row and cell HTML fragments into the shared print state, and runs the login
 * window modally as the program's start.
 */
#include "core/windows/StartUp.h"

#include "core/state/Globals.h"
#include "core/windows/LoginWindow.h"
#include "platform/ui/Dialogs.h"

namespace orv {

void InitGlobals()
{
    // Only keys 1 to 5 are written; any other key of the fragment store is left as it was.
    auto &f = G().print.htmlFragments;
    f[1] = QStringLiteral("<tr height=19 style='mso-height-source:userset;height:14.25pt'>");
    f[2] = QStringLiteral("<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>");
    f[3] = QStringLiteral("</td>");
    f[4] = QStringLiteral("<td class=xl24 width=72 style='border-left:none;width:54pt'>");
    f[5] = QStringLiteral("</tr>");
}

int StartUp()
{
    LoginWindow login;
    RunModal(&login);
    // The result is 0 whatever way the login run ended.
    return 0;
}

} // namespace orv
