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

QString LiveLibFolder() { return NativePath(G().workFolder + QStringLiteral("\\lib")); }
QString WorkBackupFolder() { return NativePath(G().workFolder + QStringLiteral("\\backup")); }

bool Readable(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return !IsRecordFileName(path) || RecordStore::Exists(path);
}
} // namespace

CopyCount CopyLibFilesInto(const QString &folder)
{
    RecordStore::CommitAll();
    const QDir lib(LiveLibFolder()), to(folder);
    CopyCount count;
    for (const QString &name : FindFiles(lib.path(), QStringLiteral("*.*")))
        ++(CopyFileOver(lib.filePath(name), to.filePath(name)) ? count.copied : count.failed);
    return count;
}

int BackupLibFiles() { return CopyLibFilesInto(WorkBackupFolder()).copied; }

void BackupAllData() { MessageBox(QString::number(BackupLibFiles()) + QStringLiteral("个文件被备份！")); }

int RestoreLibFiles()
{
    RecordStore::CommitAll();
    int copied = 0;
    for (const QString &name : FindFiles(LiveLibFolder(), QStringLiteral("*.*"))) {
        const QString from = QDir(QStringLiteral("backup")).filePath(name);
        if (!QFileInfo(from).isFile()) continue;
        if (IsRecordFileName(name) && !RecordStore::Exists(from)) continue; // would break the live file
        if (CopyFileOver(from, QDir(QStringLiteral("lib")).filePath(name))) ++copied;
    }
    RecordStore::ReloadAll();
    return copied;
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
