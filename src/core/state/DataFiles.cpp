#include "core/state/DataFiles.h"

#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "platform/store/Services.h"
#include "platform/store/Files.h"

#include <QFileInfo>

namespace orv {

SharedSources::SharedSources(QObject *parent) : QObject(parent)
{
    for (auto &s : sources_) s = new DataSource(this);
    printSource_ = new DataSource(this);
}

QString SharedFileName(int n)
{
    const auto &s = SharedFileSchemas();
    return n >= 1 && n <= s.size() ? s[n - 1].name : QString();
}

namespace {
// The files that grow with every slip: read when first used, not when the main window opens.
bool OpenedOnFirstUse(const QString &name)
{
    static const QStringList movements = {QStringLiteral("质检库"),   QStringLiteral("出库记录"),   QStringLiteral("入库记录"),
                                          QStringLiteral("盘点记录"), QStringLiteral("结帐记录"),   QStringLiteral("领料申请"),
                                          QStringLiteral("车间仓库"), QStringLiteral("车间损耗库"), QStringLiteral("订货记录")};
    return movements.contains(name);
}

// The user must know that these show nothing and keep nothing until they can be opened,
// and in which folder they lie. Each entry: file name, or "name：why".
void ReportUnopened(const QString &folder, const QStringList &files)
{
    MessageBox(QStringLiteral("以下数据文件无法打开，其中的数据不能显示和保存：\n%1\n%2").arg(folder, files.join(QLatin1Char('\n'))));
}

QString UnopenedEntry(int n, const QString &why)
{
    return SharedFileName(n) + QStringLiteral(".edb")
           + (why.isEmpty() || why == QStringLiteral("文件不存在") ? QString() : QStringLiteral("：") + why);
}
} // namespace

void BindDataFiles(SharedSources &units)
{
    Globals &g = G();
    g.session.workFolder = CurrentFolder();
    g.session.tempDbPath = g.session.workFolder + QStringLiteral("\\lib\\临时库.edb");
    for (int n = 1; n <= 20; ++n) *SharedPathGlobal(n) = g.session.dataFolder + QStringLiteral("lib\\") + SharedFileName(n) + QStringLiteral(".edb");
    const QString folder = QFileInfo(NativePath(g.session.dataFolder + QStringLiteral("lib\\"))).absoluteFilePath();
    QStringList missing;
    for (int n = 1; n <= 20; ++n) {
        QString why;
        const bool bound = OpenedOnFirstUse(SharedFileName(n))
                               ? units.source(n)->bindOnFirstUse(*SharedPathGlobal(n), [folder, n](const QString &late) {
                                     ReportUnopened(folder, {UnopenedEntry(n, late)});
                                 })
                               : units.source(n)->bind(*SharedPathGlobal(n), &why);
        if (!bound) missing << UnopenedEntry(n, why);
    }
    if (!missing.isEmpty()) ReportUnopened(folder, missing);
    // A folder the program cannot write into is said at once, not at the first write.
    const QFileInfo lib(folder);
    if (lib.isDir() && !lib.isWritable()) MessageBox(QStringLiteral("数据文件夹只读，数据不能保存：\n%1").arg(lib.absoluteFilePath()));
    g.data.printSource = units.printSource();
    g.data.printGrid = units.printGrid;
    for (int n = 1; n <= 20; ++n) *SharedSourceGlobal(n) = units.source(n);
}

} // namespace orv
