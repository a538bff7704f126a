/*
 * Finds or builds the folder the program runs in, and fills a new installation with its record
 * files. PrepareProgramFolder takes the current directory when its lib holds the rights or
 * settings file, otherwise the per-user data folder, which gets a fresh installation when it has
 * no lib yet; it then refuses to start on a damaged start file, enters the folder and makes sure
 * both settings records have a row. CreateInstallation builds everything under lib.partial and
 * renames it to lib only as its last step. LoadRecordText turns tab-separated texts into record
 * rows, hashing clear-text passwords when the target is the rights file.
 */
#include "core/state/Installation.h"

#include "core/state/Columns.h"
#include "core/state/Schema.h"
#include "platform/store/Password.h"
#include "platform/store/RecordStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QStandardPaths>

namespace orv {

namespace {
const QString kSettingsFile = QStringLiteral("设置文件.edb");
const QString kRightsFile = QStringLiteral("用户权限.edb");

// Stores the message where the caller asked for one and returns false, so each error path fits in
// one return statement.
bool Fail(QString *error, const QString &text)
{
    if (error) *error = text;
    return false;
}

// A backslash before t, n or r becomes tab, newline or carriage return; before any other character
// it yields that character alone, so a doubled backslash gives one. For example, "a\tb" gives "a",
// a tab, "b". Cells without a backslash come back unchanged.
QString Unescape(const QString &cell)
{
    if (!cell.contains(QLatin1Char('\\'))) return cell;
    QString out;
    out.reserve(cell.size());
    for (int i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        // A backslash that ends the cell is kept as is rather than reading past the end.
        if (c != QLatin1Char('\\') || i + 1 == cell.size()) { out += c; continue; }
        const QChar n = cell.at(++i);
        out += n == QLatin1Char('t') ? QChar('\t') : n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('r') ? QChar('\r') : n;
    }
    return out;
}

// Appends one row to the rights file: user admin, the hash of the empty password, and "1" in every
// column from settingsRight through the last column. Any failed cell or commit makes the rights
// file name the error.
bool AddFirstUser(const QString &libFolder, QString *error)
{
    auto t = RecordStore::Open(QDir(libFolder).filePath(kRightsFile), error);
    if (!t) return false;
    const int r = t->appendRows(1);
    bool ok = r > 0 && t->setCell(r, RightsCol::userName, QStringLiteral("admin"))
              && t->setCell(r, RightsCol::password, HashPassword(QString()));
    // Columns are 1-based up to columnCount inclusive; the loop stops at the first failed cell
    // because ok is part of its condition.
    for (int c = RightsCol::settingsRight; ok && c <= t->columnCount(); ++c) ok = t->setCell(r, c, QStringLiteral("1"));
    // The commit is attempted even after a failed cell; success needs both.
    return t->commit() && ok ? true : Fail(error, kRightsFile);
}

// A missing source counts as success, so optional install files may be absent. The old target is
// removed first because QFile::copy does not overwrite, and the copy is made owner-only.
bool CopyIfPresent(const QString &from, const QString &to)
{
    if (!QFileInfo(from).isFile()) return true;
    QFile::remove(to);
    if (!QFile::copy(from, to)) return false;
    RecordStore::MakePrivate(to);
    return true;
}

// Makes a folder and its missing parents below an existing one, each readable by the owner only.
bool MakePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir().absoluteFilePath(path));
    if (QFileInfo(clean).isDir()) return true;
    // Recursion reaches the first existing ancestor, then creates each level on the way back down;
    // folders that already existed keep their permissions.
    if (!MakePrivateFolder(QFileInfo(clean).path())) return false;
    if (!QDir().mkdir(clean)) return false;
    RecordStore::MakePrivate(clean);
    return true;
}
} // namespace

QString InstallSourceFolder()
{
    // The install folder beside the executable is tried only when an application object exists,
    // since applicationDirPath needs one; the source-tree folder comes second, and the first
    // existing directory wins.
    QStringList candidates;
    if (QCoreApplication::instance()) candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/install");
#ifdef ORVANE_SOURCE_DIR
    candidates << QStringLiteral(ORVANE_SOURCE_DIR "/install");
#endif
    for (const QString &c : candidates)
        if (QFileInfo(c).isDir()) return c;
    return QString();
}

