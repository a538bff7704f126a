#include "core/books/Backup.h"

#include "core/state/Globals.h"
#include "platform/store/Services.h"
#include "platform/store/Files.h"
#include "platform/store/RecordStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace orv {

namespace {
// Inside a copy folder: the staging folder of a backup under way, the mark that every copy in it
// is sound (they are being moved in), and the lock of one backup or restore at a time.
const QString kStaging = QStringLiteral(".orvane-staging");
const QString kStagedWhole = QStringLiteral(".whole");
const QString kFolderLock = QStringLiteral(".orvane-lock");
// Rounds of copies taken while no lock keeps other workstations' commits out; then the files
// still changing are taken under read locks.
constexpr int kFreeRounds = 2;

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

// A backup staged whole and killed while moving its copies in is finished; one killed while
// copying is dropped (no copy of the folder was touched yet). False when it cannot be.
bool SettleStaging(const QDir &folder)
{
    const QDir stage(folder.filePath(kStaging));
    if (!stage.exists()) return true;
    if (QFileInfo(stage.filePath(kStagedWhole)).isFile())
        for (const QString &name : FindFiles(stage.path(), QStringLiteral("*")))
            if (name != kStagedWhole && !PutInPlace(stage.filePath(name), folder.filePath(name))) return false;
    return QDir(stage.path()).removeRecursively();
}

// A copy folder taken for one backup or restore: another program's use of it waits (a lock that
// a killed program left is taken over), and what a killed backup left there is settled. A folder
// that cannot be written is used without the lock: nobody backs up into it.
class CopyFolder {
public:
    explicit CopyFolder(const QString &folder) : dir_(folder), lock_(QDir(folder).filePath(kFolderLock))
    {
        lock_.setStaleLockTime(10 * 60 * 1000); // left by a program on another computer
        if (!lock_.tryLock(5000) && lock_.error() == QLockFile::LockFailedError)
            why_ = QStringLiteral("另一个程序正在使用备份文件夹，请稍后再试。\n%1").arg(QDir::toNativeSeparators(dir_.absolutePath()));
        else if (!SettleStaging(dir_))
            why_ = QStringLiteral("备份文件夹中上次未完成的备份无法整理（文件夹不能写入？）。\n%1").arg(QDir::toNativeSeparators(dir_.absolutePath()));
    }
    // Why the folder cannot be used now; "" when it can.
    QString why() const { return why_; }

private:
    QDir dir_;
    QLockFile lock_;
    QString why_;
};
} // namespace

CopyCount CopyLibFilesInto(const QString &folder, bool historyMarker)
{
    RecordStore::CommitAll();
    const QDir lib(LiveLibFolder()), to(folder);
    const QStringList names = FindFiles(lib.path(), QStringLiteral("*.*"));
    CopyCount count;
    if (!to.exists()) {
        count.failed = int(names.size());
        count.missingFolder = to.absolutePath();
        return count;
    }
    auto refused = [&](const QString &why) {
        count.failed = int(names.size());
        count.refused = why;
        return count;
    };
    const CopyFolder target(to.path());
    if (!target.why().isEmpty()) return refused(target.why());
    // The new copies are made beside the old ones: room for all of them.
    qint64 bytes = 0;
    for (const QString &name : names) bytes += FileSize(SourceOf(lib, name));
    if (const qint64 free = DiskFreeKb(to.path()) * 1024; free < bytes)
        return refused(QStringLiteral("磁盘空间不足：备份需要%1字节，备份文件夹所在的磁盘只剩%2字节。").arg(bytes).arg(free));
    const QDir stage(to.filePath(kStaging));
    if (!MakeFolder(stage.path()))
        return refused(QStringLiteral("备份文件夹不能写入。\n%1").arg(QDir::toNativeSeparators(to.absolutePath())));

    // Copies of one moment: each file taken again until none changed between its copy and the
    // end of the copying (another workstation's commit between two files' copies would leave a
    // stock that counts slips whose lines are not copied).
    std::map<QString, QByteArray> stamps; // of each source as copied; "" when it changed during its copy
    auto changed = [&] {
        QStringList out;
        for (const QString &name : names)
            if (stamps[name].isEmpty() || FileStamp(SourceOf(lib, name)) != stamps[name]) out << name;
        return out;
    };
    // A folder in the place of a copy would stop the moving in half-way.
    for (const QString &name : names)
        if (QFileInfo(to.filePath(name)).isDir()) count.failures << name + QStringLiteral("：备份文件夹中有同名的文件夹");
    QStringList pending = names;
    for (int round = 0; !pending.isEmpty() && count.failures.isEmpty() && round <= kFreeRounds; ++round) {
        // The last round under read locks: what changed up to them, and nothing after.
        std::optional<ReadLocks> held;
        if (round == kFreeRounds) {
            QStringList records;
            for (const QString &name : names)
                if (IsRecordFileName(name)) records << SourceOf(lib, name);
            held.emplace(records);
            if (!held->held()) break;
            pending = changed();
        }
        for (const QString &name : pending) {
            const QString from = SourceOf(lib, name);
            const QByteArray before = FileStamp(from);
            if (const QString why = StageChecked(from, to.filePath(name), stage.filePath(name)); !why.isEmpty()) {
                count.failures << name + QStringLiteral("：") + why;
                count.changing = count.changing || why == RecordStore::BusyReason();
                continue;
            }
            const QByteArray after = FileStamp(from);
            stamps[name] = before == after ? after : QByteArray();
        }
        pending = count.failures.isEmpty() ? changed() : QStringList();
    }
    for (const QString &name : pending) count.failures << name + QStringLiteral("：其他工作站正在写入");
    count.changing = count.changing || !pending.isEmpty();
    if (historyMarker && count.failures.isEmpty() && !names.contains(kHistoryMarker) && !QFileInfo(to.filePath(kHistoryMarker)).isFile()
        && !RecordStore::Create(stage.filePath(kHistoryMarker), {{QStringLiteral("mark"), FieldKind::Text}}))
        count.failures << kHistoryMarker + QStringLiteral("：复制失败");
    if (!count.failures.isEmpty()) {
        QDir(stage.path()).removeRecursively();
        count.failed = int(count.failures.size());
        return count;
    }
    // Every copy sound: moved in. A kill from here on is finished at the folder's next use.
    QSaveFile whole(stage.filePath(kStagedWhole));
    if (!whole.open(QIODevice::WriteOnly) || !whole.commit()) {
        QDir(stage.path()).removeRecursively();
        return refused(QStringLiteral("备份文件夹不能写入。\n%1").arg(QDir::toNativeSeparators(to.absolutePath())));
    }
    if (!SettleStaging(to))
        return refused(QStringLiteral("新的备份副本没能全部放入备份文件夹，下次使用该文件夹时补全。\n%1").arg(QDir::toNativeSeparators(to.absolutePath())));
    count.copied = int(names.size());
    return count;
}

