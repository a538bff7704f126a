#pragma once
// Copies of the record files: the quick backup folder `backup` and dated history folders.
#include <QString>
#include <QStringList>


namespace orv {

// The file whose presence marks a folder as a history copy.
inline const QString kHistoryMarker = QStringLiteral("生产单库.edb");

struct CopyCount {
    int copied = 0;
    int failed = 0;
    QStringList failures; // "name：why" of each file not copied
    QString missingFolder; // the target folder, when it does not exist (then every file failed)
    QString refused;       // why nothing was copied, when no one file stopped it (folder busy, full, read-only)
    bool changing = false; // other workstations kept writing (or held a file locked): try again later
};
// Commits pending writes, then copies every file of workFolder's lib (sub-folders skipped)
// into a folder, as the files stood at one moment; in network mode a record file is copied
// from the host's lib, the data in use. All or nothing: the copies are made and checked in a
// staging folder inside the target (CopyChecked's checks: a damaged or empty source is refused),
// taken again while another workstation commits between them, and moved over the old copies
// only when every one is sound, so that a refused file, a full disk or a killed process leaves
// every old copy as it was. With `historyMarker` the copy also holds kHistoryMarker. No folder
// is made: into a missing one every copy fails.
CopyCount CopyLibFilesInto(const QString &folder, bool historyMarker = false);
// Copies lib into workFolder's `backup`.
CopyCount BackupLibFiles();
// " 以下N个文件未能…" lines naming the files not copied; "" when none.
QString FailureLines(const CopyCount &count, const QString &verb);
// The lines after the count of a refused all-or-nothing copy: what stopped it, `kept` (what was
// left as it was) and what the user can do.
QString RefusedCopyLines(const CopyCount &count, const QString &kept);
// The quick backup the exit and the backup window offer: BackupLibFiles, then its count
// followed by "个文件被备份！", and when it was refused, the files that stopped it and what to do.
void BackupAllData();
// Copies back from `backup` every file that lib holds now (files only in `backup` stay out);
// a damaged copy in `backup` is refused (the live file kept) and counted. Every open data source
// shows the restored files at once.
CopyCount RestoreLibFiles();

struct HistoryRestoreResult {
    bool ok = false;
    QStringList unreadable; // refused before anything was replaced
    QString failedFile;     // a copy failed; every live file was put back
    QString refused;        // the history folder could not be used now; nothing was replaced
};
// Replaces the record files (*.e*) of libFolder by those of a history folder, all or none:
// the history files are read and staged first, and a failed replacement puts back the
// files already replaced.
HistoryRestoreResult RestoreHistoryFiles(const QString &historyFolder, const QString &libFolder);

} // namespace orv