QString UserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/orvane");
}

// The header line maps each text column to a record column by field name; a column that maps to 0
// is skipped. Each later non-empty line becomes one appended row, and cells beyond the header are
// ignored. Work stops at the first failed append or cell, but what was written is still committed.
bool LoadRecordText(const QString &tsvPath, const QString &recordFile, QString *error)
{
    QFile f(tsvPath);
    if (!f.open(QIODevice::ReadOnly)) return Fail(error, tsvPath);
    auto t = RecordStore::Open(recordFile, error);
    if (!t) return false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (lines.isEmpty()) return true;
    QVector<int> columns; // record column of each text column, 0 when the file has no such field
    for (const QString &name : lines.first().trimmed().split(QLatin1Char('\t'))) columns << t->fieldIndex(name);
    const bool rights = QFileInfo(recordFile).fileName() == kRightsFile;
    bool ok = true;
    for (int i = 1; ok && i < lines.size(); ++i) {
        QString line = lines[i];
        // Drops the carriage return of CRLF line endings.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty()) continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        const int r = t->appendRows(1);
        ok = r > 0;
        for (int c = 0; ok && c < cells.size() && c < columns.size(); ++c) {
            if (!columns[c]) continue;
            QString v = Unescape(cells[c]);
            // Column 2 of the rights file is the password (用户名, then password, in the schema).
            // Values already in protected form are kept, so loading a text of hashes does not hash
            // them twice.
            if (rights && columns[c] == 2 && !IsProtectedPassword(v)) v = HashPassword(v);
            ok = t->setCell(r, columns[c], v);
        }
    }
    return t->commit() && ok ? true : Fail(error, recordFile);
}

// False when the settings file is absent or won't open; a file that already has rows is left
// alone, so repeated calls add row 1 at most once.
bool EnsureSettingsRow(const QString &libFolder)
{
    const QString path = QDir(libFolder).filePath(kSettingsFile);
    if (!RecordStore::Exists(path)) return false;
    auto t = RecordStore::Open(path);
    if (!t) return false;
    if (t->rowCount() > 0) return true;
    return t->appendRows(1) > 0 && t->commit();
}

bool CreateInstallation(const QString &folder, const QString &installSource, QString *error)
{
    const QDir root(folder);
    if (!MakePrivateFolder(folder)) return Fail(error, folder);
    const QString lib = root.filePath(QStringLiteral("lib"));
    const QString partial = root.filePath(QStringLiteral("lib.partial"));
    // Clears any lib.partial left by an earlier interrupted run before building afresh.
    QDir(partial).removeRecursively();
    const QDir src(installSource);

    // Local record files: empty but for the units of measure, the first user and row 1 of the settings.
    if (!CreateRecordFiles(partial, true, error)) return false;
    // Units of measure are loaded only when the install source ships base/单位库.tsv; otherwise that
    // file stays empty.
    if (!installSource.isEmpty() && QFileInfo(src.filePath("base/单位库.tsv")).isFile()
        && !LoadRecordText(src.filePath("base/单位库.tsv"), partial + QStringLiteral("/单位库.edb"), error))
        return false;
    if (!AddFirstUser(partial, error) || !EnsureSettingsRow(partial)) return Fail(error, partial);

    // Layouts shipped with the program.
    for (const QString &f : QDir(src.filePath("lib")).entryList({QStringLiteral("*.grd")}, QDir::Files))
        if (!CopyIfPresent(src.filePath("lib/" + f), partial + QLatin1Char('/') + f)) return Fail(error, f);

    // Demonstration data: the twenty shared files in lib\lib, filled from install/demo/<file>.tsv.
    const QString demo = partial + QStringLiteral("/lib");
    // Only the shared files go into the demonstration folder; the local summary templates and
    // scratch file stay in lib alone.
    if (!CreateRecordFiles(demo, false, error)) return false;
    for (const RecordFileSchema &s : SharedFileSchemas()) {
        const QString tsv = src.filePath(QStringLiteral("demo/") + s.name + QStringLiteral(".tsv"));
        if (QFileInfo(tsv).isFile() && !LoadRecordText(tsv, demo + QLatin1Char('/') + s.name + QStringLiteral(".edb"), error))
            return false;
    }
    // The result is ignored; a missing demonstration settings file does not stop the installation.
    EnsureSettingsRow(demo);

    if (!MakePrivateFolder(root.filePath(QStringLiteral("backup")))) return Fail(error, QStringLiteral("backup"));
    if (!MakePrivateFolder(root.filePath(QStringLiteral("help")))) return Fail(error, QStringLiteral("help"));
    if (!CopyIfPresent(src.filePath("help/readme.htm"), root.filePath(QStringLiteral("help/readme.htm"))))
        return Fail(error, QStringLiteral("help"));
    // An existing orlib.ini is kept, and a failed copy of it is not an error.
    if (!QFileInfo::exists(root.filePath(QStringLiteral("orlib.ini"))))
        CopyIfPresent(src.filePath("orlib.ini"), root.filePath(QStringLiteral("orlib.ini")));
    RecordStore::MakePrivate(partial);
    RecordStore::MakePrivate(demo);

    // Until this rename no lib exists, so the lib checks in PrepareProgramFolder and
    // IsProgramFolder see either nothing or a complete folder.
    if (!QDir().rename(partial, lib)) return Fail(error, lib);
    return true;
}

