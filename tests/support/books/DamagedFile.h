#pragma once
// Damage done to a record file's pages as a failing disk does it: whole pages overwritten, or the
// cells of a page (its header left whole, so that walking the tree does not notice), found
// through the file's b-trees (4096-byte pages).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <sqlite3.h>

namespace orv::test {

// Overwrites one page of the file.
inline void Damage(const QString &path, int page)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr);
    sqlite3_step(st);
    const qint64 size = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek((page - 1) * size));
    f.write(QByteArray(int(size), '\x5a'));
}

// Overwrites the last 1,000 bytes of a page (where a leaf keeps its cells), its header and cell
// pointers left as they were.
inline void DamageCells(const QString &path, int page)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(qint64(page) * 4096 - 1000));
    f.write(QByteArray(1000, '\x5a'));
}

// The child page of an interior b-tree page: the right-most one, or the one of its first cell.
inline int ChildPage(const QString &path, int page, bool rightMost)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(page - 1) * 4096)) return page;
    const QByteArray p = f.read(4096);
    const int header = page == 1 ? 100 : 0;
    const uchar type = uchar(p.at(header));
    if (type != 2 && type != 5) return page; // a leaf
    auto u32 = [&p](int at) { return int(quint32(uchar(p[at])) << 24 | quint32(uchar(p[at + 1])) << 16 | quint32(uchar(p[at + 2])) << 8 | uchar(p[at + 3])); };
    if (rightMost) return u32(header + 8);
    const int cell = int(quint32(uchar(p[header + 12])) << 8 | uchar(p[header + 13]));
    return u32(cell);
}

// The page a b-tree's root points to last (its right-most child), or the root itself when it
// is a leaf: a page inside the tree rather than its root.
inline int InnerPage(const QString &path, int root) { return ChildPage(path, root, true); }

// The tree's first leaf: the page of its oldest rows.
inline int FirstLeaf(const QString &path, int root)
{
    for (int page = root;;) {
        const int child = ChildPage(path, page, false);
        if (child == page) return page;
        page = child;
    }
}

inline int RootPage(const QString &path, const char *table)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QByteArray("SELECT rootpage FROM sqlite_master WHERE name='") + table + "'";
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    const int page = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return page;
}

} // namespace orv::test
