// Pictures of the item master, the item picker and the item detail window on a small
// installation (run by hand, offscreen works): bench_item_shots OUTDIR
#include "core/DataFiles.h"
#include "core/Globals.h"
#include "core/ItemPickerWindows.h"
#include "core/ItemWindow.h"
#include "core/Schema.h"
#include "core/Stock.h"
#include "platform/RecordStore.h"
#include "ui_BatchItemWindow.h"
#include "ui_ItemWindow.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

using namespace orv;

namespace {

void Add(DataSource *s, const QStringList &cells)
{
    const int r = s->appendRows(1);
    for (int c = 0; c < cells.size(); ++c) s->setCell(r, c + 1, cells[c]);
}

void Grab(QWidget *w, const QString &path)
{
    w->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    w->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}

void Select(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty()) tree->setCurrentItem(found.first());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    SharedSources units;
    BindDataFiles(units);
    UserRecord &u = G().currentUser;
    u.userName = QStringLiteral("admin");
    u.itemRight = u.priceRight = 1;
    u.confidentialRight = 0;

    for (const char *c : {"原料", "成品", "包装材料"}) Add(G().categorySource, {QString::fromUtf8(c)});
    Add(G().seriesSource, {QStringLiteral("原料"), QStringLiteral("溶剂")});
    Add(G().seriesSource, {QStringLiteral("成品"), QStringLiteral("底漆")});
    for (const char *o : {"上海", "江苏", "进口"}) Add(G().originSource, {QString::fromUtf8(o)});
    for (const char *m : {"公斤", "吨", "升"}) Add(G().measureUnitSource, {QString::fromUtf8(m)});
    Add(G().stockSource, {"A1", "原料", "", "甲苯", "", "0.87", "默认批号", "上海", "180", "槽车到货，分装入桶", "桶",
                          "公斤", "溶剂", "T-07", "配方三号", "8.20", "5000", "500"});
    Add(G().stockSource, {"A2", "原料", "", "二甲苯", "", "0.86", "默认批号", "江苏", "180", "", "桶", "公斤", "溶剂"});
    Add(G().stockSource, {"A3", "原料", "", "钛白粉", "", "", "默认批号", "进口", "25", "", "袋", "公斤", ""});
    Add(G().stockSource, {"B2", "成品", "", "环氧底漆", "", "1.35", "默认批号", "", "20", "灰色", "桶", "公斤", "底漆"});
    Add(G().stockSource, {"B3", "成品", "", "聚氨酯面漆", "", "1.20", "默认批号", "", "20", "", "桶", "公斤", "底漆"});
    Add(G().stockSource, {"P1", "包装材料", "", "铁桶 20L", "", "", "默认批号", "", "1", "", "箱", "升", ""});
    AddToBatch("A1", "", "1200", "7.80");
    AddToBatch("A1", "20261201", "800", "8.20");
    AddToBatch("A2", "", "360", "6.50");
    AddToBatch("A3", "", "50", "18");
    AddToBatch("B2", "", "400", "22");
    AddToBatch("B3", "", "0.5", "30");
    AddToBatch("P1", "", "120", "35");
    for (const char *n : {"A1", "A2", "A3", "B2", "B3", "P1"}) RecalcItemStock(QString::fromUtf8(n));
    RecordStore::CommitAll();

    {
        ItemWindow w;
        Select(w.ui().树, "A1");
        Grab(&w, out + "/item_master.png");
    }
    {
        ItemWindow w;
        Select(w.ui().树, "B2");
        Grab(&w, out + "/item_master_single_batch.png");
    }
    {
        BatchItemWindow p;
        p.show();
        QApplication::processEvents();
        Select(p.ui().树, "B2");
        Grab(&p, out + "/item_picker.png");
    }
    {
        LoadDetailItem("A1");
        ItemDetailWindow d;
        Grab(&d, out + "/item_detail.png");
    }
    return 0;
}
