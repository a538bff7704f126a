/*
 * Checks the start-up state of the program: globals after ResetGlobals and InitGlobals, the record
 * file layouts, the binding of the 20 shared files to the folder the data folder setting selects,
 * a fresh installation with its demonstration data, and the choice of program folder at start.
 * Rows reads record files straight from disk through RecordCursor, so the checks see what was
 * written rather than what a data source holds. Tests that change the current directory restore it
 * through CurrentDir's destructor, and those that change XDG_DATA_HOME restore it by hand at their
 * end.
 */
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Installation.h"
#include "core/state/Schema.h"
#include "core/windows/StartUp.h"
#include "platform/store/Files.h"
#include "platform/store/Password.h"
#include "platform/store/RecordCursor.h"
#include "platform/store/Text.h"
#include "support/Fixture.h"
#include "support/books/FileIndexes.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace orv;

namespace {

// Field names in schema order, for comparing layouts.
QStringList Names(const QVector<FieldDef> &fields)
{
    QStringList out;
    for (const FieldDef &f : fields) out << f.name;
    return out;
}

// Rows of a record file as lists of texts.
QList<QStringList> Rows(const QString &path)
{
    // A file that cannot be opened yields an empty list, the same as an empty file.
    QList<QStringList> out;
    RecordCursor c;
    if (!c.open(path)) return out;
    // Records count from 1; go(1) and then skip() until eof walks them in file order.
    for (c.go(1); !c.eof(); c.skip()) {
        QStringList row;
        // Fields also count from 1 but land at index f-1, so row[0] is field 1, which the index
        // arithmetic below relies on.
        for (int f = 1; f <= c.fieldCount(); ++f) row << c.field(f);
        out << row;
    }
    return out;
}

// Switches the current directory for its lifetime and restores the previous one on destruction,
// even when a failed check returns early.
struct CurrentDir {
    QString previous = QDir::currentPath();
    explicit CurrentDir(const QString &to) { QDir::setCurrent(to); }
    ~CurrentDir() { QDir::setCurrent(previous); }
};
} // namespace

class TstStartUp : public QObject {
    Q_OBJECT
private slots:
    void globalsStartEmpty()
    {
        ResetGlobals();
        const Globals &g = G();
        // Each list holds one slot more than the count shown, e.g. 9 + 1 for customers.
        QCOMPARE(g.sort.customerSortStates.size(), 9 + 1);
        QCOMPARE(g.sort.querySortStates.size(), 5 + 1);
        QCOMPARE(g.sort.workshopSortStates.size(), 7 + 1);
        QCOMPARE(g.sort.stocktakingSortStates.size(), 10 + 1);
        for (const auto *s : {&g.sort.customerSortStates, &g.sort.querySortStates, &g.sort.workshopSortStates, &g.sort.stocktakingSortStates,
                              &g.sort.stockInSortStates, &g.sort.inspectionSortStates, &g.sort.orderSortStates})
            QVERIFY(std::all_of(s->begin(), s->end(), [](int v) { return v == 0; }));
        QVERIFY(g.session.workFolder.isEmpty() && g.session.tempDbPath.isEmpty() && g.session.dataFolder.isEmpty());
        // All 20 shared slots start with an empty path and a null source.
        for (int n = 1; n <= 20; ++n) {
            QVERIFY(SharedPathGlobal(n)->isEmpty());
            QVERIFY(!*SharedSourceGlobal(n));
        }
        QVERIFY(!g.data.printSource && !g.data.printGrid);
        QCOMPARE(g.session.currentUser.priceRight, 0);
        QVERIFY(g.items.currentItem.itemNumber.isEmpty());
        QCOMPARE(g.report.stockQuantity + g.report.purchaseReturnOutAmount + g.report.productionReceiptQuantity, 0.0);
    }