CopyCount BackupLibFiles() { return CopyLibFilesInto(WorkBackupFolder()); }

QString FailureLines(const CopyCount &count, const QString &verb)
{
    if (count.failed == 0) return QString();
    if (!count.missingFolder.isEmpty())
        return QStringLiteral("\n文件夹不存在，%1个文件未能%2：\n%3").arg(count.failed).arg(verb.left(2), count.missingFolder);
    if (!count.refused.isEmpty()) return QLatin1Char('\n') + count.refused;
    return QStringLiteral("\n以下%1个文件未能%2：\n").arg(count.failed).arg(verb) + count.failures.join(QLatin1Char('\n'));
}

QString RefusedCopyLines(const CopyCount &count, const QString &kept)
{
    if (!count.refused.isEmpty()) return count.refused + QLatin1Char('\n') + kept;
    QString text = QStringLiteral("以下文件未能复制：\n") + count.failures.join(QLatin1Char('\n')) + QLatin1Char('\n') + kept;
    if (count.changing) return text + QStringLiteral("\n其他工作站正在保存数据，请稍后再试。");
    return text + QStringLiteral("\n请先恢复或修复上面的文件（可用“快速恢复”或“恢复历史记录”，恢复后补录此后的单据），再重新备份。");
}

void BackupAllData()
{
    const CopyCount c = BackupLibFiles();
    QString text = QString::number(c.copied) + QStringLiteral("个文件被备份！");
    if (!c.missingFolder.isEmpty()) text += FailureLines(c, QStringLiteral("备份"));
    else if (c.failed > 0) text += QLatin1Char('\n') + RefusedCopyLines(c, QStringLiteral("原有的备份没有改动，仍是上次备份时的全部文件。"));
    MessageBox(text);
}

CopyCount RestoreLibFiles()
{
    RecordStore::CommitAll();
    CopyCount count;
    const QStringList names = FindFiles(LiveLibFolder(), QStringLiteral("*.*"));
    // The backup as its last backup left it (one killed while moving its copies in, finished).
    if (const CopyFolder backup(QStringLiteral("backup")); !backup.why().isEmpty()) {
        count.failed = int(names.size());
        count.refused = backup.why();
        return count;
    }
    for (const QString &name : names) {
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
    const CopyFolder history(historyFolder);
    if (!history.why().isEmpty()) {
        result.refused = history.why();
        return result;
    }
    // Journals are left out: one beside a copied file would be played back into the live file.
    QStringList names = FindFiles(historyFolder, QStringLiteral("*.e*"));
    names.removeAll(kHistoryMarker); // marks the folder; no data of the program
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
