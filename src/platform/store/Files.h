#pragma once
// Paths, the settings file and file/folder/disk operations.
#include <QString>
#include <QStringList>

#include <vector>

struct sqlite3;

namespace orv {

// Turns a Windows-style path of the program ("lib\\用户权限.edb", "\\\\HOST\\orvane\\lib\\x.edb")
// into a native one. A network path maps onto the mount root (orlib.ini [network] root,
// default /net): "\\\\HOST\\orvane\\x" -> "<root>/HOST/orvane/x". Relative paths stay relative.
// A network path whose host is not a plain host name or address, or which would leave
// <root>/HOST, gives "" (nothing opens there).
QString NativePath(const QString &programPath);
// The mount root of network paths: orlib.ini [network] root, default /net.
QString NetworkRoot();
// The current directory in the program's own notation (no trailing separator).
QString CurrentFolder();

// True for a plain host name or IP address (what may stand in a network path).
bool IsValidHostName(const QString &host);

// orlib.ini in the current directory: one text value by section and key; missing reads "".
QString IniPath();
QString ReadIni(const QString &section, const QString &key);
bool WriteIni(const QString &section, const QString &key, const QString &value);

// Copies a file over an existing one; the target is replaced whole or not at all. Pending
// writes are committed first. Record files (.edb) are copied through the store: the copy holds
// one committed state of the source, and readers of an open target see the new content.
bool CopyFileOver(const QString &from, const QString &to);
// Copies a file into a copy folder (a backup) such that a good copy there is never replaced by
// a worse one: a record file is checked before it is copied, written under a temporary name,
// checked again and renamed over the old copy; an empty file never replaces a non-empty one.
// "" when copied, else why not.
QString CopyChecked(const QString &from, const QString &to);
// CopyChecked's copy up to before the rename: the checked copy is left at `staged` (a new
// name on the target's volume), so that several copies can be put in place only once every
// one of them is sound. "" when staged, else why not (nothing left at `staged`).
QString StageChecked(const QString &from, const QString &to, const QString &staged);
// Moves a staged copy over its target in one rename; a store open on the old file reopens.
bool PutInPlace(const QString &staged, const QString &to);
// What a file holds as committed, as an opaque stamp: a commit into a record file (by any
// process), a write of another file or a file replaced gives another stamp. "" when unreadable.
QByteArray FileStamp(const QString &path);
// Read locks on record files held while it lives: no commit reaches them meanwhile (another
// workstation's write waits for it, as long as its busy wait allows). Taken in path order, each
// waiting for a writer's commit as the store waits; held() false when one could not be taken.
class ReadLocks {
public:
    explicit ReadLocks(QStringList paths);
    ~ReadLocks();
    ReadLocks(const ReadLocks &) = delete;
    ReadLocks &operator=(const ReadLocks &) = delete;
    bool held() const { return held_; }

private:
    std::vector<sqlite3 *> dbs_;
    bool held_ = true;
};
// File names (not folders) matching a wildcard pattern in a folder, sorted by name; the store's
// journals (also the super-journals of multi-file commits) and half-made files are left out.
QStringList FindFiles(const QString &folder, const QString &pattern);
bool MakeFolder(const QString &path); // one level
qint64 FileSize(const QString &path);
// Total and free space of the volume holding path, in KB.
qint64 DiskTotalKb(const QString &path);
qint64 DiskFreeKb(const QString &path);
// Writes lines each ending CR LF, in GBK (atomically: temp file then rename).
bool WriteGbkLines(const QString &path, const QStringList &lines);

} // namespace orv