    void htmlFragments()
    {
        ResetGlobals();
        // Empty before InitGlobals; fragments are checked at indexes 1 to 5.
        QVERIFY(G().print.htmlFragments[1].isEmpty());
        InitGlobals();
        const auto &f = G().print.htmlFragments;
        QCOMPARE(f[1], QStringLiteral("<tr height=19 style='mso-height-source:userset;height:14.25pt'>"));
        QCOMPARE(f[2], QStringLiteral("<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>"));
        QCOMPARE(f[3], QStringLiteral("</td>"));
        QCOMPARE(f[4], QStringLiteral("<td class=xl24 width=72 style='border-left:none;width:54pt'>"));
        QCOMPARE(f[5], QStringLiteral("</tr>"));
        // Reset again so later tests do not start with the fragments filled.
        ResetGlobals();
    }

    void schema_data()
    {
        QTest::addColumn<int>("n"); // binding number, 0 for the local files
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("named"); // field names the program relies on, by position ("" = free)
        // Position 12 of the item file is free; 系列名 at position 13 is the column that the settings
        // tests write as cell 13.
        const QStringList stock = {"库存编号", "库存分类", "数量", "名称", "单价", "比重", "默认批号", "产地", "规格重量",
                                   "说明", "包装单位", "", "系列名"};
        const QStringList out = {"流水号", "出库对象", "出库时间", "出库方式", "编号", "数量", "单价", "出库批号", "凭证单号", "备注"};
        const QStringList in = {"流水号", "入库来源", "入库时间", "入库原因", "编号", "数量", "单价", "入库批号", "凭证号", "备注"};
        const QStringList settings = {"使用单位", "计量单位", "网络路径", "入库号", "出库号", "盘存号", "结帐号", "分检号",
                                      "单位地址", "单位电话", "订单号"};
        QTest::newRow("供应商") << 1 << "供应商" << 26 << QStringList();
        QTest::newRow("库存库") << 2 << "库存库" << 18 << stock;
        QTest::newRow("车间库") << 3 << "车间库" << 1 << QStringList();
        // Negative counts are lower bounds, so -1 only requires at least one field.
        QTest::newRow("质检库") << 4 << "质检库" << -1 << QStringList();
        QTest::newRow("出库记录") << 5 << "出库记录" << 10 << out;
        QTest::newRow("入库记录") << 6 << "入库记录" << 10 << in;
        QTest::newRow("盘点记录") << 7 << "盘点记录" << 6 << QStringList();
        QTest::newRow("用户库") << 8 << "用户库" << -1 << QStringList();
        QTest::newRow("分类") << 9 << "分类" << 1 << QStringList();
        QTest::newRow("产地") << 10 << "产地" << 1 << QStringList();
        QTest::newRow("结帐记录") << 11 << "结帐记录" << 9 << QStringList();
        QTest::newRow("设置文件") << 12 << "设置文件" << 11 << settings;
        QTest::newRow("系列") << 13 << "系列" << 2 << QStringList();
        QTest::newRow("用户权限") << 14 << "用户权限" << 16 << QStringList({"用户名"});
        QTest::newRow("单位库") << 15 << "单位库" << 1 << QStringList();
        QTest::newRow("批号库") << 16 << "批号库" << 4 << QStringList();
        QTest::newRow("领料申请") << 17 << "领料申请" << 7 << QStringList();
        QTest::newRow("车间仓库") << 18 << "车间仓库" << 3 << QStringList();
        QTest::newRow("车间损耗库") << 19 << "车间损耗库" << 3 << QStringList();
        QTest::newRow("订货记录") << 20 << "订货记录" << 10 << QStringList();
        // Local files carry binding number 0, so their shared file names are not checked.
        QTest::newRow("汇总表") << 0 << "汇总表" << -15 << QStringList();
        QTest::newRow("客户汇总表") << 0 << "客户汇总表" << -10 << QStringList();
        QTest::newRow("生产批号汇总") << 0 << "生产批号汇总" << -6 << QStringList();
        QTest::newRow("临时库") << 0 << "临时库" << -1 << QStringList();
    }
    void schema()
    {
        QFETCH(int, n);
        QFETCH(QString, file);
        QFETCH(int, count); // negative: at least that many
        QFETCH(QStringList, named);
        if (n) QCOMPARE(SharedFileName(n), file);
        const RecordFileSchema *s = FindSchema(file);
        QVERIFY(s);
        if (count > 0) QCOMPARE(s->fields.size(), count);
        else QVERIFY(s->fields.size() >= -count);
        for (int i = 0; i < named.size(); ++i)
            if (!named[i].isEmpty()) QCOMPARE(s->fields[i].name, named[i]);
        const QStringList names = Names(s->fields);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size()); // no field twice
    }

    void fieldKinds()
    {
        const RecordFileSchema *rights = FindSchema(QStringLiteral("用户权限"));
        // Rights columns 3 to 16 are logical; fields[] starts at 0, hence c - 1.
        for (int c = 3; c <= 16; ++c) QCOMPARE(rights->fields[c - 1].kind, FieldKind::Logical);
        // fields[21] is field 22 of the partner file, the memo that demonstrationData reads as
        // p[21].
        QCOMPARE(FindSchema(QStringLiteral("供应商"))->fields[21].kind, FieldKind::Memo);
        QCOMPARE(SharedFileSchemas().size(), 20);
    }

    void bindDataFiles_data()
    {
        QTest::addColumn<QString>("dataFolder");
        QTest::addColumn<QString>("lib"); // where the files lie, relative to the program folder
        // The data folder prefixes every shared path: empty, lib\, or a network share resolved
        // under the root written to the ini file.
        QTest::newRow("local") << QString() << "lib";
        QTest::newRow("demonstration") << QStringLiteral("lib\\") << "lib/lib";
        QTest::newRow("network") << QStringLiteral("\\\\srv1\\orvane\\") << "net/srv1/orvane/lib";
    }
    void bindDataFiles()
    {
        QFETCH(QString, dataFolder);
        QFETCH(QString, lib);
        test::Fixture fx(false);
        WriteIni(QStringLiteral("network"), QStringLiteral("root"), fx.path(QStringLiteral("net")));
        QVERIFY(CreateRecordFiles(fx.path(lib), false));
        G().session.dataFolder = dataFolder;
        fx.bind();
        const Globals &g = G();
        QCOMPARE(g.session.workFolder, fx.folder());
        // In every mode the temporary database lies in the local lib folder, apart from the data
        // folder.
        QCOMPARE(g.session.tempDbPath, fx.folder() + QStringLiteral("\\lib\\临时库.edb"));
        // NativePath turns the stored backslash path into one the file system accepts.
        QCOMPARE(NativePath(g.session.tempDbPath), fx.path(QStringLiteral("lib/临时库.edb")));
        for (int n = 1; n <= 20; ++n) {
            QCOMPARE(*SharedPathGlobal(n), dataFolder + QStringLiteral("lib\\") + SharedFileName(n) + QStringLiteral(".edb"));
            QCOMPARE(*SharedSourceGlobal(n), fx.units().source(n));
            QVERIFY(fx.units().source(n)->isBound());
        }
        QCOMPARE(g.data.printSource, fx.units().printSource());
        // The print source exists but stays unbound.
        QVERIFY(!g.data.printSource->isBound());
        // The handle reaches the file of its mode.
        G().data.stockSource->setCell(G().data.stockSource->appendRows(1), 1, QStringLiteral("X1"));
        // CommitAll writes the row out, so Rows, which reads the file directly, can see it.
        RecordStore::CommitAll();
        QCOMPARE(Rows(fx.path(lib + QStringLiteral("/库存库.edb"))).value(0).value(0), QStringLiteral("X1"));
    }

    void missingFilesAreNamedWhenBound()
    {
        test::Fixture fx(false);
        QVERIFY(QFile::remove(fx.path(QStringLiteral("lib/批号库.edb"))));
        QVERIFY(QFile::remove(fx.path(QStringLiteral("lib/订货记录.edb"))));
        fx.bind();
        QCOMPARE(fx.ui().messages.size(), 1);
        // Both missing files appear in one message, one per line, in binding order.
        QVERIFY(fx.ui().messages[0].contains(QStringLiteral("批号库.edb\n订货记录.edb")));
        QVERIFY(!G().data.batchSource->isBound());
        QVERIFY(G().data.stockSource->isBound());
        // Nothing is kept where nothing can be stored.
        QCOMPARE(G().data.batchSource->appendRows(1), 0);
        QCOMPARE(G().data.batchSource->rowCount(), 0);
    }

    void freshInstallation()
    {
        QTemporaryDir dir;
        QString error;
        // error carries the reason when the call fails.
        QVERIFY2(CreateInstallation(dir.path(), test::InstallSourceDir(), &error), qPrintable(error));
        const QDir d(dir.path());
        for (const char *sub : {"lib", "lib/lib", "backup", "help"}) QVERIFY2(d.exists(sub), sub);
        // No partial folder is left behind after success.
        QVERIFY(!d.exists(QStringLiteral("lib.partial")));
        // Every layout, shared and local, is written to lib, and the shared files are also written
        // to lib/lib.
        for (const auto *list : {&SharedFileSchemas(), &LocalFileSchemas()})
            for (const RecordFileSchema &s : *list)
                QCOMPARE(Names(RecordStore::ReadFields(d.filePath("lib/" + s.name + ".edb"))), Names(s.fields));
        for (const RecordFileSchema &s : SharedFileSchemas()) QVERIFY(RecordStore::Exists(d.filePath("lib/lib/" + s.name + ".edb")));
        // The slip files carry the indexes of the columns looked up in them from the start (a
        // look-up on them never waits for one), in both folders, the demonstration rows in them.
        for (const char *folder : {"lib/", "lib/lib/"})
            for (const RecordFileSchema &s : SharedFileSchemas()) {
                QStringList expected;
                // Index names are data_key plus the column number, one for each key column of the
                // schema.
                for (int col : s.keys) expected << QStringLiteral("data_key%1").arg(col);
                QCOMPARE(test::FileIndexes(d.filePath(QString::fromUtf8(folder) + s.name + ".edb")), expected);
            }
        // Pins the key columns of 入库记录 to 1 and 5, so the loop above cannot pass on an empty key
        // list.
        QCOMPARE(test::FileIndexes(d.filePath("lib/入库记录.edb")), QStringList({"data_key1", "data_key5"}));
        // Readable by the owner only: the user file holds password hashes.
        const int groupOrOther = 0x0077; // QFileDevice permission bits of group and others
        // The empty path is the installation folder itself.
        for (const char *path : {"", "lib", "lib/lib", "backup", "help", "lib/用户权限.edb", "lib/lib/库存库.edb", "lib/设置文件.edb"})
            QVERIFY2(!(QFileInfo(d.filePath(QString::fromUtf8(path))).permissions().toInt() & groupOrOther), path);

        // The first user holds every right and an empty password in protected form.
        const auto users = Rows(d.filePath(QStringLiteral("lib/用户权限.edb")));
        QCOMPARE(users.size(), 1);
        QCOMPARE(users[0][0], QStringLiteral("admin"));
        QVERIFY(IsProtectedPassword(users[0][1]));
        QVERIFY(VerifyPassword(QString(), users[0][1]));
        // Fields 3 to 16, at indexes 2 to 15, are the rights, and each is true.
        for (int c = 2; c < 16; ++c) QVERIFY(IsTrueText(users[0][c]));
        QVERIFY(Rows(d.filePath(QStringLiteral("lib/单位库.edb"))).size() >= 5);
        // Exactly one settings row: row 1, which the settings window edits.
        QCOMPARE(Rows(d.filePath(QStringLiteral("lib/设置文件.edb"))).size(), 1);
        // The data files in lib start empty; the demonstration rows live in lib/lib.
        for (const char *empty : {"库存库", "批号库", "供应商", "入库记录", "出库记录"})
            QVERIFY(Rows(d.filePath(QStringLiteral("lib/%1.edb").arg(QString::fromUtf8(empty)))).isEmpty());
        // Layouts shipped with the program come along.
        for (const QString &grd : QDir(test::InstallSourceDir() + "/lib").entryList({"*.grd"}, QDir::Files))
            QVERIFY2(d.exists("lib/" + grd), qPrintable(grd));
    }

    void demonstrationData()
    {
        QTemporaryDir dir;
        QVERIFY(CreateInstallation(dir.path(), test::InstallSourceDir()));
        const QString lib = dir.path() + QStringLiteral("/lib/lib/");
        // Reads a file from the demonstration folder lib/lib.
        auto file = [&](const char *name) { return Rows(lib + QString::fromUtf8(name) + QStringLiteral(".edb")); };
        const auto items = file("库存库"), batches = file("批号库"), ins = file("入库记录"), outs = file("出库记录");
        const auto partners = file("供应商"), settings = file("设置文件");
        QVERIFY(items.size() >= 3 && !ins.isEmpty() && !outs.isEmpty());

        // Every number column holds the form its writers use.
        const QRegularExpression fixed2(QStringLiteral("^-?\\d+\\.\\d\\d$"));
        // Text counts as plain when its number, formatted back by Plain, gives the same text;
        // isDate applies the same round trip to dates.
        auto isPlain = [](const QString &t) { return t == Plain(ToNumber(t)); };
        auto isDate = [](const QString &t) { return DateText(ToDate(t)) == t; };
        for (const auto &i : items) {
            // Indexes are field numbers minus 1: i[2] is 数量 and i[4] is 单价.
            QVERIFY2(isPlain(i[2]) && fixed2.match(i[4]).hasMatch(), qPrintable(i[0]));
            for (int c : {8, 15, 16, 17}) QVERIFY2(isPlain(i[c]) || fixed2.match(i[c]).hasMatch(), qPrintable(i[0]));
        }
        for (const auto &b : batches)
            for (int c : {2, 3}) QVERIFY2(isPlain(b[c]) || fixed2.match(b[c]).hasMatch(), qPrintable(b.join(' ')));
        for (const auto *slips : {&ins, &outs})
            for (const auto &l : *slips)
                QVERIFY2(isDate(l[2]) && fixed2.match(l[5]).hasMatch() && fixed2.match(l[6]).hasMatch(), qPrintable(l.join(' ')));
        for (const auto &p : partners)
            for (int c : {18, 19, 22, 23, 24, 25}) QVERIFY2(p[c].isEmpty() || isPlain(p[c]), qPrintable(p[0]));
        QCOMPARE(settings.size(), 1);
        QVERIFY(!settings[0][0].isEmpty());
        // settings[0][3] to [7] are the counters 入库号 to 分检号, and [10] is 订单号.
        for (int c : {3, 4, 5, 6, 7, 10}) QVERIFY(isPlain(settings[0][c]));

        // Item = sum of its batches at their weighted average price; latest price from the last receipt.
        for (const QStringList &item : items) {
            // Example: batches of 2 at 3.00 and 3 at 4.00 give quantity 5 and price (6 + 12) / 5 =
            // 3.60.
            double q = 0, v = 0;
            for (const QStringList &b : batches)
                if (b[0] == item[0]) { q += ToNumber(b[2]); v += ToNumber(b[2]) * ToNumber(b[3]); }
            QVERIFY2(q > 0, qPrintable(item[0]));
            QCOMPARE(item[2], Plain(q));
            QCOMPARE(item[4], Fixed2(v / q));
            QString latest;
            // The last matching receipt in file order wins; its price l[6] must equal i[15].
            for (const auto &l : ins)
                if (l[4] == item[0]) latest = l[6];
            QCOMPARE(item[15], latest);
        }
        // Each batch holds what its slip lines booked into it and out of it.
        for (const QStringList &b : batches) {
            QVERIFY(std::any_of(items.begin(), items.end(), [&](auto &i) { return i[0] == b[0]; }));
            double booked = 0;
            for (const auto &l : ins)
                if (l[4] == b[0] && l[7] == b[1]) booked += ToNumber(l[5]);
            for (const auto &l : outs)
                if (l[4] == b[0] && l[7] == b[1]) booked -= ToNumber(l[5]);
            QVERIFY2(NearlyEqual(booked, ToNumber(b[2])), qPrintable(b.join(' ')));
        }
        // Slip lines: existing items and partners or workshops; numbers of their kind and date;
        // the counters stand one past the last slip.
        QStringList targets;
        for (const auto &p : partners) targets << p[0];
        for (const auto &w : file("车间库")) targets << w[0];
        QStringList wrong;
        auto lastCounter = [&](const QList<QStringList> &lines, QChar letter) {
            int last = -1;
            for (const QStringList &l : lines) {
                // A slip number begins with its letter and the yyMMdd of its date, 7 characters in
                // all, followed by the counter read by mid(7).
                const bool ok = l[0].left(7) == QString(letter) + ToDate(l[2]).toString(QStringLiteral("yyMMdd"))
                                && targets.contains(l[1])
                                && std::any_of(items.begin(), items.end(), [&](auto &i) { return i[0] == l[4]; });
                if (!ok) wrong << l.join(QLatin1Char(' '));
                // last is the largest counter over all lines, or -1 when there are none.
                last = std::max(last, l[0].mid(7).toInt());
            }
            return last;
        };
        // Settings fields 4 and 5 are the 入库号 and 出库号 counters, compared with the highest R and C
        // counters.
        QCOMPARE(ToNumber(settings[0][3]), double(lastCounter(ins, QLatin1Char('R')) + 1));
        QCOMPARE(ToNumber(settings[0][4]), double(lastCounter(outs, QLatin1Char('C')) + 1));
        QCOMPARE(wrong, QStringList());
        // Partner totals are the sums of their slips, and each slip left its note.
        for (const QStringList &p : partners) {
            double bought = 0, sold = 0;
            QSet<QString> purchases, sales;
            for (const auto &l : ins)
                if (l[1] == p[0] && l[3] == QStringLiteral("原料采购入库")) { bought += ToNumber(l[5]) * ToNumber(l[6]); purchases << l[0]; }
            for (const auto &l : outs)
                if (l[1] == p[0] && l[3] == QStringLiteral("成品销售出库")) { sold += ToNumber(l[5]) * ToNumber(l[6]); sales << l[0]; }
            // p[19] and p[23] hold the purchase total, p[22] the number of distinct purchase
            // slips, p[18] and p[25] the sales total, and p[24] the number of sales slips.
            QVERIFY2(NearlyEqual(ToNumber(p[19]), bought) && NearlyEqual(ToNumber(p[23]), bought), qPrintable(p[0]));
            QCOMPARE(int(ToNumber(p[22])), int(purchases.size()));
            QVERIFY2(NearlyEqual(ToNumber(p[18]), sold) && NearlyEqual(ToNumber(p[25]), sold), qPrintable(p[0]));
            QCOMPARE(int(ToNumber(p[24])), int(sales.size()));
            for (const QString &slip : purchases) QVERIFY(p[21].contains(QStringLiteral("入库单号：") + slip));
            // Each slip adds one separator block to the memo, so the count equals purchases plus
            // sales.
            QCOMPARE(int(p[21].count(QStringLiteral("\r\n--------------------\r\n●"))), int(purchases.size() + sales.size()));
        }

        // The hint of the login window names the demonstration account, whose password is protected.
        CurrentDir cd(dir.path());
        // The ini is read with the installation as the current folder.
        const QString hint = ReadIni(QStringLiteral("login"), QStringLiteral("hint"));
        const auto users = file("用户权限");
        QCOMPARE(users.size(), 1);
        QVERIFY(hint.contains(users[0][0]));
        QVERIFY(IsProtectedPassword(users[0][1]));
        // The password is whatever follows the last 密码 in the hint, trimmed.
        const QString password = hint.section(QStringLiteral("密码"), -1).trimmed();
        QVERIFY(VerifyPassword(password, users[0][1]));
        // It also tells how the first login of a fresh installation works.
        QVERIFY(hint.contains(QStringLiteral("admin")) && hint.contains(QStringLiteral("无密码")));
    }

    void programFolderIsTheCurrentOneWhenItHoldsLib()
    {
        QTemporaryDir dir;
        QVERIFY(CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true));
        CurrentDir cd(dir.path());
        // A lib folder holding the record files makes the current folder the program folder.
        QVERIFY(PrepareProgramFolder());
        QCOMPARE(QDir::currentPath(), QDir(dir.path()).canonicalPath());
        QVERIFY(!QDir(dir.path()).exists(QStringLiteral("backup"))); // nothing installed here
        QCOMPARE(Rows(dir.path() + QStringLiteral("/lib/设置文件.edb")).size(), 1); // row 1 made
        QVERIFY(PrepareProgramFolder());
        QCOMPARE(Rows(dir.path() + QStringLiteral("/lib/设置文件.edb")).size(), 1); // and only once
    }

    // A damaged user or settings file is named with its folder; no installation is made elsewhere.
    void damagedProgramFolderIsNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("user file") << "用户权限.edb";
        QTest::newRow("settings file") << "设置文件.edb";
    }
    void damagedProgramFolderIsNamed()
    {
        QFETCH(QString, file);
        QTemporaryDir dir, data;
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        // Points the user data folder at an empty temporary folder, to show that no fallback
        // installation is made there.
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        QVERIFY(CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true));
        {
            QFile f(dir.path() + QStringLiteral("/lib/") + file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Overwrites 8000 bytes from offset 100, so the file is reported as damaged.
            f.seek(100);
            f.write(QByteArray(8000, '\x7f'));
        }
        CurrentDir cd(dir.path());
        QString error;
        QVERIFY(!PrepareProgramFolder(&error));
        // The error names the lib folder, the file and 损坏.
        QVERIFY2(error.contains(QDir(dir.path()).filePath(QStringLiteral("lib"))) && error.contains(file) && error.contains(QStringLiteral("损坏")),
                 qPrintable(error));
        // Nothing was installed in the user data folder.
        QVERIFY(QDir(data.path()).isEmpty());
        if (previous.isEmpty()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", previous);
    }

    void programFolderFallsBackToTheUserDataFolder()
    {
        QTemporaryDir empty, data;
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        // A lib folder without the program's files (the root folder has one) is no installation.
        QVERIFY(QDir(empty.path()).mkdir(QStringLiteral("lib")));
        CurrentDir cd(empty.path());
        QVERIFY(PrepareProgramFolder());
        // The fallback installation goes to orvane under XDG_DATA_HOME.
        const QString folder = data.path() + QStringLiteral("/orvane");
        QCOMPARE(QDir::currentPath(), folder);
        QVERIFY(RecordStore::Exists(folder + QStringLiteral("/lib/用户权限.edb")));
        // The empty lib folder is left as it was.
        QCOMPARE(QDir(empty.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"lib"}));
        QVERIFY(QDir(empty.path() + QStringLiteral("/lib")).isEmpty());
        // A second start keeps the installation as it is.
        {
            // Scoped so the handle is gone before the second start reads the file.
            auto t = RecordStore::Open(folder + QStringLiteral("/lib/分类.edb"));
            t->setCell(t->appendRows(1), 1, QStringLiteral("原料"));
        }
        // Back to the empty folder, to repeat the start as a new run would.
        QDir::setCurrent(empty.path());
        QVERIFY(PrepareProgramFolder());
        // The added category row survives, so the installation was not recreated.
        QCOMPARE(Rows(folder + QStringLiteral("/lib/分类.edb")).size(), 1);
        if (previous.isEmpty()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", previous);
    }
};

QTEST_MAIN(TstStartUp)
#include "tst_startup.moc"