namespace {
// A program folder holds lib with the program's record files, not just any lib folder
// (the root folder of the system has one too). A damaged file still marks it: the user must
// hear of it rather than find an empty installation elsewhere.
bool IsProgramFolder(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(QStringLiteral("lib/") + kRightsFile)).isFile()
           || QFileInfo(QDir(folder).filePath(QStringLiteral("lib/") + kSettingsFile)).isFile();
}
} // namespace

// Runs RecordStore::Check on the rights and settings files; each non-empty reason adds
// "name：reason". An empty list means both passed.
QStringList DamagedStartFiles(const QString &folder)
{
    QStringList out;
    const QDir lib(QDir(folder).filePath(QStringLiteral("lib")));
    for (const QString &name : {kRightsFile, kSettingsFile})
        if (const QString why = RecordStore::Check(lib.filePath(name)); !why.isEmpty()) out << name + QStringLiteral("：") + why;
    return out;
}

bool PrepareProgramFolder(QString *error)
{
    QString folder = QDir::currentPath();
    if (!IsProgramFolder(folder)) {
        folder = UserDataFolder();
        // The per-user folder gets a fresh installation only when it has no lib at all; an
        // existing lib is reused and goes through the damage check below.
        if (!QFileInfo(QDir(folder).filePath(QStringLiteral("lib"))).isDir()
            && !CreateInstallation(folder, InstallSourceFolder(), error)) {
            // The creation failure is wrapped under a heading; the dereference happens only when
            // error is non-null.
            if (error) *error = QStringLiteral("无法建立程序文件夹！\n%1").arg(*error);
            return false;
        }
    }
    // Without a sound user and settings file nobody can log in: say which files of which folder.
    if (const QStringList damaged = DamagedStartFiles(folder); !damaged.isEmpty())
        return Fail(error, QStringLiteral("以下数据文件已损坏或无法读取，程序不能启动：\n%1\n%2")
                               .arg(QDir(folder).filePath(QStringLiteral("lib")), damaged.join(QLatin1Char('\n'))));
    // The current directory changes only after the damage check, so the relative "lib" paths below
    // resolve inside the program folder.
    if (!QDir::setCurrent(folder)) return Fail(error, QStringLiteral("无法进入程序文件夹！\n%1").arg(folder));
    // Every installation's settings record has its row 1 (local and demonstration data).
    EnsureSettingsRow(QStringLiteral("lib"));
    EnsureSettingsRow(QStringLiteral("lib/lib"));
    return true;
}

} // namespace orv
