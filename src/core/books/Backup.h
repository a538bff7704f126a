#pragma once
// Copies of the record files: the quick backup folder `backup` and dated history folders.
#include <QString>
#include <QStringList>


namespace orv {

struct CopyCount {
    int copied = 0;
    int failed = 0;
    QStringList failures; // "name：why" of each file not copied
    QString missingFolder; // the target folder, when it does not exist (then every file failed)
};
// Commits pending writes, then copies every file of workFolder's lib (sub-folders skipped)
// into a folder; in network mode a record file is copied from the host's lib, the data in use. Each record file is checked before it is copied and the copy replaces the
// old one only when whole and sound (CopyChecked): a damaged or empty source is refused and
// the good copy kept. No folder is made: into a missing one every copy fails.
CopyCount CopyLibFilesInto(const QString &folder);
// Copies lib into workFolder's `backup`.
CopyCount BackupLibFiles();
// " 以下N个文件未能…" lines naming the files not copied; "" when none.
QString FailureLines(const CopyCount &count, const QString &verb);
// The quick backup the exit and the backup window offer: BackupLibFiles, then its count
// followed by "个文件被备份！" and the files it refused or could not copy.
void BackupAllData();
// Copies back from `backup` every file that lib holds now (files only in `backup` stay out);
// a damaged copy in `backup` is refused (the live file kept) and counted. Every open data source
// shows the restored files at once.
CopyCount RestoreLibFiles();

// The file whose presence marks a folder as a history copy.
inline const QString kHistoryMarker = QStringLiteral("生产单库.edb");

struct HistoryRestoreResult {
    bool ok = false;
    QStringList unreadable; // refused before anything was replaced
    QString failedFile;     // a copy failed; every live file was put back
};
// Replaces the record files (*.e*) of libFolder by those of a history folder, all or none:
// the history files are read and staged first, and a failed replacement puts back the
// files already replaced.
HistoryRestoreResult RestoreHistoryFiles(const QString &historyFolder, const QString &libFolder);

} // namespace orv
