#include "platform/store/Files.h"

#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"
#include "platform/store/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStorageInfo>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace orv {

QString NetworkRoot()
{
    const QString root = ReadIni(QStringLiteral("network"), QStringLiteral("root"));
    return root.isEmpty() ? QStringLiteral("/net") : root;
}

QString NativePath(const QString &programPath)
{
    QString p = programPath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A network path starts with two like separators; the root folder followed by "\lib"
    // ("/" + "\lib\x") is a local path.
    if (!programPath.startsWith(QLatin1String("\\\\")) && !programPath.startsWith(QLatin1String("//"))) {
        while (p.contains(QLatin1String("//"))) p.replace(QLatin1String("//"), QLatin1String("/"));
        return p;
    }
    // "\\HOST\share\rest": HOST must be a host name or address, and the result must stay
    // below <root>/HOST, so that no text typed into the settings record can reach elsewhere.
    const QString rest = p.mid(2);
    const QString host = rest.section(QLatin1Char('/'), 0, 0);
    if (!IsValidHostName(host)) return QString();
    const QString hostRoot = QDir::cleanPath(NetworkRoot() + QLatin1Char('/') + host);
    const QString out = QDir::cleanPath(NetworkRoot() + QLatin1Char('/') + rest);
    if (out != hostRoot && !out.startsWith(hostRoot + QLatin1Char('/'))) return QString();
    return out + (rest.endsWith(QLatin1Char('/')) && out != QLatin1String("/") ? QStringLiteral("/") : QString());
}

QString CurrentFolder() { return QDir::currentPath(); }

bool IsValidHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253) return false;
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    if (const auto m = ipv4.match(host); m.hasMatch()) {
        for (int i = 1; i <= 4; ++i)
            if (m.captured(i).toInt() > 255) return false;
        return true;
    }
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:]+$"));
    if (host.contains(QLatin1Char(':'))) return ipv6.match(host).hasMatch() && host.count(QLatin1Char(':')) >= 2;
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*$"));
    return re.match(host).hasMatch();
}

QString IniPath() { return QDir::current().filePath(QStringLiteral("orlib.ini")); }

QString ReadIni(const QString &section, const QString &key)
{
    if (!QFileInfo::exists(IniPath())) return QString();
    QSettings s(IniPath(), QSettings::IniFormat);
    const QVariant value = s.value(section + QLatin1Char('/') + key);
    if (value.typeId() != QMetaType::QStringList) return value.toString();
    // An unquoted value with a comma (written by hand) is read as a list: take the line as written.
    QFile file(IniPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    QString current;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && current.compare(section, Qt::CaseInsensitive) == 0
            && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

bool WriteIni(const QString &section, const QString &key, const QString &value)
{
    QSettings s(IniPath(), QSettings::IniFormat);
    s.setValue(section + QLatin1Char('/') + key, value);
    s.sync();
    return s.status() == QSettings::NoError;
}

namespace {
bool IsRecordFile(const QString &path) { return path.endsWith(QLatin1String(".edb"), Qt::CaseInsensitive); }

// Copies one SQLite record file into another through the online backup, so that a reader of
// the target (here or in another process) sees the new content as one committed change.
bool BackupInto(const QString &from, const QString &to, bool create = false)
{
    sqlite3 *src = nullptr, *dst = nullptr;
    const int dstFlags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    bool ok = sqlite3_open_v2(from.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
              && sqlite3_open_v2(to.toUtf8().constData(), &dst, dstFlags, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(dst, 5000);
        sqlite3_busy_timeout(src, 5000);
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        ok = b != nullptr;
        if (b) {
            ok = sqlite3_backup_step(b, -1) == SQLITE_DONE;
            ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
        }
    }
    sqlite3_close(src);
    sqlite3_close(dst);
    return ok;
}

// A connection reading a record file as its use would: read-write where it can be, so that a
// journal that a writer which died left behind is rolled back first.
sqlite3 *OpenToRead(const QString &path)
{
    sqlite3 *db = store_internal::OpenReadWriteElseReadOnly(path);
    if (db) sqlite3_busy_timeout(db, 5000);
    return db;
}

// Opens a read transaction holding the file's read lock (until COMMIT).
bool TakeReadLock(sqlite3 *db) { return sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK; }

// Bytes of the file read through SQLite's own handle of it: closing another handle of a file
// would drop this process's locks on it (those of the store's connections and of its work off
// the user's thread).
bool ReadThroughSqlite(sqlite3 *db, char *bytes, int n, qint64 offset)
{
    sqlite3_file *file = nullptr;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods
           && file->pMethods->xRead(file, bytes, n, offset) == SQLITE_OK;
}

bool IsSqliteFile(const QString &path)
{
    sqlite3 *db = nullptr;
    char head[16];
    const bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
                    && ReadThroughSqlite(db, head, sizeof head, 0) && std::memcmp(head, "SQLite format 3\0", sizeof head) == 0;
    sqlite3_close(db);
    return ok;
}
} // namespace

bool CopyFileOver(const QString &from, const QString &to)
{
    if (!QFileInfo(from).isFile()) return false;
    if (QDir::cleanPath(QFileInfo(from).absoluteFilePath()) == QDir::cleanPath(QFileInfo(to).absoluteFilePath()))
        return true;
    RecordStore::CommitAll();
    if (IsRecordFile(to) && IsSqliteFile(from)) {
        // Through the store's own copy, which reads one committed state of the source even
        // while another process writes to it.
        if (IsSqliteFile(to)) {
            // Staged with a new epoch, so that every reader of the target (here or in another
            // process) loads the new content whole rather than row by row against the old one.
            const QString staged = to + QStringLiteral(".new");
            QFile::remove(staged);
            const bool ok = BackupInto(from, staged, true) && RecordStore::RenewEpoch(staged) && BackupInto(staged, to);
            QFile::remove(staged);
            if (!ok) return false;
        } else {
            const QString fresh = to + QStringLiteral(".new");
            QFile::remove(fresh);
            if (!BackupInto(from, fresh, true)
                || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(to).constData()) != 0) {
                QFile::remove(fresh);
                return false;
            }
            RecordStore::Release(to); // reopened on next use
        }
        RecordStore::NoteUserAction();
        return true;
    }
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFile::NoError) { out.cancelWriting(); return false; }
        if (out.write(chunk) != chunk.size()) { out.cancelWriting(); return false; }
    }
    if (!out.commit()) return false;
    if (IsRecordFile(to)) RecordStore::Release(to); // reopened on next use
    RecordStore::NoteUserAction();
    return true;
}

