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

void BindDataFiles(SharedSources &units)
{
    Globals &g = G();
    g.session.workFolder = CurrentFolder();
    g.session.tempDbPath = g.session.workFolder + QStringLiteral("\\lib\\临时库.edb");
    for (int n = 1; n <= 20; ++n) *SharedPathGlobal(n) = g.session.dataFolder + QStringLiteral("lib\\") + SharedFileName(n) + QStringLiteral(".edb");
    QStringList missing;
    for (int n = 1; n <= 20; ++n) {
        QString why;
        if (!units.source(n)->bind(*SharedPathGlobal(n), &why))
            missing << SharedFileName(n) + QStringLiteral(".edb")
                           + (why.isEmpty() || why == QStringLiteral("文件不存在") ? QString() : QStringLiteral("：") + why);
    }
    // The user must know that these show nothing and keep nothing until they can be opened,
    // and in which folder they lie.
    if (!missing.isEmpty())
        MessageBox(QStringLiteral("以下数据文件无法打开，其中的数据不能显示和保存：\n%1\n%2")
                       .arg(QFileInfo(NativePath(g.session.dataFolder + QStringLiteral("lib\\"))).absoluteFilePath(), missing.join(QLatin1Char('\n'))));
    // A folder the program cannot write into is said at once, not at the first write.
    const QFileInfo lib(NativePath(g.session.dataFolder + QStringLiteral("lib\\")));
    if (lib.isDir() && !lib.isWritable())
        MessageBox(QStringLiteral("数据文件夹只读，数据不能保存：\n%1").arg(lib.absoluteFilePath()));
    g.data.printSource = units.printSource();
    g.data.printGrid = units.printGrid;
    for (int n = 1; n <= 20; ++n) *SharedSourceGlobal(n) = units.source(n);
}

} // namespace orv
