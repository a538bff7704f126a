// Shows a main window on a fresh installation in a temporary folder, for screenshots:
//   bench_mainwindow [small]
#include "core/Globals.h"
#include "core/MainWindow.h"
#include "core/Schema.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool small = argc > 1 && QByteArray(argv[1]) == "small";
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    orv::CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    orv::G().currentUser.userName = QStringLiteral("admin");
    orv::RegisterCoreModules();
    orv::RegisterMovementModules();
    orv::RegisterPartnerModules();
    orv::RegisterReportModules();
    orv::RunMainWindow(small);
    return 0;
}