QString CopyChecked(const QString &from, const QString &to)
{
    const QString fresh = to + QStringLiteral(".new");
    if (const QString why = StageChecked(from, to, fresh); !why.isEmpty()) return why;
    if (!PutInPlace(fresh, to)) {
        QFile::remove(fresh);
        return QStringLiteral("复制失败");
    }
    return QString();
}

QString StageChecked(const QString &from, const QString &to, const QString &staged)
{
    const QFileInfo src(from);
    if (!src.isFile()) return QStringLiteral("文件不存在");
    RecordStore::CommitAll();
    QFile::remove(staged);
    if (!IsRecordFile(from)) {
        if (src.size() == 0 && QFileInfo(to).size() > 0) return QStringLiteral("文件为空");
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("文件无法读取");
        in.close();
        if (!CopyFileOver(from, staged)) {
            QFile::remove(staged);
            return QStringLiteral("复制失败");
        }
        RecordStore::MakePrivate(staged);
        return QString();
    }
    if (const QString why = RecordStore::Check(from); !why.isEmpty()) return why;
    if (!BackupInto(from, staged, true)) {
        QFile::remove(staged);
        return QStringLiteral("复制失败");
    }
    RecordStore::MakePrivate(staged);
    if (const QString why = RecordStore::Check(staged); !why.isEmpty()) {
        QFile::remove(staged);
        return QStringLiteral("复制失败");
    }
    return QString();
}

bool PutInPlace(const QString &staged, const QString &to)
{
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(to).constData()) != 0) return false;
    if (IsRecordFile(to)) RecordStore::Release(to); // a store open on the old file reopens on next use
    RecordStore::NoteUserAction();
    return true;
}

QByteArray FileStamp(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QByteArray();
    const QByteArray identity = QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':';
    const QByteArray written = identity + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec))
                               + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
    if (!IsRecordFile(path)) return written;
    // The header's change counter, which every commit moves, read under a read lock (so that no
    // commit is half-written meanwhile).
    sqlite3 *db = OpenToRead(path);
    if (!db) return QByteArray();
    QByteArray counter;
    if (TakeReadLock(db)) {
        char bytes[4];
        if (ReadThroughSqlite(db, bytes, 4, 24)) counter = QByteArray(bytes, 4).toHex();
    } else if (sqlite3_errcode(db) == SQLITE_NOTADB) {
        counter = written; // no record file: copied (and refused) as it is
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return counter.isEmpty() ? QByteArray() : identity + counter;
}

ReadLocks::ReadLocks(QStringList paths)
{
    paths.sort();
    for (const QString &path : paths) {
        sqlite3 *db = OpenToRead(path);
        if (db) dbs_.push_back(db);
        if (!db || !TakeReadLock(db)) {
            held_ = false;
            return;
        }
    }
}

ReadLocks::~ReadLocks()
{
    for (sqlite3 *db : dbs_) {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

QStringList FindFiles(const QString &folder, const QString &pattern)
{
    QDir d(folder);
    if (!d.exists()) return {};
    QString pat = pattern;
    if (pat == QLatin1String("*.*")) pat = QStringLiteral("*");
    QStringList names = d.entryList({pat}, QDir::Files | QDir::Hidden, QDir::Name);
    // The store's journal of a transaction in progress is no file of the program: a copy of it
    // beside a copied record file would be played back into that copy.
    // Nor is the super-journal a multi-file commit leaves when killed ("x.edb-mj0A1B2C93F").
    static const QRegularExpression superJournal(QStringLiteral("-mj[0-9A-Fa-f]+$"));
    names.removeIf([](const QString &n) {
        return n.endsWith(QLatin1String("-journal")) || n.endsWith(QLatin1String("-wal")) || n.endsWith(QLatin1String("-shm"))
               || n.endsWith(QLatin1String(".edb.new")) || superJournal.match(n).hasMatch();
    });
    return names;
}

bool MakeFolder(const QString &path)
{
    QDir d;
    if (d.exists(path)) return QFileInfo(path).isDir();
    if (!d.mkdir(path)) return false;
    RecordStore::MakePrivate(path); // copies of the record files: owner only
    return true;
}

qint64 FileSize(const QString &path) { return QFileInfo(path).size(); }

qint64 DiskTotalKb(const QString &path) { return QStorageInfo(path).bytesTotal() / 1024; }
qint64 DiskFreeKb(const QString &path) { return QStorageInfo(path).bytesAvailable() / 1024; }

bool WriteGbkLines(const QString &path, const QStringList &lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (const QString &l : lines) {
        const QByteArray b = ToGbk(l) + "\r\n";
        if (f.write(b) != b.size()) { f.cancelWriting(); return false; }
    }
    return f.commit();
}

} // namespace orv
