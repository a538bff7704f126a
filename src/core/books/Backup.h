#pragma once
// Copies of the record files: the quick backup folder `backup` and dated history folders.
#include <QString>
#include <QStringList>

namespace orv {

struct CopyCount {
    int copied = 0;
    int failed = 0;
};
// Commits pending writes, then copies every file of workFolder's lib (sub-folders skipped)
// into a folder, overwriting. No folder is made: into a missing one every copy fails.
CopyCount CopyLibFilesInto(const QString &folder);
// Copies lib into workFolder's `backup`; the number copied.
int BackupLibFiles();
// The quick backup the exit and the backup window offer: BackupLibFiles, then its count
// followed by "个文件被备份！".
void BackupAllData();
// Copies back from `backup` every file that lib holds now (files only in `backup` stay out);
// a record file in `backup` that is no record file is skipped. Every open data source shows
// the restored files at once. The number restored.
int RestoreLibFiles();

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
