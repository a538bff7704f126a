#include "core/state/Installation.h"
#include "core/frame/Modules.h"
#include "core/windows/StartUp.h"
#include "platform/ui/Dialogs.h"
#include "platform/store/RecordStore.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    // Windows come and go through their own modal runs; the program ends when StartUp returns.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own dialogs (printer, file, colour) speak Chinese like the rest of the program.
    orv::UseChineseLocale();

    orv::SetUi(nullptr); // the real dialogs answer every prompt
    QString error;
    if (!orv::PrepareProgramFolder(&error)) {
        orv::MessageBox(error);
        return 1;
    }
    orv::InitGlobals();
    orv::RecordStore::WatchUserActions();
    orv::ShowLoadsOnProgressBars();
    orv::RegisterCoreModules();
    orv::RegisterMovementModules();
    orv::RegisterPartnerModules();
    orv::RegisterReportModules();
    const int code = orv::StartUp();
    orv::RecordStore::CommitAll();
    return code;
}
