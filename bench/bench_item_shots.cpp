// Pictures of the item master, the item picker and the item detail window (run by hand,
// offscreen works): bench_item_shots OUTDIR
// First on the demonstration data of a fresh installation, then with crowded data added:
// many categories, long names and texts, an item with many batches.
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Installation.h"
#include "core/windows/ItemPickerWindows.h"
#include "core/windows/ItemWindow.h"
#include "core/books/Stock.h"
#include "platform/store/RecordStore.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

using namespace orv;

namespace {

// Appends one row and writes the list into it starting at column 1, so the first entry lands in
// column 1, the second in column 2, and so on; column 0 of the new row is left as it was.
void Add(DataSource *s, const QStringList &cells)
{
    const int r = s->appendRows(1);
    for (int c = 0; c < cells.size(); ++c) s->setCell(r, c + 1, cells[c]);
}

void Grab(QWidget *w, const QString &path)
{
    w->show();
    // Five event passes let the freshly shown window finish layout and pending repaints before it
    // is grabbed; the saved path is printed so a caller can collect the pictures.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    w->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

void Select(QTreeWidget *tree, const QString &text)
{
    // Matches the whole text in the first column at any depth of the tree; with no match the
    // current item stays as it was and nothing is reported.
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty()) tree->setCurrentItem(found.first());
}

// Writes prefix_master.png, prefix_picker.png and prefix_detail.png into out; each window lives in
// its own block so it is destroyed before the next one is built.
void Shots(const QString &out, const QString &prefix, const QString &masterItem, const QString &pickerItem)
{
    {
        ItemWindow w;
        Select(w.findChild<QTreeWidget *>("树"), masterItem);
        Grab(&w, out + "/" + prefix + "_master.png");
    }
    {
        BatchItemWindow p;
        // Unlike the master window, the picker is shown and given one event pass before the
        // search, so the selection is made on the tree as it stands after showing.
        p.show();
        QApplication::processEvents();
        Select(p.findChild<QTreeWidget *>("树"), pickerItem);
        Grab(&p, out + "/" + prefix + "_picker.png");
    }
    {
        // The detail window takes no item argument, so the item is loaded first; the detail shot
        // therefore shows the same item as the master shot.
        LoadDetailItem(masterItem);
        ItemDetailWindow d;
        Grab(&d, out + "/" + prefix + "_detail.png");
    }
}

// Many categories with items, one item with long texts in every box and forty batches.
void AddCrowdedData()
{
    const QString longNumber = QStringLiteral("HX-2026-0001-ABCDEFG"); // 20 bytes
    // Twenty-four categories with three items each, 72 items in all, named K1-1 to K24-3.
    for (int c = 1; c <= 24; ++c) {
        const QString cat = QStringLiteral("分仓类别%1号库房原辅材料").arg(c);
        Add(G().data.categorySource, {cat});
        for (int i = 1; i <= 3; ++i) Add(G().data.stockSource, {QStringLiteral("K%1-%2").arg(c).arg(i), cat, "", "品名"});
    }
    Add(G().data.seriesSource, {QStringLiteral("原料"), QStringLiteral("高固含量改性环氧树脂及稀释剂系列")});
    Add(G().data.stockSource, {longNumber, QStringLiteral("原料"), "", QStringLiteral("双酚A型低分子量液体环氧树脂（高纯度）"), "",
                          QStringLiteral("1.17~1.19"), QStringLiteral("2026120100001"),
                          QStringLiteral("江苏省无锡市惠山区工业园"), "1000", QStringLiteral("吨箱包装，存放于阴凉通风处，远离火源和热源，避免阳光直射，保质期十二个月"),
                          QStringLiteral("箱"), QStringLiteral("公斤"), QStringLiteral("高固含量改性环氧树脂及稀释剂系列"),
                          QStringLiteral("ZX-配方代号-0001-第三版"), QStringLiteral("供货商保密编号 998877"), "123456.78", "99999999", "100000"});
    // Batch numbers are "20261", then 1 for odd b and 2 for even b, then b padded to six digits:
    // b=3 gives 202611000003, b=40 gives 202612000040; the numbers run from 12346.5 and 18.51 at
    // b=1 to 12385.5 and 18.9 at b=40.
    for (int b = 1; b <= 40; ++b)
        AddToBatch(longNumber, QStringLiteral("20261%1%2").arg(b % 2 ? 1 : 2).arg(b, 6, 10, QLatin1Char('0')),
                   QString::number(12345.5 + b), QString::number(18.5 + b / 100.0));
    // Runs once, after all forty batches are in place.
    RecalcItemStock(longNumber);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Taken before the working folder is switched to the installation, so the default is the
    // folder the program was started in.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir;
    QString error;
    if (!CreateInstallation(dir.path(), InstallSourceFolder(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The data folder is given relative to the installation folder, which is now the working
    // folder.
    QDir::setCurrent(dir.path());
    G().session.dataFolder = QStringLiteral("lib\\");
    SharedSources units;
    BindDataFiles(units);
    UserRecord &u = G().session.currentUser;
    u.userName = QStringLiteral("admin");
    u.itemRight = u.priceRight = 1;
    // The demo pictures are taken without the confidential right; the crowded ones grant it, and
    // the last two also drop the price right.
    u.confidentialRight = 0;

    Shots(out, "demo", "A001", "B001");

    AddCrowdedData();
    // The crowded data is committed before any crowded window is built.
    RecordStore::CommitAll();
    u.confidentialRight = 1;
    Shots(out, "crowded", "HX-2026-0001-ABCDEFG", "HX-2026-0001-ABCDEFG");
    u.priceRight = 0;
    {
        LoadDetailItem("HX-2026-0001-ABCDEFG");
        ItemDetailWindow d;
        Grab(&d, out + "/crowded_detail_noprice.png");
    }
    {
        BatchItemWindow p;
        p.show();
        QApplication::processEvents();
        Select(p.findChild<QTreeWidget *>("树"), "HX-2026-0001-ABCDEFG");
        Grab(&p, out + "/crowded_picker_noprice.png");
    }
    return 0;
}
