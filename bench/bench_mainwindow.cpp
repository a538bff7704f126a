// Shows a main window on a fresh installation in a temporary folder, for screenshots:
//   bench_mainwindow [large|small] [menu items to open, one after the other]
#include "core/state/Globals.h"
#include "core/windows/MainWindow.h"
#include "core/state/Schema.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool small = argc > 1 && QByteArray(argv[1]) == "small";
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    orv::CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    orv::G().session.currentUser.userName = QStringLiteral("admin");
    orv::RegisterCoreModules();
    orv::RegisterMovementModules();
    orv::RegisterPartnerModules();
    orv::RegisterReportModules();
    // Everything granted, so any menu entry can be opened.
    orv::UserRecord &u = orv::G().session.currentUser;
    u.settingsRight = u.statisticsRight = u.queryRight = u.inspectionRight = u.settlementRight = 1;
    u.stocktakingRight = u.workshopRight = u.stockOutRight = u.stockInRight = u.itemRight = 1;
    u.customerRight = u.priceRight = u.orderRight = 1;
    for (int i = 2; i < argc; ++i) {
        const int item = QByteArray(argv[i]).toInt();
        QTimer::singleShot(1500 + 500 * (i - 2), [item] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<orv::MainWindowBase *>(w); m && m->isVisible())
                    if (QTreeWidgetItem *it = m->itemAt(item)) it->setSelected(true);
        });
    }
    orv::RunMainWindow(small);
    return 0;
}
