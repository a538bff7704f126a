#pragma once
// Paths, the settings file and file/folder/disk operations.
#include <QString>
#include <QStringList>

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
// File names (not folders) matching a wildcard pattern in a folder, sorted by name; the store's
// journals and half-made files are left out.
QStringList FindFiles(const QString &folder, const QString &pattern);
bool MakeFolder(const QString &path); // one level
qint64 FileSize(const QString &path);
// Total and free space of the volume holding path, in KB.
qint64 DiskTotalKb(const QString &path);
qint64 DiskFreeKb(const QString &path);
// Writes lines each ending CR LF, in GBK (atomically: temp file then rename).
bool WriteGbkLines(const QString &path, const QStringList &lines);

} // namespace orv
