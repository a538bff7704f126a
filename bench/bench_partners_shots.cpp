// Shows one partners window on a small installation, for screenshots (run by hand):
//   bench_partners_shots customer|panel|settlement|order [SOURCE_DIR [ORDER_SLIP_PDF]]
// With ORDER_SLIP_PDF the order window's slip is printed there and the program ends.
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "partners/windows/CustomerWindow.h"
#include "partners/windows/OrderWindow.h"
#include "partners/windows/SettlementWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

using namespace orv;

namespace {

// Appends one row and writes the list from column 1 onward.
void Add(DataSource *s, const QStringList &cells)
{
    const int r = s->appendRows(1);
    for (int c = 0; c < cells.size(); ++c) s->setCell(r, c + 1, cells[c]);
}

// Looks up a child widget by its object name and type; the result is null when no child matches.
template <class T> T *Unit(QWidget *w, const QString &name) { return w->findChild<T *>(name); }

// Seeds four partners, three items, one stock-in slip with two lines, two payments against that
// slip and two orders of two lines each, then commits everything so the windows read it back.
void Seed()
{
    Globals &g = G();
    // The memo holds two CRLF-separated entries whose slip number and amount match the stock-in
    // and settlement rows below.
    const QString memo = QStringLiteral("\r\n--------------------\r\n●2026年11月1日\r\n发生原料采购业务!采购品种为 2 种  入库单号：R26110100003\r\n"
                                        "\r\n--------------------\r\n●2026年11月20日\r\n入库单据号:R26110100003   付款金额:5000.00\r\n");
    Add(g.data.customerSource, {"华东化工", "供应商", "重要", " 高", "华东化工原料有限公司", "021-5550101", "", "13900000001", "王经理",
                           "李总", "上海市金山区化工路8号", "200540", "sales@huadong.example", "", "工商银行金山支行",
                           "1001200300400", "", "", "0", "17240", "老供应商", memo, "2", "22240", "", ""});
    Add(g.data.customerSource, {"南方助剂", "供应商", "普通", " 中", "广州南方助剂厂", "020-5550404", "", "", "黄先生", "", "", "", "",
                           "", "", "", "", "", "0", "4500", "", "", "2", "4500", "", ""});
    Add(g.data.customerSource, {"华南涂料经销部", "直接客户", "普通", " 中", "华南涂料经销部", "020-5550202", "", "", "陈先生", "", "", "",
                           "", "", "", "", "", "", "3480", "0", "", "", "", "", "1", "3480"});
    Add(g.data.customerSource, {"联合建材", "客户/供应", "普通", "未知", "联合建材贸易公司", "0512-5550303", "", "", "赵女士", "", "", "",
                           "", "", "", "", "", "", "12500.5", "3600", "", "", "1", "3600", "3", "12500.5"});
    Add(g.data.stockSource, {"A001", "原料", "700", "环氧树脂E-51", "18.84", "", "默认批号", "", "200", "", "桶", "公斤"});
    Add(g.data.stockSource, {"B001", "成品", "180", "环氧地坪漆", "35.00", "", "默认批号", "", "20", "", "桶", "公斤"});
    Add(g.data.stockSource, {"B002", "成品", "90", "聚氨酯面漆", "42.00", "", "默认批号", "", "18", "", "桶", "公斤"});
    // Both rows carry the same slip number, so together they form one two-line slip, the one the
    // settlement window looks up.
    Add(g.data.stockInSource, {"R26110100003", "华东化工", "2026年11月1日", "原料采购入库", "A001", "500.00", "18.50", "", "HD-1101"});
    Add(g.data.stockInSource, {"R26110100003", "华东化工", "2026年11月1日", "原料采购入库", "A002", "1000.00", "7.20", "", "HD-1101"});
    Add(g.data.settlementSource, {"J26112000001", "R26110100003", "2026年11月20日", "采购付款", "华东化工", "5000.00", "", "电汇", "HD-1101"});
    Add(g.data.settlementSource, {"J26120100002", "R26110100003", "2026年12月1日", "采购付款", "华东化工", "3000.00", "", "承兑汇票", "HD-1101"});
    // Each order number gets two lines, one for B001 and one for B002.
    for (const char *n : {"D26121000001", "D26121100002"}) {
        const QString number = QString::fromUtf8(n);
        Add(g.data.orderRecordSource, {number, "未执行", "华南涂料经销部", "2026年12月10日", "2026年12月20日", "地坪工程二期", "B001", "120.00",
                                  "58.00", "灰色"});
        Add(g.data.orderRecordSource, {number, "未执行", "华南涂料经销部", "2026年12月10日", "2026年12月20日", "地坪工程二期", "B002", "36.50",
                                  "66.00", "白色，分两批送货"});
    }
    // Both counters are set to 3 because settlements and orders numbered 1 and 2 already exist.
    g.data.settingsSource->setCell(1, SettingsCol::settlementCounter, "3");
    g.data.settingsSource->setCell(1, SettingsCol::orderCounter, "3");
    RecordStore::CommitAll();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Defaults: the customer window, the current folder as SOURCE_DIR, and no PDF.
    const QByteArray which = argc > 1 ? QByteArray(argv[1]) : QByteArray("customer");
    const QString src = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath();
    const QString pdf = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    // The order slip layout is copied from SOURCE_DIR/install/lib into the fresh lib folder, where
    // the PDF step loads it.
    QFile::copy(src + QStringLiteral("/install/lib/订货单.grd"), dir.path() + QStringLiteral("/lib/订货单.grd"));
    SharedSources units;
    BindDataFiles(units);
    UserRecord &u = G().session.currentUser;
    u.userName = QStringLiteral("张会计");
    u.priceRight = u.customerRight = u.settlementRight = u.orderRight = 1;
    // Seed writes the counters into row 1 of the settings, so that row is created here if the
    // table is empty.
    if (G().data.settingsSource->rowCount() < 1) G().data.settingsSource->appendRows(1);
    Seed();
    SetupPrinting();

    // Owns whichever window is built; it is destroyed when main returns, after the event loop
    // ends.
    std::unique_ptr<QWidget> w;
    if (which == "customer" || which == "panel") {
        auto *c = new CustomerWindow;
        w.reset(c);
        auto *tree = Unit<QTreeWidget>(c, QStringLiteral("树型框1"));
        // Customers in the list; the panel shows the first supplier with its memo.
        tree->setCurrentItem(tree->topLevelItem(which == "panel" ? 1 : 0)->child(0));
        if (which == "panel") {
            // The first row of the list is selected so that ShowCustomerDetail has a customer to
            // show.
            auto *list = Unit<QTreeWidget>(c, QStringLiteral("框"));
            list->setCurrentItem(list->topLevelItem(0));
            c->ShowCustomerDetail();
        }
    } else if (which == "settlement") {
        auto *s = new SettlementWindow;
        w.reset(s);
        auto *tree = Unit<QTreeWidget>(s, QStringLiteral("树"));
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        // The seeded slip number is typed into the edit box before the lookup, which reads it from
        // there.
        Unit<QLineEdit>(s, QStringLiteral("编辑框5"))->setText(QStringLiteral("R26110100003"));
        s->LookUpSettlingSlip();
    } else {
        auto *o = new OrderWindow;
        w.reset(o);
        auto *view = Unit<QComboBox>(o, QStringLiteral("组合框1"));
        view->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted by hand to switch the view.
        emit view->activated(1);
        auto *tree = Unit<QTreeWidget>(o, QStringLiteral("树"));
        tree->setCurrentItem(tree->topLevelItem(1));
        // With a PDF path the layout is loaded, its print settings are applied and the slip is
        // filled from the selected order; the program then ends with 0 or 1 depending on the print
        // result, without showing the window.
        if (!pdf.isEmpty()) {
            LoadLayout(G().data.printSource, QStringLiteral("lib\\订货单.grd"));
            ApplyPrintSettings(G().data.printSource);
            o->FillOrderSlip();
            const bool ok = PrintSheetToPdf(G().data.printSource, pdf);
            std::printf("%s %s\n", qPrintable(pdf), ok ? "written" : "failed");
            return ok ? 0 : 1;
        }
    }
    // Without a PDF path the chosen window is shown and the event loop runs until it is closed.
    w->show();
    return app.exec();
}
