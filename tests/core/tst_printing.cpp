/*
 * Tests layout files, print set-up and PDF output of sheets. Layout text is parsed into a Layout
 * or loaded into a DataSource; SetupPrinting builds the default PrintSettingsRecord in G().print,
 * and ApplyPrintSettings or SetSheetPrintSettings attaches a record to one sheet before
 * PrintSheetToPdf or the preview reads it. PDF results are checked from outside through pdftotext
 * (plain, -raw and -bbox), pdfinfo and pdftoppm, so the tests judge printed words, word boxes,
 * page sizes and dark pixels. Margins in the records are in tenths of a millimetre, so 80 means 8
 * mm and 200 means 20 mm, and a scale of 0 prints at 100 percent.
 */
#include "support/Fixture.h"
#include "core/frame/Printout.h"

#include "platform/print/Layout.h"
#include "platform/print/PrintSetupDialog.h"
#include "platform/print/Printing.h"
#include "platform/print/SheetView.h"

#include <QLibraryInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QRegularExpression>
#include <QToolBar>
#include <QTranslator>
#include <QtTest>

using namespace orv;

namespace {

// Qt's own Chinese translations for the lifetime of the guard (the program always loads them).
class QtChinese {
public:
    // Loads qtbase_zh_CN from Qt's translations folder and installs it only when asked; installed_
    // is true only if both the load and the install succeed.
    explicit QtChinese(bool on)
    {
        if (on) installed_ = translator_.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                             && QCoreApplication::installTranslator(&translator_);
    }
    ~QtChinese()
    {
        // Removes only what was installed, so a failed load leaves the application's translators
        // untouched.
        if (installed_) QCoreApplication::removeTranslator(&translator_);
    }
    bool installed() const { return installed_; }

private:
    QTranslator translator_;
    bool installed_ = false;
};

void WriteFile(const QString &path, const QString &text)
{
    // WriteOnly truncates an existing file; a failed open makes QVERIFY leave this helper and
    // fails the test.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Written as UTF-8, the encoding the layout files are read in for these tests.
    f.write(text.toUtf8());
}

QString PdfText(const QString &pdf, const QStringList &extra = {})
{
    QProcess p;
    // "-" sends the text to standard output; extra options go before the file name.
    p.start(QStringLiteral("pdftotext"), extra + QStringList{pdf, QStringLiteral("-")});
    // On a timeout the result is empty, so any later contains check fails instead of hanging.
    if (!p.waitForFinished(20000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Word boxes of a PDF (points): word -> (xMin, xMax) of its first occurrence, its box, and
// the page count and size; every word with its page (from 1) in drawing order.
struct Word {
    // Counted from 1, the index of the page piece the word came from.
    int page;
    QString text;
    // In points, with y growing downwards from the page's top as pdftotext's bbox output gives it.
    QRectF box;
};
struct Boxes {
    // Only the first occurrence of each word text; later ones exist only in all.
    QHash<QString, QPair<double, double>> words;
    QHash<QString, QRectF> rects;
    QVector<Word> all;
    // Pages are counted by splitting on the page tag: a two-page file splits into three pieces,
    // giving 2.
    int pages = 0;
    // Taken from the first page tag only; every page is assumed to share it.
    QSizeF page;
};
// Runs pdftotext with -bbox, whose HTML lists every word with its box, and fills Boxes page by
// page. Word text is taken as written in the HTML, so entities are not turned back into
// characters.
Boxes PdfBoxes(const QString &pdf)
{
    Boxes b;
    const QString html = PdfText(pdf, {QStringLiteral("-bbox")});
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    if (const auto m = pageRe.match(html); m.hasMatch()) b.page = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    static const QRegularExpression re(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    const QStringList pages = html.split(QStringLiteral("<page "));
    b.pages = int(pages.size()) - 1;
    // Piece 0 is the header before the first page tag, so pages start at 1.
    for (int p = 1; p < pages.size(); ++p) {
        for (auto it = re.globalMatch(pages[p]); it.hasNext();) {
            const auto m = it.next();
            const double x1 = m.captured(1).toDouble(), y1 = m.captured(2).toDouble();
            const double x2 = m.captured(3).toDouble(), y2 = m.captured(4).toDouble();
            const QRectF box(QPointF(x1, y1), QPointF(x2, y2));
            b.all.push_back({p, m.captured(5), box});
            // Duplicates are kept in all but do not replace the first box in words and rects.
            if (b.words.contains(m.captured(5))) continue;
            b.words.insert(m.captured(5), {x1, x2});
            b.rects.insert(m.captured(5), box);
        }
    }
    return b;
}

// Two words printed over each other (more than half the height of the lower one), or a word
// outside its page: what a row that did not grow for its text looks like. "" when none.
QString Overprinted(const Boxes &b)
{
    for (int i = 0; i < b.all.size(); ++i) {
        const Word &w = b.all[i];
        if (w.box.left() < -0.5 || w.box.top() < -0.5 || w.box.right() > b.page.width() + 0.5
            || w.box.bottom() > b.page.height() + 0.5)
            return QStringLiteral("%1 outside page %2").arg(w.text).arg(w.page);
        for (int j = i + 1; j < b.all.size(); ++j) {
            const Word &v = b.all[j];
            if (v.page != w.page) continue;
            const QRectF both = w.box.intersected(v.box);
            if (both.width() > 0.5 && both.height() > 0.5 * std::min(w.box.height(), v.box.height()))
                return QStringLiteral("%1 over %2 on page %3").arg(w.text, v.text).arg(w.page);
        }
    }
    return QString();
}

// The text of a PDF in drawing order without blanks and page numbers, so that a text run on
// over a page break reads as one.
QString PrintedRun(const QString &text)
{
    QString s = text;
    // Page marks are removed with the blanks inside them, so text printed on both sides of a page
    // break joins up: "…甲 第 2 页 乙…" becomes "…甲乙…".
    s.remove(QRegularExpression(QStringLiteral("第\\s*\\d+\\s*页")));
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

// The numbers of the "第 %d 页" lines; pdftotext may drop the narrow blanks.
QStringList PageNumbers(const QString &text)
{
    QStringList out;
    // Each blank is optional, so "第3页" and "第 3 页" both count; numbers come back in the order they
    // appear in the text.
    static const QRegularExpression re(QStringLiteral("第 ?(\\d+) ?页"));
    for (auto it = re.globalMatch(text); it.hasNext();) out << it.next().captured(1);
    return out;
}

// About 2.835 points per millimetre.
constexpr double kPtPerMm = 72.0 / 25.4;

// Dark pixels of page 1 of a PDF between two heights (mm from the top), rendered at 50 dpi.
int DarkPixels(const QString &pdf, double fromMm, double toMm)
{
    QProcess p;
    const QString base = pdf + QStringLiteral(".page");
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"),
                                         QStringLiteral("-singlefile"), pdf, base});
    if (!p.waitForFinished(20000)) return -1;
    const QImage img(base + QStringLiteral(".pgm"));
    if (img.isNull()) return -1;
    const int y0 = qRound(fromMm / 25.4 * 50), y1 = qMin(img.height() - 1, qRound(toMm / 25.4 * 50));
    int dark = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    return dark;
}

// A four-by-three layout: default cells 96 by 24 pixels, column 2 192 wide, row 1 40 high and
// merged across all three columns. The escaped "\\n" reaches the parser as a backslash and n,
// which it turns into a line break.
const char *kSlipLayout =
    "# a slip\n"
    "grd 1\n"
    "size 4 3\n"
    "font 10\n"
    "defaults 96 24\n"
    "width 2 192\n"
    "height 1 40\n"
    "merge 1 1 1 3\n"
    "text 1 1 入库单\n"
    "format 1 1 align=center size=16 bold\n"
    "text 2 1 编号\n"
    "text 2 2 名称\\n规格\n"
    "format 2-4 1-3 border=all\n"
    "format 3 3 fg=#ff0000 bg=#eeeeee align=right valign=top\n"
    "print scale=100 leftMargin=0 copies=3\n";


// A cell a printout fills: its text must print whole (key: on one line, as one word of the PDF text).
struct Filled {
    int row;
    int col;
    QString text;
    bool key;
};
using FilledCells = QVector<Filled>;

// A free text of n characters starting with start. Free-text fields have no byte limit in the
// record files; what the entry boxes take (32767 characters) bounds them.
QString LongText(const QString &start, int n)
{
    static const QString more = QStringLiteral("甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥，环氧树脂固化剂二十五公斤装。");
    QString s = start;
    for (int i = 0; s.size() < n; ++i) s += more[i % more.size()];
    return s;
}
constexpr int kLongestEntry = 32767; // QLineEdit's

// The longest values the printouts' fields hold: numbers and numbered keys at their widest,
// names of 20 bytes where that is their limit, and long free texts of many lines.
const QString kSlipNo = QStringLiteral("P261231100000");     // a counter of six digits
const QString kDate = QStringLiteral("2026年12月31日");
const QString kQuantity = QStringLiteral("-123456789.0123"); // 13 significant digits
const QString kAmount = QStringLiteral("-12345678901.23");
const QString kItemNo = QStringLiteral("ABCDEFGHIJ0123456789"); // 20 bytes
const QString kBatch = QStringLiteral("B20261231001");
// 11 characters plus 49 sevens: 60 characters with no blank where a line could break.
const QString kLongBatch = QStringLiteral("B2026123100") + QString(49, QLatin1Char('7')); // 60 characters, no blank
// Starts with a realistic name and is padded to 120 characters by LongText.
const QString kCompany = LongText(QStringLiteral("江苏省某某精细化工股份有限公司原料仓库"), 120);
const QString kPartner = LongText(QStringLiteral("常州市武进区某某化工原料贸易有限公司"), 120);
const QString kItemName = LongText(QStringLiteral("高纯度环氧树脂固化剂（改性胺类）二十五公斤装"), 200);
const QString kRemark = LongText(QStringLiteral("客户加急订单，需在本周五之前送达"), 300);
const QString kCategory = QStringLiteral("精细化工原料第一分仓库"); // 20 bytes
const QString kSeries = QStringLiteral("环氧树脂系列产品线甲");
const QString kUser = LongText(QStringLiteral("仓库管理员张三丰"), 60);

QString WithoutBlanks(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

} // namespace

Q_DECLARE_METATYPE(FilledCells)

class TstPrinting : public QObject {
    Q_OBJECT
private slots:
    // Column 3 has no width statement and falls back to the default 96; the merge "1 1 1 3" is
    // stored as QRect(column 1, row 1, 3 wide, 1 high).
    void parsesLayout()
    {
        Layout l;
        QString err;
        QVERIFY2(ParseLayout(QString::fromUtf8(kSlipLayout), l, &err), qPrintable(err));
        QCOMPARE(l.rows, 4);
        QCOMPARE(l.cols, 3);
        QCOMPARE(l.format.columnWidth(2), 192);
        QCOMPARE(l.format.columnWidth(3), 96);
        QCOMPARE(l.format.rowHeight(1), 40);
        QCOMPARE(l.format.merges, QVector<QRect>{QRect(1, 1, 3, 1)});
        QCOMPARE(l.texts.value(SheetFormat::key(2, 2)), QStringLiteral("名称\n规格"));
        const CellFormat f = l.format.format(3, 3);
        QCOMPARE(f.borders, quint8(BorderAll));
        QCOMPARE(f.foreground, QColor(255, 0, 0));
        QCOMPARE(f.alignment, Qt::AlignRight | Qt::AlignTop);
        QVERIFY(l.format.format(1, 1).bold);
        QCOMPARE(l.format.format(1, 1).fontPointSize, 16);
        QCOMPARE(l.printSetup.scale, 100);
        QCOMPARE(l.printSetup.leftMargin, 0);
        QCOMPARE(l.printSetup.copies, 3);
        QCOMPARE(l.printSetup.topMargin, 230); // start value kept
    }

    // Each text must make the whole load fail: a missing or wrong header, a cell or merge outside
    // the declared size, an unknown colour, statement or print member, an oversized table, or a
    // reversed range.
    void rejectsMalformedLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no header") << "size 2 2\n";
        QTest::newRow("wrong version") << "grd 2\nsize 2 2\n";
        QTest::newRow("cell outside") << "grd 1\nsize 2 2\ntext 3 1 x\n";
        QTest::newRow("merge outside") << "grd 1\nsize 2 2\nmerge 1 1 1 3\n";
        QTest::newRow("bad colour") << "grd 1\nsize 2 2\nformat 1 1 fg=nope\n";
        QTest::newRow("unknown statement") << "grd 1\nsize 2 2\ncolour 1 1\n";
        QTest::newRow("unknown print member") << "grd 1\nsize 2 2\nprint zoom=3\n";
        QTest::newRow("huge table") << "grd 1\nsize 100000 100\n";
        QTest::newRow("reversed range") << "grd 1\nsize 5 5\nformat 4-2 1 bold\n";
    }
    // A failed load must not leave the sheet half-changed: its earlier three-by-three content is
    // cleared to 0 by 0.
    void rejectsMalformedLayout()
    {
        QFETCH(QString, text);
        test::Fixture fx;
        WriteFile(fx.path("lib/坏.grd"), text);
        DataSource sheet;
        sheet.resize(3, 3);
        sheet.setCell(1, 1, "old");
        // The layout is named by a backslash path relative to the fixture folder, though it was
        // written with a slash.
        QVERIFY(!LoadLayout(&sheet, QStringLiteral("lib\\坏.grd")));
        QCOMPARE(sheet.rowCount(), 0);
        QCOMPARE(sheet.columnCount(), 0);
    }

    // Loading replaces size, cells, widths and merges: the 500-wide column 1 returns to the
    // default 96 and the old merge is dropped.
    void loadReplacesWholeTable()
    {
        test::Fixture fx;
        WriteFile(fx.path("lib/单.grd"), QString::fromUtf8(kSlipLayout));
        DataSource sheet;
        sheet.resize(9, 9);
        sheet.sheet().merges << QRect(5, 5, 2, 2);
        sheet.sheet().setColumnWidth(1, 500);
        sheet.setCell(9, 9, "old");
        QVERIFY(LoadLayout(&sheet, QStringLiteral("lib\\单.grd")));
        QCOMPARE(sheet.rowCount(), 4);
        QCOMPARE(sheet.columnCount(), 3);
        QCOMPARE(sheet.cell(1, 1), QStringLiteral("入库单"));
        QCOMPARE(sheet.sheet().columnWidth(1), 96);
        QCOMPARE(sheet.sheet().merges.size(), 1);
        QCOMPARE(SheetPrintSettings(&sheet).copies, 3);
        // The grid follows the sheet: widths, heights, spans.
        SheetView view;
        view.setSource(&sheet);
        QCOMPARE(view.columnWidth(1), 192);
        QCOMPARE(view.rowHeight(0), 40);
        QCOMPARE(view.columnSpan(0, 0), 3);
        QCOMPARE(view.model()->data(view.model()->index(2, 2), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    }

    void setupPrinting_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("suffix");
        // An empty unit still gives a one-blank suffix, so the suffix is a blank followed by the
        // unit.
        QTest::newRow("empty record") << "" << " ";
        QTest::newRow("unit") << "公斤" << " 公斤";
    }
    void setupPrinting()
    {
        QFETCH(QString, unit);
        QFETCH(QString, suffix);
        test::Fixture fx;
        G().data.settingsSource->setCell(1, 2, unit);
        SetupPrinting();
        QCOMPARE(G().print.reportUnitSuffix, suffix);
        const PrintSettingsRecord &s = G().print.printSettings;
        // Defaults in tenths of a millimetre: 8 mm left, right and bottom and 10 mm top;
        // bottom-right page numbers, scale -2, one copy and paper kind 0.
        QCOMPARE(s.leftMargin, 80);
        QCOMPARE(s.rightMargin, 80);
        QCOMPARE(s.topMargin, 100);
        QCOMPARE(s.bottomMargin, 80);
        QCOMPARE(s.pageNumberPosition, 6);
        QCOMPARE(s.scale, -2);
        QCOMPARE(s.copies, 1);
        QCOMPARE(s.paperKind, 0);
        // SetupPrinting also attaches the defaults to the print source.
        QCOMPARE(SheetPrintSettings(G().data.printSource).topMargin, 100);
    }

    // The preview's own changes do not outlive it: the next printout loads and applies again.
    void everyPrintoutStartsFromPrintSettings()
    {
        // Each round reloads the layout, whose own print line sets scale 100, then applies
        // printSettings, previews once and checks the sheet still carries printSettings values
        // rather than the layout's or the preview's.
        test::Fixture fx;
        WriteFile(fx.path("lib/单.grd"), QString::fromUtf8(kSlipLayout));
        SetupPrinting();
        SheetView grid;
        grid.setSource(G().data.printSource);
        // The grid is set as the program's print grid, as the main window does when it binds its
        // sources.
        G().data.printGrid = &grid;
        int previews = 0;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(LoadLayout(G().data.printSource, QStringLiteral("lib\\单.grd")));
            QCOMPARE(SheetPrintSettings(G().data.printSource).scale, 100); // the layout's own set-up
            ApplyPrintSettings(G().data.printSource);
            G().data.printSource->setCell(3, 1, QStringLiteral("A%1").arg(round));
            fx.ui().onModal = [&](QWidget *w) {
                auto *dlg = qobject_cast<QPrintPreviewDialog *>(w);
                QVERIFY(dlg);
                QVERIFY(dlg->findChild<QAction *>(QStringLiteral("printSetupAction")));
                auto *pw = dlg->findChild<QPrintPreviewWidget *>();
                QVERIFY(pw);
                // Forces the preview to lay out its pages so pageCount is current.
                pw->updatePreview();
                QCOMPARE(pw->pageCount(), 1);
                ++previews;
            };
            ShowPrintPreview(&grid);
            const PrintSettingsRecord s = SheetPrintSettings(G().data.printSource);
            QCOMPARE(s.leftMargin, 80);
            QCOMPARE(s.topMargin, 100);
            QCOMPARE(s.pageNumberPosition, 6);
            QCOMPARE(s.scale, -2);
            QCOMPARE(s.copies, 1);
        }
        QCOMPARE(previews, 2);
    }

    void previewSetupChangesThisPreviewOnly_data()
    {
        QTest::addColumn<bool>("translated");
        QTest::newRow("toolkit texts") << false;
        QTest::newRow("Qt's Chinese translations") << true;
    }

    // The preview's set-up dialog changes that preview (and not printSettings).
    void previewSetupChangesThisPreviewOnly()
    {
        QFETCH(bool, translated);
        // Runs with and without Qt's Chinese translations so the action texts are checked in both.
        const QtChinese chinese(translated);
        QCOMPARE(chinese.installed(), translated);
        test::Fixture fx;
        SetupPrinting();
        DataSource sheet;
        sheet.resize(6, 2);
        ApplyPrintSettings(&sheet);
        SheetView grid;
        grid.setSource(&sheet);
        int before = 0, after = 0;
        fx.ui().onModal = [&](QWidget *w) {
            auto *pw = w->findChild<QPrintPreviewWidget *>();
            QVERIFY(pw);
            pw->updatePreview();
            before = pw->pageCount();
            // One set-up only: the toolkit's page set-up (its Chinese text is ours) is not offered beside ours.
            QStringList setups;
            for (QAction *a : w->findChildren<QAction *>())
                if (a->isVisible() && (a->text() == QStringLiteral("打印设置") || a->text() == QLatin1String("Page setup")))
                    setups << a->objectName();
            QCOMPARE(setups, QStringList({"printSetupAction"}));
            // The preview's orientation buttons and the set-up dialog agree.
            QAction *landscape = nullptr;
            for (QAction *a : w->findChildren<QAction *>())
                if (a->text() == QStringLiteral("横向")) landscape = a;
            QVERIFY(landscape);
            landscape->trigger();
            // trigger() below blocks inside the dialog's own event loop, so this queued call runs
            // once the set-up dialog is the active modal widget.
            QTimer::singleShot(0, [] {
                auto *d = qobject_cast<PrintSetupDialog *>(QApplication::activeModalWidget());
                QVERIFY(d);
                QCOMPARE(d->settings().orientation, 1);
                auto *rows = d->findChild<QSpinBox *>(QStringLiteral("rowsPerPage"));
                QVERIFY(rows);
                // Six rows at two per page make three pages.
                rows->setValue(2);
                d->accept();
            });
            w->findChild<QAction *>(QStringLiteral("printSetupAction"))->trigger();
            after = pw->pageCount();
            w->findChild<QAction *>(QStringLiteral("closePreviewAction"))->trigger();
            QVERIFY(!w->isVisible());
        };
        ShowPrintPreview(&grid);
        QCOMPARE(before, 1);
        QCOMPARE(after, 3);
        QCOMPARE(G().print.printSettings.rowsPerPage, 0);
        QCOMPARE(SheetPrintSettings(&sheet).rowsPerPage, 0);
    }

    void previewButtonsReachableOnSmallScreen_data()
    {
        QTest::addColumn<bool>("translated");
        QTest::newRow("toolkit texts") << false;
        QTest::newRow("Qt's Chinese translations") << true;
    }

    // On a 600-pixel screen closing, the set-up and printing are on the tool bar, not behind its overflow.
    void previewButtonsReachableOnSmallScreen()
    {
        QFETCH(bool, translated);
        const QtChinese chinese(translated);
        test::Fixture fx;
        fx.ui().height = 600;
        SetupPrinting();
        DataSource sheet;
        sheet.resize(6, 2);
        ApplyPrintSettings(&sheet);
        SheetView grid;
        grid.setSource(&sheet);
        QStringList reachable;
        fx.ui().onModal = [&](QWidget *w) {
            auto *bar = w->findChild<QToolBar *>();
            QVERIFY(bar);
            const QRect screen(0, 0, 800, 600);
            QVERIFY(screen.contains(w->frameGeometry()));
            for (QAction *a : bar->actions()) {
                QWidget *button = bar->widgetForAction(a);
                if (button && button->isVisible() && a->isVisible() && bar->rect().contains(button->geometry())
                    && screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                    reachable << a->text();
            }
        };
        ShowPrintPreview(&grid);
        for (const char *text : {"关闭", "打印设置", "打印"})
            QVERIFY2(reachable.contains(QString::fromUtf8(text)), text);
    }

    // Opening the set-up dialog on a record and reading it back without any input must return
    // every member unchanged, for the two negative scale modes and for an explicit 150 percent.
    void setupDialogKeepsEveryMember()
    {
        PrintSettingsRecord s;
        s.paperKind = 7;
        s.orientation = 1;
        s.leftMargin = 125;
        s.topMargin = 100;
        s.rightMargin = 0;
        s.bottomMargin = 80;
        s.pageNumberPosition = 4;
        s.copies = 3;
        s.firstPageNumber = 5;
        s.printToFile = true;
        s.printFileName = QStringLiteral("/tmp/单据.pdf");
        s.fillLastPage = true;
        s.addGridLines = true;
        s.oddEvenPages = 2;
        s.rangeKind = 1;
        s.rangeStart = 2;
        s.rangeEnd = 9;
        s.rowsPerPage = 12;
        for (int scale : {-1, -2, 150}) {
            s.scale = scale;
            const PrintSettingsRecord r = PrintSetupDialog(s, QString()).settings();
            QCOMPARE(r.scale, scale);
            QCOMPARE(r.paperKind, s.paperKind);
            QCOMPARE(r.orientation, s.orientation);
            QCOMPARE(QList<int>({r.leftMargin, r.topMargin, r.rightMargin, r.bottomMargin}), QList<int>({125, 100, 0, 80}));
            QCOMPARE(r.pageNumberPosition, 4);
            QCOMPARE(r.copies, 3);
            QCOMPARE(r.firstPageNumber, 5);
            QCOMPARE(r.printToFile, true);
            QCOMPARE(r.printFileName, s.printFileName);
            QCOMPARE(r.fillLastPage, true);
            QCOMPARE(r.addGridLines, true);
            QCOMPARE(r.oddEvenPages, 2);
            QCOMPARE(QList<int>({r.rangeKind, r.rangeStart, r.rangeEnd}), QList<int>({1, 2, 9}));
            QCOMPARE(r.rowsPerPage, 12);
        }
    }

    void printsFilledSheetToPdf()
    {
        test::Fixture fx;
        WriteFile(fx.path("lib/单.grd"), QString::fromUtf8(kSlipLayout));
        SetupPrinting();
        DataSource *sheet = G().data.printSource;
        QVERIFY(LoadLayout(sheet, QStringLiteral("lib\\单.grd")));
        ApplyPrintSettings(sheet);
        // Row 3 of the layout is the bordered table row; inserting two rows at row 4 pushes the
        // original row 4 to row 6.
        sheet->setCell(3, 1, QStringLiteral("R05031500012"));
        QVERIFY(sheet->insertRows(4, 2));
        sheet->setCell(4, 2, QStringLiteral("环氧树脂"));
        sheet->setCell(5, 2, QStringLiteral("固化剂"));
        sheet->setCell(40, 1, QStringLiteral("界外")); // outside the table: no effect
        const QString pdf = fx.path("out.pdf");
        QVERIFY(PrintSheetToPdf(sheet, pdf));
        const QString text = PdfText(pdf);
        for (const char *word : {"入库单", "R05031500012", "环氧树脂", "固化剂", "编号"})
            QVERIFY2(text.contains(QString::fromUtf8(word)), word);
        QVERIFY(!text.contains(QStringLiteral("界外")));
        // The filled slip fits on one page, numbered 1 by the default bottom-right position.
        QCOMPARE(PageNumbers(text), QStringList{"1"});
    }

    // A layout naming a Latin font still prints Chinese whose PDF text reads back as written.
    void latinLayoutFontKeepsChineseSearchable()
    {
        QTemporaryDir dir;
        DataSource sheet;
        sheet.resize(1, 2);
        sheet.sheet().fontFamily = QStringLiteral("DejaVu Sans");
        sheet.sheet().defaultColumnWidth = 300;
        sheet.setCell(1, 1, QStringLiteral("入库单 R05031500012"));
        sheet.setCell(1, 2, QStringLiteral("第 3 页"));
        PrintSettingsRecord s;
        // Scale 0 prints at 100 percent, so nothing is shrunk.
        s.scale = 0;
        SetSheetPrintSettings(&sheet, s);
        QVERIFY(PrintSheetToPdf(&sheet, dir.filePath("latin.pdf")));
        const QString text = PdfText(dir.filePath("latin.pdf"));
        QVERIFY2(text.contains(QStringLiteral("入库单 R05031500012")), qPrintable(text));
        QCOMPARE(PageNumbers(text), QStringList{"3"});
    }

    // Scale -2: a sheet wider than the paper shrinks to the paper width, a narrow one prints at 100 %.
    void shrinksOnlyWideSheets()
    {
        test::Fixture fx;
        SetupPrinting();
        const double pageWidthPt = 210 * kPtPerMm; // A4: the PDF writer's default paper
        DataSource narrow;
        narrow.resize(2, 4);
        // Four 96-pixel columns are 101.6 mm, well inside the 194 mm between the margins, so the
        // sheet stays at 100 percent.
        narrow.sheet().defaultColumnWidth = 96; // 25.4 mm
        narrow.setCell(1, 3, QStringLiteral("甲"));
        ApplyPrintSettings(&narrow);
        QVERIFY(PrintSheetToPdf(&narrow, fx.path("narrow.pdf")));
        Boxes b = PdfBoxes(fx.path("narrow.pdf"));
        QVERIFY(b.words.contains(QStringLiteral("甲")));
        // left margin 8 mm + two columns of 25.4 mm + the 2-pixel cell padding
        const double expected = (8 + 2 * 25.4 + 2 * 25.4 / 96) * kPtPerMm;
        QVERIFY2(qAbs(b.words[QStringLiteral("甲")].first - expected) < 2, qPrintable(QString::number(b.words[QStringLiteral("甲")].first)));

        DataSource wide;
        wide.resize(3, 10);
        // Ten columns of 150 pixels are 1500 pixels, 396.9 mm in all, about twice the printable
        // 194 mm, so scale -2 shrinks the sheet to about 0.49.
        wide.sheet().defaultColumnWidth = 150; // 397 mm in all
        wide.setCell(1, 1, QStringLiteral("首"));
        wide.setCell(1, 10, QStringLiteral("尾"));
        wide.sheet().formatRef(1, 10).alignment = Qt::AlignRight | Qt::AlignVCenter;
        ApplyPrintSettings(&wide);
        QVERIFY(PrintSheetToPdf(&wide, fx.path("wide.pdf")));
        b = PdfBoxes(fx.path("wide.pdf"));
        QCOMPARE(b.pages, 1);
        // The shrunk sheet's last column ends at the right margin, so the right-aligned word must
        // end within 6 pt inside it and never past it.
        const double rightEdge = pageWidthPt - 8 * kPtPerMm;
        QVERIFY(b.words[QStringLiteral("尾")].second <= rightEdge + 0.5);
        QVERIFY(b.words[QStringLiteral("尾")].second > rightEdge - 6);

        // At 100 percent the same sheet runs over several pages across.
        PrintSettingsRecord full = G().print.printSettings;
        full.scale = 0;
        SetSheetPrintSettings(&wide, full);
        QVERIFY(PrintSheetToPdf(&wide, fx.path("wide100.pdf")));
        // At 100 percent each column is 39.7 mm; four take 158.8 mm, so ten columns need pages of
        // 4, 4 and 2 across.
        QCOMPARE(PdfBoxes(fx.path("wide100.pdf")).pages, 3); // four 39.7 mm columns fit across 194 mm
    }

    void paperKinds_data()
    {
        QTest::addColumn<int>("paperKind");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSizeF>("sizeMm");
        // Kind 0 gives A4, 1 A3, 7 a 184 by 260 mm 16K and 8 a 130 by 184 mm 32K; orientation 1
        // swaps width and height.
        QTest::newRow("default (A4)") << 0 << 0 << QSizeF(210, 297);
        QTest::newRow("A3") << 1 << 0 << QSizeF(297, 420);
        QTest::newRow("16K") << 7 << 0 << QSizeF(184, 260);
        QTest::newRow("32K") << 8 << 0 << QSizeF(130, 184);
        QTest::newRow("32K landscape") << 8 << 1 << QSizeF(184, 130);
        QTest::newRow("A4 landscape") << 2 << 1 << QSizeF(297, 210);
    }
    void paperKinds()
    {
        QFETCH(int, paperKind);
        QFETCH(int, orientation);
        QFETCH(QSizeF, sizeMm);
        QTemporaryDir dir;
        DataSource sheet;
        sheet.resize(1, 1);
        sheet.setCell(1, 1, QStringLiteral("纸"));
        PrintSettingsRecord s;
        s.paperKind = paperKind;
        s.orientation = orientation;
        SetSheetPrintSettings(&sheet, s);
        const QString pdf = dir.filePath("paper.pdf");
        QVERIFY(PrintSheetToPdf(&sheet, pdf));
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(p.waitForFinished(20000));
        const QString info = QString::fromUtf8(p.readAllStandardOutput());
        // pdfinfo reports the first page size in points; each side must be within 1 mm of the
        // expected size.
        static const QRegularExpression re(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
        const auto m = re.match(info);
        QVERIFY2(m.hasMatch(), qPrintable(info));
        QVERIFY(qAbs(m.captured(1).toDouble() / kPtPerMm - sizeMm.width()) < 1);
        QVERIFY(qAbs(m.captured(2).toDouble() / kPtPerMm - sizeMm.height()) < 1);
    }

    void pageSelection_data()
    {
        QTest::addColumn<int>("rangeKind");
        QTest::addColumn<int>("rangeStart");
        QTest::addColumn<int>("rangeEnd");
        QTest::addColumn<int>("oddEven");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<QStringList>("numbers"); // page numbers printed, in order
        // Eight rows at two per page make four pages. rangeKind 1 picks pages, with an end of 0
        // meaning the last page; rangeKind 2 picks rows 3 to 6, which print as two pages numbered
        // from 1.
        QTest::newRow("all") << 0 << 1 << 0 << 0 << 1 << 1 << QStringList{"1", "2", "3", "4"};
        QTest::newRow("page range") << 1 << 2 << 3 << 0 << 1 << 1 << QStringList{"2", "3"};
        QTest::newRow("range to end") << 1 << 3 << 0 << 0 << 1 << 1 << QStringList{"3", "4"};
        QTest::newRow("odd") << 0 << 1 << 0 << 1 << 1 << 1 << QStringList{"1", "3"};
        // Even pages are the second and fourth pages printed; a first number of 5 labels them 6
        // and 8.
        QTest::newRow("even, first number 5") << 0 << 1 << 0 << 2 << 1 << 5 << QStringList{"6", "8"};
        QTest::newRow("two copies of page 4") << 1 << 4 << 4 << 0 << 2 << 1 << QStringList{"4", "4"};
        // A copy count of 0 still prints one copy.
        QTest::newRow("zero copies print one") << 1 << 4 << 0 << 0 << 0 << 1 << QStringList{"4"};
        QTest::newRow("row range") << 2 << 3 << 6 << 0 << 1 << 1 << QStringList{"1", "2"};
    }
    void pageSelection()
    {
        QFETCH(int, rangeKind);
        QFETCH(int, rangeStart);
        QFETCH(int, rangeEnd);
        QFETCH(int, oddEven);
        QFETCH(int, copies);
        QFETCH(int, firstPage);
        QFETCH(QStringList, numbers);
        test::Fixture fx;
        SetupPrinting();
        DataSource sheet;
        sheet.resize(8, 2);
        for (int r = 1; r <= 8; ++r) sheet.setCell(r, 1, QStringLiteral("行%1").arg(r));
        PrintSettingsRecord s = G().print.printSettings;
        s.rowsPerPage = 2;
        s.rangeKind = rangeKind;
        s.rangeStart = rangeStart;
        s.rangeEnd = rangeEnd;
        s.oddEvenPages = oddEven;
        s.copies = copies;
        s.firstPageNumber = firstPage;
        // Position 2 puts the numbers at the top centre.
        s.pageNumberPosition = 2;
        SetSheetPrintSettings(&sheet, s);
        QVERIFY(PrintSheetToPdf(&sheet, fx.path("p.pdf")));
        const QString text = PdfText(fx.path("p.pdf"));
        QCOMPARE(PageNumbers(text), numbers);
        if (rangeKind == 2) {
            // Only rows 3 to 6 print, so rows 2 and 7 must be absent.
            QVERIFY(text.contains(QStringLiteral("行3")) && text.contains(QStringLiteral("行6")));
            QVERIFY(!text.contains(QStringLiteral("行2")) && !text.contains(QStringLiteral("行7")));
        }
    }

    // Page numbers sit in the margin band of their position: top or bottom, left, centre or right.
    void pageNumberPosition_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("vertical");   // -1 top margin, 1 bottom margin
        QTest::addColumn<int>("horizontal"); // -1 left, 0 centre, 1 right
        QTest::newRow("1 top left") << 1 << -1 << -1;
        QTest::newRow("2 top centre") << 2 << -1 << 0;
        QTest::newRow("3 top right") << 3 << -1 << 1;
        QTest::newRow("4 bottom left") << 4 << 1 << -1;
        QTest::newRow("5 bottom centre") << 5 << 1 << 0;
        QTest::newRow("6 bottom right") << 6 << 1 << 1;
        // Position 7 must place the number exactly as position 6 does.
        QTest::newRow("7 clamps to bottom right") << 7 << 1 << 1;
    }
    void pageNumberPosition()
    {
        QFETCH(int, position);
        QFETCH(int, vertical);
        QFETCH(int, horizontal);
        test::Fixture fx;
        SetupPrinting();
        DataSource sheet;
        sheet.resize(2, 2);
        sheet.setCell(1, 1, QStringLiteral("甲"));
        PrintSettingsRecord s = G().print.printSettings;
        s.pageNumberPosition = position;
        // Page number 7 makes the number's words easy to find among the sheet's.
        s.firstPageNumber = 7;
        s.topMargin = 200; // 20 mm
        s.bottomMargin = 150;
        SetSheetPrintSettings(&sheet, s);
        QVERIFY(PrintSheetToPdf(&sheet, fx.path("n.pdf")));
        const Boxes b = PdfBoxes(fx.path("n.pdf"));
        QCOMPARE(PageNumbers(PdfText(fx.path("n.pdf"))), QStringList{"7"});
        QRectF box;
        for (auto it = b.rects.cbegin(); it != b.rects.cend(); ++it)
            if (it.key().contains(QLatin1Char('7'))) box = box.isNull() ? it.value() : box.united(it.value());
        QVERIFY(!box.isNull());
        // The top band ends 20 mm down and the bottom band starts 15 mm above the page's lower
        // edge.
        const double top = 20 * kPtPerMm, bottom = b.page.height() - 15 * kPtPerMm;
        if (vertical < 0) QVERIFY2(box.bottom() < top, qPrintable(QString::number(box.bottom())));
        else QVERIFY2(box.top() > bottom, qPrintable(QString::number(box.top())));
        const double left = 8 * kPtPerMm, right = b.page.width() - 8 * kPtPerMm, centre = b.page.width() / 2;
        // Left and right: the box must start or end within 30 pt inside the 8 mm margin, with 1 pt
        // of slack outwards; centre: within 15 pt of the page's middle.
        if (horizontal < 0) QVERIFY(box.left() >= left - 1 && box.left() < left + 30);
        else if (horizontal > 0) QVERIFY(box.right() <= right + 1 && box.right() > right - 30);
        else QVERIFY(qAbs(box.center().x() - centre) < 15);
    }

    void noPageNumberAtPositionZero()
    {
        test::Fixture fx;
        SetupPrinting();
        DataSource sheet;
        sheet.resize(2, 2);
        sheet.setCell(1, 1, QStringLiteral("甲"));
        PrintSettingsRecord s = G().print.printSettings;
        // Position 0 prints no page number, while the sheet's text still prints.
        s.pageNumberPosition = 0;
        SetSheetPrintSettings(&sheet, s);
        QVERIFY(PrintSheetToPdf(&sheet, fx.path("z.pdf")));
        const QString text = PdfText(fx.path("z.pdf"));
        QVERIFY(text.contains(QStringLiteral("甲")));
        QCOMPARE(PageNumbers(text), QStringList());
    }

    // The drawing routine: every text prints whole. Key texts stay on one line while that is
    // readable; other text shrinks to the smallest readable size, and past that the cell must grow.
    void cellTextFits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSizeF>("cell"); // inner size in sheet pixels
        QTest::addColumn<bool>("smaller");
        QTest::addColumn<bool>("oneLine");
        QTest::addColumn<bool>("taller"); // needs a taller cell
        QTest::newRow("short text as it is") << "环氧树脂" << QSizeF(140, 24) << false << true << false;
        QTest::newRow("slip number shrunk") << "P261231100000(1)" << QSizeF(90, 24) << true << true << false;
        QTest::newRow("date shrunk") << "2026年12月31日" << QSizeF(80, 24) << true << true << false;
        QTest::newRow("amount in a sliver wraps") << "-12345678901.23" << QSizeF(12, 24) << true << false << true;
        QTest::newRow("remark shrunk whole") << "客户加急订单，需在本周五之前送达" << QSizeF(142, 24) << true << false << false;
        QTest::newRow("Latin word wraps") << "ABC DEFGHIJKLMNOPQRSTUVWXYZ" << QSizeF(100, 40) << true << false << false;
        QTest::newRow("40 characters: taller at the minimum") << QString(40, QChar(0x6837)) << QSizeF(142, 24) << true
                                                                 << false << true;
        QTest::newRow("too long: taller at the minimum") << QString(800, QChar(0x6837)) << QSizeF(142, 24) << true
                                                            << false << true;
    }
    // FitCellText returns a font, the lines and the height they need. The font must never go below
    // the minimum print size in pixels (points times 96 / 72), every line must fit the width
    // within half a pixel, and the joined lines must equal the text apart from blanks. Needing
    // more height than the cell is allowed only at that minimum size.
    void cellTextFits()
    {
        QFETCH(QString, text);
        QFETCH(QSizeF, cell);
        QFETCH(bool, smaller);
        QFETCH(bool, oneLine);
        QFETCH(bool, taller);
        QFont font = SheetCellFont(SheetFormat(), CellFormat());
        // Every row starts from 13 pixels, so smaller means the fit shrank the font.
        font.setPixelSize(13);
        const QRectF rect(QPointF(0, 0), cell);
        const CellTextFit fit = FitCellText(text, font, rect);
        QCOMPARE(fit.font.pixelSize() < 13, smaller);
        QVERIFY(fit.font.pixelSize() >= qRound(kMinPrintPointSize * 96.0 / 72.0));
        const QFontMetricsF metrics(fit.font);
        for (const QString &line : fit.lines) QVERIFY2(metrics.horizontalAdvance(line) <= cell.width() + 0.5, qPrintable(line));
        // Blanks are ignored because a wrap may drop the blank where a line breaks.
        QCOMPARE(WithoutBlanks(fit.lines.join(QString())), WithoutBlanks(text));
        QCOMPARE(fit.lines.size() == 1, oneLine);
        QCOMPARE(fit.height > cell.height() + 0.5, taller);
        if (taller) QCOMPARE(fit.font.pixelSize(), qRound(kMinPrintPointSize * 96.0 / 72.0));
    }

    // Every layout of the program with the longest values its fields hold: numbers, dates, slip
    // and item numbers print whole on one line; long names and remarks wrap, their rows grow,
    // and they print whole.
    void layoutsKeepTheirContent_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("lineRow");   // the row the lines go in before (0: none)
        QTest::addColumn<int>("mergeFrom"); // the line's last cells merged from this column (0: none)
        QTest::addColumn<FilledCells>("cells");
        // Cells with this row go into the inserted line row.
        const int L = -1; // the line row
        QTest::newRow("出库表") << "出库表" << 6 << 0
            << FilledCells{{1, 1, kCompany, false}, {3, 2, kDate, true}, {3, 4, kSlipNo, true},
                           {3, 6, QStringLiteral("生产车间领料"), false}, {4, 2, kPartner, false},
                           {4, 4, kQuantity, true}, {4, 6, kAmount, true}, {6, 2, kUser, false},
                           {L, 1, kItemNo, true}, {L, 2, kItemName, false}, {L, 3, kQuantity, true},
                           {L, 4, kAmount, true}, {L, 5, kLongBatch, false}, {L, 6, kRemark, false}};
        QTest::newRow("原料入库表") << "原料入库表" << 6 << 0
            << FilledCells{{1, 1, kCompany, false}, {3, 2, kDate, true}, {3, 4, kSlipNo, true},
                           {3, 7, QStringLiteral("采购入库"), false}, {4, 2, kPartner, false},
                           {4, 4, kQuantity, true}, {4, 7, kAmount, true}, {6, 2, kUser, false},
                           {L, 1, kItemNo, true}, {L, 2, kItemName, false}, {L, 3, kQuantity, true},
                           {L, 4, kAmount, true}, {L, 5, kQuantity, true}, {L, 6, kLongBatch, false},
                           {L, 7, kRemark, false}};
        QTest::newRow("盘存表") << "盘存表" << 4 << 7
            << FilledCells{{2, 2, kDate, true}, {2, 4, kCategory, false}, {2, 6, kSeries, false},
                           {2, 8, kSlipNo, true}, {L, 1, kItemNo + QStringLiteral("-") + kLongBatch, false},
                           {L, 2, kItemName, false}, {L, 3, kQuantity, true}, {L, 4, kQuantity, true},
                           {L, 5, kQuantity, true}, {L, 6, kAmount, true}, {L, 7, kRemark, false}};
        QTest::newRow("车间盘点表") << "车间盘点表" << 0 << 0
            << FilledCells{{2, 2, kDate, true}, {2, 4, QStringLiteral("第一生产车间调配工段"), false},
                           {3, 2, QStringLiteral("9999"), true}, {3, 4, kQuantity, true}, {5, 1, kItemNo, true},
                           {5, 2, kItemName, false}, {5, 3, kQuantity, true}, {5, 4, kQuantity, true},
                           {5, 5, kQuantity, true}};
        QTest::newRow("订货单") << "订货单" << 6 << 5
            << FilledCells{{3, 2, kDate, true}, {3, 4, kDate, true}, {3, 7, kSlipNo, true}, {4, 2, kPartner, false},
                           {4, 4, kQuantity, true}, {4, 7, kAmount, true}, {6, 2, kUser, false},
                           {L, 1, kItemNo, true}, {L, 2, kItemName, false}, {L, 3, kQuantity, true},
                           {L, 4, kAmount, true}, {L, 5, kRemark, false}};
        QTest::newRow("库存查询表") << "库存查询表" << 0 << 0
            << FilledCells{{3, 1, kItemNo, true}, {3, 2, kItemName, false}, {3, 3, kCategory, false},
                           {3, 4, kSeries, false}, {3, 5, kQuantity, true}, {3, 6, kAmount, true},
                           {3, 7, kQuantity, true}, {3, 8, QStringLiteral("江苏常州武进"), false},
                           {6, 1, QStringLiteral("桶"), false}, {6, 2, QStringLiteral("公斤"), false},
                           {6, 3, kBatch, true}, {6, 4, QStringLiteral("1.2345"), true}, {6, 5, kAmount, true}};
        QTest::newRow("查询表") << "查询表" << 3 << 0
            << FilledCells{{L, 1, kSlipNo, true}, {L, 2, kPartner, false}, {L, 3, kDate, true},
                           {L, 4, QStringLiteral("生产车间领料"), false}, {L, 5, kItemNo, true},
                           {L, 6, kQuantity, true}, {L, 7, kAmount, true}, {L, 8, kLongBatch, false},
                           {L, 9, QStringLiteral("PZ2026123100001"), true}, {L, 10, kRemark, false}};
        QTest::newRow("统计表模板") << "统计表模板" << 0 << 0
            << FilledCells{{3, 1, QStringLiteral("分类：") + kCategory + QStringLiteral("   系列：") + kSeries, false},
                           {5, 2, kQuantity, true}, {5, 5, kAmount, true}, {14, 2, kQuantity, true},
                           {14, 5, kQuantity, true}, {15, 2, kUser, false}};
    }
    void layoutsKeepTheirContent()
    {
        QFETCH(QString, layout);
        QFETCH(int, lineRow);
        QFETCH(int, mergeFrom);
        QFETCH(FilledCells, cells);
        test::Fixture fx;
        SetupPrinting();
        DataSource *sheet = G().data.printSource;
        QVERIFY(LoadLayout(sheet, QStringLiteral("lib\\%1.grd").arg(layout)));
        ApplyPrintSettings(sheet);
        for (const Filled &f : cells) // the header first, as the windows fill it
            if (f.row > 0) sheet->setCell(f.row, f.col, f.text);
        if (lineRow > 0) {
            QVERIFY(sheet->insertRows(lineRow, 1));
            for (int c = 1; c <= sheet->columnCount(); ++c) sheet->sheet().formatRef(lineRow, c).borders = BorderAll;
            if (mergeFrom > 0)
                sheet->sheet().merges.push_back(QRect(mergeFrom, lineRow, sheet->columnCount() - mergeFrom + 1, 1));
        }
        for (const Filled &f : cells)
            if (f.row < 0) sheet->setCell(lineRow, f.col, f.text);
        const QString pdf = fx.path(layout + QStringLiteral(".pdf"));
        QVERIFY(PrintSheetToPdf(sheet, pdf));
        const Boxes boxes = PdfBoxes(pdf);
        // -raw keeps drawing order, so a wrapped text reads back in one piece once blanks are
        // removed.
        const QString text = WithoutBlanks(PdfText(pdf, {QStringLiteral("-raw")})); // in drawing order
        for (const Filled &f : cells) {
            // On a failure the message carries the plain PDF text to show how the field was
            // broken.
            if (f.key) QVERIFY2(boxes.words.contains(f.text), qPrintable(f.text + QStringLiteral(" in ") + PdfText(pdf)));
            else QVERIFY2(text.contains(WithoutBlanks(f.text)), qPrintable(f.text + QStringLiteral(" in ") + text));
        }
        QVERIFY(!text.contains(QStringLiteral("...")) && !text.contains(QStringLiteral("…")));
        QCOMPARE(Overprinted(boxes), QString());
    }

    // A stock-out line whose remark needs more room than its row: the row grows, and when it is
    // taller than a page it runs on over the pages after it, broken between lines; the rows below
    // follow it. The row-range and rows-per-page settings still count it as one row.
    void longTextGrowsItsRow_data()
    {
        QTest::addColumn<int>("length"); // characters of the remark
        QTest::addColumn<int>("rangeKind");
        QTest::addColumn<int>("rowsPerPage");
        QTest::addColumn<bool>("severalPages");
        QTest::newRow("40 characters") << 40 << 0 << 0 << false;
        QTest::newRow("more than a page") << 3000 << 0 << 0 << true;
        QTest::newRow("the longest entry") << kLongestEntry << 0 << 0 << true;
        QTest::newRow("row range over the line") << 3000 << 2 << 0 << true;
        QTest::newRow("three rows a page") << 3000 << 0 << 3 << true;
    }
    void longTextGrowsItsRow()
    {
        QFETCH(int, length);
        QFETCH(int, rangeKind);
        QFETCH(int, rowsPerPage);
        QFETCH(bool, severalPages);
        test::Fixture fx;
        SetupPrinting();
        DataSource *sheet = G().data.printSource;
        QVERIFY(LoadLayout(sheet, QStringLiteral("lib\\出库表.grd")));
        ApplyPrintSettings(sheet);
        sheet->setCell(3, 4, kSlipNo);
        // The operator cell is filled before the two lines are inserted at row 6, so it ends up in
        // row 8 below them.
        sheet->setCell(6, 2, QStringLiteral("保管员"));
        // Two lines before the operator row: the long remark, then a short one.
        QVERIFY(sheet->insertRows(6, 2));
        const QString remark = LongText(QStringLiteral("客户加急订单，需在本周五之前送达"), length);
        const QStringList first{kItemNo, QStringLiteral("环氧树脂"), kQuantity, kAmount, kBatch, remark};
        const QStringList second{QStringLiteral("A0002"), QStringLiteral("稀释剂"), QStringLiteral("2.00"),
                                 QStringLiteral("3.00"), QStringLiteral("默认批号"), QStringLiteral("次行说明")};
        for (int c = 1; c <= 6; ++c) {
            sheet->setCell(6, c, first[c - 1]);
            sheet->setCell(7, c, second[c - 1]);
            for (int r : {6, 7}) sheet->sheet().formatRef(r, c).borders = BorderAll;
        }
        PrintSettingsRecord s = SheetPrintSettings(sheet);
        s.rangeKind = rangeKind;
        s.rangeStart = 5; // the caption row and the long line
        s.rangeEnd = 6;
        s.rowsPerPage = rowsPerPage;
        SetSheetPrintSettings(sheet, s);
        const QString pdf = fx.path(QStringLiteral("long.pdf"));
        QVERIFY(PrintSheetToPdf(sheet, pdf));

        // Page marks and blanks are removed, so a remark broken over several pages must still read
        // back whole.
        const QString run = PrintedRun(PdfText(pdf, {QStringLiteral("-raw")}));
        QVERIFY2(run.contains(remark), qPrintable(run.left(2000)));
        QVERIFY(!run.contains(QStringLiteral("…")));
        const Boxes boxes = PdfBoxes(pdf);
        QCOMPARE(boxes.pages > 1, severalPages);
        QStringList numbers;
        // Pages must be numbered 1, 2, 3 and so on with none skipped or repeated.
        for (int p = 1; p <= boxes.pages; ++p) numbers << QString::number(p);
        QCOMPARE(PageNumbers(PdfText(pdf)), numbers);
        QCOMPARE(Overprinted(boxes), QString());
        // Every cell of the line is on the page where the line starts, the remark from its top.
        const QString start = remark.left(4);
        // The page of the word that begins with the remark's first four characters; if several
        // match, the last one in drawing order wins.
        int startPage = 0;
        for (const Word &w : boxes.all)
            if (w.text.startsWith(start)) startPage = w.page;
        for (const Word &w : boxes.all)
            if (w.text == kItemNo || w.text == QStringLiteral("环氧树脂")) QCOMPARE(w.page, startPage);
        // The rows below start under the remark's last line, on its last page.
        if (rangeKind == 2) {
            // With the row range only the caption row and the long line print, so neither the
            // short line nor the slip number in row 3 appears.
            QVERIFY(!run.contains(QStringLiteral("次行说明")) && !run.contains(kSlipNo));
            return;
        }
        QVERIFY(run.indexOf(QStringLiteral("次行说明")) > run.indexOf(remark));
        QRectF lastLine;
        int lastPage = 0;
        for (const Word &w : boxes.all)
            if (remark.contains(w.text) && w.page >= lastPage) {
                lastPage = w.page;
                lastLine = w.box;
            }
        for (const QString &below : {QStringLiteral("次行说明"), QStringLiteral("保管员")}) {
            const auto it = std::find_if(boxes.all.cbegin(), boxes.all.cend(), [&](const Word &w) { return w.text == below; });
            QVERIFY2(it != boxes.all.cend(), qPrintable(below));
            // A following row must be on a later page or start no higher than half a point above
            // that last remark word's bottom.
            QVERIFY(it->page > lastPage || (it->page == lastPage && it->box.top() >= lastLine.bottom() - 0.5));
        }
    }

    // Table lines: a sheet without borders gets its cell lines only when asked.
    void tableLinesOnlyWhenAsked()
    {
        test::Fixture fx;
        SetupPrinting();
        DataSource sheet;
        sheet.resize(4, 3);
        sheet.sheet().defaultColumnWidth = 96;
        sheet.sheet().defaultRowHeight = 48;
        sheet.setCell(1, 1, QStringLiteral("甲"));
        auto darkPixels = [&](bool lines) {
            PrintSettingsRecord s = G().print.printSettings;
            s.addGridLines = lines;
            // Page numbers are off so nothing but table lines can fall in the band.
            s.pageNumberPosition = 0;
            SetSheetPrintSettings(&sheet, s);
            const QString pdf = fx.path(lines ? "l1.pdf" : "l0.pdf");
            if (!PrintSheetToPdf(&sheet, pdf)) return -1;
            // Row 3 of the sheet, away from the text of row 1: 10 mm + 2 rows of 12.7 mm down.
            return DarkPixels(pdf, 10 + 2 * 12.7 + 3, 10 + 3 * 12.7 - 3);
        };
        const int without = darkPixels(false), with = darkPixels(true);
        // Without lines the band must be blank; with them the vertical column lines must darken
        // it.
        QCOMPARE(without, 0);
        QVERIFY2(with > 0, qPrintable(QString::number(with)));
    }

    // Pages 2 to 3 chosen in the printer dialog are the second and third pages the preview shows.
    void printerDialogRangeCountsPreviewPages()
    {
        test::Fixture fx;
        SetupPrinting();
        DataSource sheet;
        sheet.resize(10, 1);
        for (int r = 1; r <= 10; ++r) sheet.setCell(r, 1, QStringLiteral("行%1").arg(r));
        PrintSettingsRecord s = G().print.printSettings;
        s.rowsPerPage = 2;
        s.oddEvenPages = 1; // the preview shows pages 1, 3, 5
        SetSheetPrintSettings(&sheet, s);
        // A PDF printer configured from the same record, standing in for what the printer dialog
        // would return.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fx.path("r.pdf"));
        ConfigurePrinter(printer, s);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        QCOMPARE(PrintSheet(sheet, s, printer), 2);
        QCOMPARE(PageNumbers(PdfText(fx.path("r.pdf"))), (QStringList{"3", "5"}));
    }

    // Three 24-pixel rows with rowsPerPage 10: filling the last page adds blank rows that repeat
    // the last row's borders down to row 10 without repeating its text.
    void fillsLastPageWithBlankRows()
    {
        test::Fixture fx;
        SetupPrinting();
        DataSource sheet;
        sheet.resize(3, 2);
        sheet.sheet().defaultRowHeight = 24;
        sheet.setCell(3, 1, QStringLiteral("末行"));
        for (int c = 1; c <= 2; ++c) sheet.sheet().formatRef(3, c).borders = BorderAll;
        PrintSettingsRecord s = G().print.printSettings;
        s.fillLastPage = true;
        s.rowsPerPage = 10;
        SetSheetPrintSettings(&sheet, s);
        QVERIFY(PrintSheetToPdf(&sheet, fx.path("f.pdf")));
        const QString text = PdfText(fx.path("f.pdf"));
        QCOMPARE(text.count(QStringLiteral("末行")), 1); // blank copies carry no text
        QCOMPARE(PageNumbers(text), QStringList{"1"});
        // The blank copies bring the last row's borders down to the tenth row (24 px rows: 6.35 mm).
        const double row = 24 * 25.4 / 96;
        // Inside row 9, a millimetre clear of its edges, the repeated vertical borders must show.
        QVERIFY(DarkPixels(fx.path("f.pdf"), 10 + 8 * row + 1, 10 + 9 * row - 1) > 0);
        // From 2 mm below row 10 to row 14 nothing may be drawn, so the filling stops at row 10.
        QCOMPARE(DarkPixels(fx.path("f.pdf"), 10 + 10 * row + 2, 10 + 14 * row), 0);
        s.fillLastPage = false;
        SetSheetPrintSettings(&sheet, s);
        QVERIFY(PrintSheetToPdf(&sheet, fx.path("nf.pdf")));
        // Without filling, everything from row 4 to row 9 stays blank.
        QCOMPARE(DarkPixels(fx.path("nf.pdf"), 10 + 3 * row + 2, 10 + 9 * row), 0);
    }
};

QTEST_MAIN(TstPrinting)
#include "tst_printing.moc"
