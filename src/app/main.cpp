#include "core/Modules.h"
#include "platform/RecordStore.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    orv::RecordStore::WatchUserActions();
    orv::RegisterCoreModules();
    orv::RegisterMovementModules();
    orv::RegisterPartnerModules();
    orv::RegisterReportModules();
    return 0;
}
