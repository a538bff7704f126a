#include "core/books/Backup.h"

#include "core/state/Globals.h"
#include "platform/store/Services.h"
#include "platform/store/Files.h"
#include "platform/store/RecordStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace orv {

namespace {
bool IsRecordFileName(const QString &name) { return name.endsWith(QLatin1String(".edb"), Qt::CaseInsensitive); }

QString LiveLibFolder() { return NativePath(G().session.workFolder + QStringLiteral("\\lib")); }
QString WorkBackupFolder() { return NativePath(G().session.workFolder + QStringLiteral("\\backup")); }

bool Readable(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return !IsRecordFileName(path) || RecordStore::Check(path).isEmpty();
}
// The file a backup copies: in network mode the record files are the host's, which the user
// works on; layouts and the workstation's own files come from the local lib.
QString SourceOf(const QDir &localLib, const QString &name)
{
    const QString folder = G().session.dataFolder;
    if (folder.startsWith(QLatin1String("\\\\"))) {
        const QString host = NativePath(folder + QStringLiteral("lib\\") + name);
        if (!host.isEmpty() && QFileInfo(host).isFile()) return host;
    }
    return localLib.filePath(name);
}
} // namespace

CopyCount CopyLibFilesInto(const QString &folder)
{
    RecordStore::CommitAll();
    const QDir lib(LiveLibFolder()), to(folder);
    CopyCount count;
    if (!to.exists()) {
        count.failed = int(FindFiles(lib.path(), QStringLiteral("*.*")).size());
        count.missingFolder = to.absolutePath();
        return count;
    }
    for (const QString &name : FindFiles(lib.path(), QStringLiteral("*.*"))) {
        const QString why = CopyChecked(SourceOf(lib, name), to.filePath(name));
        if (why.isEmpty()) {
            ++count.copied;
        } else {
            ++count.failed;
            count.failures << name + QStringLiteral("：") + why;
        }
    }
    return count;
}

CopyCount BackupLibFiles() { return CopyLibFilesInto(WorkBackupFolder()); }

QString FailureLines(const CopyCount &count, const QString &verb)
{
    if (count.failed == 0) return QString();
    if (!count.missingFolder.isEmpty())
        return QStringLiteral("\n文件夹不存在，%1个文件未能%2：\n%3").arg(count.failed).arg(verb.left(2), count.missingFolder);
    return QStringLiteral("\n以下%1个文件未能%2：\n").arg(count.failed).arg(verb) + count.failures.join(QLatin1Char('\n'));
}

void BackupAllData()
{
    const CopyCount c = BackupLibFiles();
    MessageBox(QString::number(c.copied) + QStringLiteral("个文件被备份！") + FailureLines(c, QStringLiteral("备份（原有的备份副本保持不变）")));
}

CopyCount RestoreLibFiles()
{
    RecordStore::CommitAll();
    CopyCount count;
    for (const QString &name : FindFiles(LiveLibFolder(), QStringLiteral("*.*"))) {
        const QString from = QDir(QStringLiteral("backup")).filePath(name);
        if (!QFileInfo(from).isFile()) continue;
        // A damaged copy would break the live file: the live file stays.
        QString why = IsRecordFileName(name) ? RecordStore::Check(from) : QString();
        if (why.isEmpty() && !CopyFileOver(from, QDir(QStringLiteral("lib")).filePath(name))) why = QStringLiteral("复制失败");
        if (why.isEmpty()) {
            ++count.copied;
        } else {
            ++count.failed;
            count.failures << name + QStringLiteral("：") + why;
        }
    }
    RecordStore::ReloadAll();
    return count;
}

HistoryRestoreResult RestoreHistoryFiles(const QString &historyFolder, const QString &libFolder)
{
    HistoryRestoreResult result;
    RecordStore::CommitAll();
    const QDir from(historyFolder), lib(libFolder);
    QStringList names = FindFiles(historyFolder, QStringLiteral("*.e*"));
    names.removeAll(kHistoryMarker); // marks the folder; no data of the program
    // A journal left beside a copied file would be played back into the live file.
    names.removeIf([](const QString &n) { return n.endsWith(QLatin1String("-journal")) || n.endsWith(QLatin1String("-wal")) || n.endsWith(QLatin1String("-shm")); });
    for (const QString &name : names)
        if (!Readable(from.filePath(name))) result.unreadable << name;
    if (!result.unreadable.isEmpty()) return result;

    // Stage beside lib (same volume): the history files, then the live files they replace.
    QTemporaryDir stage(QDir(lib.absoluteFilePath(QStringLiteral(".."))).filePath(QStringLiteral(".restore-XXXXXX")));
    if (!stage.isValid() || !QDir(stage.path()).mkdir(QStringLiteral("new")) || !QDir(stage.path()).mkdir(QStringLiteral("old"))) {
        result.failedFile = libFolder;
        return result;
    }
    const QDir fresh(stage.filePath(QStringLiteral("new"))), saved(stage.filePath(QStringLiteral("old")));
    for (const QString &name : names) {
        if (!QFile::copy(from.filePath(name), fresh.filePath(name))) {
            result.unreadable << name;
            return result;
        }
        if (QFileInfo(lib.filePath(name)).isFile() && !QFile::copy(lib.filePath(name), saved.filePath(name))) {
            result.failedFile = name;
            return result;
        }
    }

    QStringList replaced;
    for (const QString &name : names) {
        if (CopyFileOver(fresh.filePath(name), lib.filePath(name))) {
            replaced << name;
            continue;
        }
        result.failedFile = name;
        for (const QString &back : replaced) {
            if (QFileInfo(saved.filePath(back)).isFile()) CopyFileOver(saved.filePath(back), lib.filePath(back));
            else {
                RecordStore::Release(lib.filePath(back));
                QFile::remove(lib.filePath(back));
            }
        }
        RecordStore::ReloadAll();
        return result;
    }
    RecordStore::ReloadAll();
    result.ok = true;
    return result;
}

} // namespace orv
