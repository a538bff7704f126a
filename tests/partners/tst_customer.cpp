// The customer window driven through its controls on a fresh installation.
#include "support/Fixture.h"

#include "core/books/SlipNumbers.h"
#include "core/frame/Modules.h"
#include "core/state/Columns.h"
#include "partners/windows/CustomerWindow.h"
#include "platform/store/DataSource.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>
#include "partners/books/Settlement.h"
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

// The supplier every test opens; Seed adds it first, so Cell(1, ...) reads its stored row.
const QString kSupplier = QStringLiteral("华东化工");
// The stored memo uses CR LF line ends and a 20-dash separator followed by a bulleted date line,
// the same layout the dated-entry tool and the booked notes produce in the expected texts below.
const QString kMemo = QStringLiteral("\r\n--------------------\r\n●2005年3月1日\r\n首次供货\r\n");

// Fills the customer source with four partners of different kinds; only the first carries payable,
// memo and supply figures, and the second a receivable, so the amount columns can be told apart.
void Seed()
{
    DataSource *p = G().data.customerSource;
    // addRow returns the new row's number; rows count from 1 in the order added.
    int r = test::Fixture::addRow(p, {kSupplier, "供应商", "重要", " 高", "华东化工原料有限公司", "021-1"});
    p->setCell(r, PartnerCol::payable, "2500.5");
    p->setCell(r, PartnerCol::trackingMemo, kMemo);
    p->setCell(r, PartnerCol::supplyCount, "2");
    p->setCell(r, PartnerCol::supplyAmount, "2500.5");
    r = test::Fixture::addRow(p, {"宏达涂料", "直接客户", "普通", " 中", "宏达涂料公司"});
    p->setCell(r, PartnerCol::receivable, "80");
    // The third and fourth partners fill only the leading columns, so the rest of their cells stay
    // empty.
    test::Fixture::addRow(p, {"联合化学", "客户/供应", "普通"});
    test::Fixture::addRow(p, {"王经理", "亲朋好友"});
}

// Owns a shown CustomerWindow and finds its controls by object name on every call, so each helper
// sees the window's current children.
struct Form {
    CustomerWindow w;
    Form() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    // Box 20 is the memo, a QPlainTextEdit, so it is read through memo() and skipped by loops over
    // line edits.
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QPlainTextEdit *memo() const { return get<QPlainTextEdit>(QStringLiteral("编辑框20")); }
    QTreeWidget *list() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QTreeWidget *tree() const { return get<QTreeWidget>(QStringLiteral("树型框1")); }
    QFrame *panel() const { return get<QFrame>(QStringLiteral("画板1")); }
    void click(int n) const { get<QPushButton>(QStringLiteral("按钮%1").arg(n))->click(); }
    void tool(int n) const { get<QToolButton>(QStringLiteral("图形按钮%1").arg(n))->click(); }
    // Picks the tree node of that pre-order number.
    void node(int number) const
    {
        // The tree is walked in pre-order, and each node's UserRole data holds its number, which
        // treeAndSearch checks matches that order.
        QTreeWidgetItemIterator it(tree());
        for (; *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == number) break;
        QVERIFY(*it);
        tree()->setCurrentItem(*it);
    }
    // Collects the first column of each top-level list row, in the order the list shows them.
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) out << list()->topLevelItem(i)->text(0);
        return out;
    }
    // Types the word into box 1 and presses button 1, the search.
    void search(const QString &word) const
    {
        box(1)->setText(word);
        click(1);
    }
    // Lists the partner by its name and opens it in the panel.
    void open(const QString &name) const
    {
        search(name);
        const auto hits = list()->findItems(name, Qt::MatchExactly);
        QVERIFY(!hits.isEmpty());
        // The hit is made current before the double-click signal is emitted, as with a real
        // double-click, so the window opens that row.
        list()->setCurrentItem(hits.first());
        emit list()->itemDoubleClicked(hits.first(), 0);
    }
};

// Reads the stored cell from the customer source rather than from the window, so checks see what
// was written.
QString Cell(int row, int col) { return G().data.customerSource->cell(row, col); }

} // namespace

class TstCustomer : public QObject {
    Q_OBJECT
private slots:
    void opensFromModuleMenu();
    void treeAndSearch();
    void amountsNeedPriceRight();
    void saveKeepsNoteBookedSinceLoading();
    void memoRewrittenAfterANoteIsRefused();
    void listAfterSettlementOverUnreadSlips();
    void addAndDelete();
    void memoTools();
    void memoExport();
};

// Registration has to come before Modules::Open. Tool button 2 closes the window, and QTRY_VERIFY
// waits until the QPointer turns null once the window is deleted.
void TstCustomer::opensFromModuleMenu()
{
    test::Fixture fx;
    RegisterPartnerModules();
    QPointer<QWidget> w = Modules::Open(ModuleId::Customer, nullptr, false);
    QVERIFY(qobject_cast<CustomerWindow *>(w.data()));
    QCOMPARE(w->size(), QSize(800, 570));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    w->findChild<QToolButton *>(QStringLiteral("图形按钮2"))->click();
    QTRY_VERIFY(w.isNull());
}

void TstCustomer::treeAndSearch()
{
    test::Fixture fx;
    Seed();
    Form f;
    int nodes = 0;
    // Numbers run from 0 in pre-order with no gaps, 35 nodes in all.
    for (QTreeWidgetItemIterator it(f.tree()); *it; ++it) QCOMPARE((*it)->data(0, Qt::UserRole).toInt(), nodes++);
    QCOMPARE(nodes, 35);

    // This node lists the 供应商 and 客户/供应 partners in stored order, so 宏达涂料 and 王经理 are left out.
    f.node(17); // 全部供应商 › 全部供应商
    QCOMPARE(f.names(), QStringList({kSupplier, "联合化学"}));
    QCOMPARE(f.get<QLabel>("标签1")->text(), QStringLiteral(" 关系模式 ： 全部供应商     按列表的表头可进行排序。"));
    const QTreeWidgetItem *first = f.list()->topLevelItem(0);
    QStringList cells;
    for (int c = 0; c < 9; ++c) cells << first->text(c);
    // The node listing formats money: the empty receivable shows as ￥0.00 and the payable 2500.5
    // as ￥2,500.50; supply count 2 stays plain and the supply amount gets grouping, 2,500.50.
    QCOMPARE(cells, QStringList({kSupplier, "重要", "华东化工原料有限公司", "￥0.00", "￥2,500.50", "", "0.00", "2", "2,500.50"}));

    // A group node hides the panel and empties the word, but keeps the list and its caption.
    f.open(kSupplier);
    QVERIFY(f.panel()->isVisible());
    f.box(1)->setText(QStringLiteral("词"));
    // Node 2 is a group node; the word typed into box 1 just before is cleared, while the list
    // keeps the one row found.
    f.node(2);
    QVERIFY(!f.panel()->isVisible());
    QVERIFY(f.list()->isVisible());
    QCOMPARE(f.box(1)->text(), QString());
    QCOMPARE(f.names(), QStringList{kSupplier});

    // An empty word lists all four partners in stored order.
    f.search(QString());
    QCOMPARE(f.names(), QStringList({kSupplier, "宏达涂料", "联合化学", "王经理"}));
    // The word appears only in the seeded memo, so a match proves the search reads the memo too.
    f.search(QStringLiteral("首次供货")); // only in the memo
    QCOMPARE(f.names(), QStringList{kSupplier});
    // Search rows show the payable as stored, 2500.5, not in currency form, and the supply count
    // with two decimals, 2 becoming 2.00.
    QCOMPARE(f.list()->topLevelItem(0)->text(4), QStringLiteral("2500.5"));
    QCOMPARE(f.list()->topLevelItem(0)->text(7), QStringLiteral("2.00"));

    // The header sorts the list and keeps its state in the customer sort states.
    f.search(QString());
    // Clicking column 0 records its state at index 1 of customerSortStates; a second click moves
    // it from 1 to 2, and sorting keeps all four rows.
    f.list()->header()->sectionClicked(0);
    QCOMPARE(G().sort.customerSortStates[1], 1);
    f.list()->header()->sectionClicked(0);
    QCOMPARE(G().sort.customerSortStates[1], 2);
    QCOMPARE(f.names().size(), 4);

    // Button 5 switches between the panel and the list, one shown at a time.
    f.click(5); // 资料切换
    QVERIFY(f.panel()->isVisible() && !f.list()->isVisible());
    f.click(5);
    QVERIFY(!f.panel()->isVisible() && f.list()->isVisible());
}

// Without the amounts right neither list nor panel shows receivable, payable or amounts, and the
// search does not find a partner by what it owes.
void TstCustomer::amountsNeedPriceRight()
{
    test::Fixture fx;
    Seed();
    // The right is cleared before the window is built, so the window starts without it.
    G().session.currentUser.priceRight = 0;
    Form f;
    f.node(1);
    // Columns 3, 4, 6 and 8 carry money; 5 and 7 stay visible.
    for (int c : {3, 4, 6, 8}) QVERIFY(f.list()->isColumnHidden(c));
    for (int c : {0, 1, 2, 5, 7}) QVERIFY(!f.list()->isColumnHidden(c));
    // 2500 occurs in the payable and supply amount of the first partner, yet nothing is found.
    f.search(QStringLiteral("2500"));
    QCOMPARE(f.names(), QStringList());
    f.open(kSupplier);
    // Boxes 17, 18, 22 and 24 are hidden, while 21 and 23 stay visible.
    for (int n : {17, 18, 22, 24}) QVERIFY(f.box(n)->isHidden());
    for (int n : {21, 23}) QVERIFY(!f.box(n)->isHidden());
}

void TstCustomer::saveKeepsNoteBookedSinceLoading()
{
    test::Fixture fx;
    Seed();
    Form f;
    f.open(kSupplier);
    QCOMPARE(f.box(2)->text(), kSupplier);
    QCOMPARE(f.get<QComboBox>("组合框3")->currentText(), QStringLiteral(" 高"));
    QCOMPARE(f.box(18)->text(), QStringLiteral("2500.5"));
    // The amount boxes show stored figures but cannot be edited.
    for (int n : {17, 18, 21, 22, 23, 24}) QVERIFY(f.box(n)->isReadOnly());

    // A settlement books a note and lowers the payable while the panel is open.
    AppendPartnerNote(kSupplier, QStringLiteral("入库单据号:R1   付款金额:500"));
    G().data.customerSource->setCell(1, PartnerCol::payable, "2000.5");
    const QString booked = Cell(1, PartnerCol::trackingMemo);

    f.box(5)->setText(QStringLiteral("021-2"));
    f.memo()->moveCursor(QTextCursor::End);
    // Tool 3 inserts a separator and a dated bullet line at the caret, here the end, and the typed
    // text follows it.
    f.tool(3); // a dated entry at the end
    f.memo()->insertPlainText(QStringLiteral("催付余款"));
    f.click(6);
    // Saving asks one question, whether to replace the stored data, and the save goes on.
    QCOMPARE(fx.ui().messages, QStringList{"是否确认替换已有资料？"});
    QCOMPARE(Cell(1, PartnerCol::phone2), QStringLiteral("021-2"));
    // Payable and supply amount keep their stored values; the panel's 2500.5 is not written back.
    QCOMPARE(Cell(1, PartnerCol::payable), QStringLiteral("2000.5"));
    QCOMPARE(Cell(1, PartnerCol::supplyAmount), QStringLiteral("2500.5"));
    // The stored memo becomes the note booked after loading plus only what the panel added since
    // loading, here the separator, the dated line and 催付余款.
    QCOMPARE(Cell(1, PartnerCol::trackingMemo),
             booked + QStringLiteral("\r\n--------------------\r\n●2005年3月15日\r\n催付余款"));
    QCOMPARE(f.list()->topLevelItemCount(), 0);
    // The panel shows the row as stored now.
    QCOMPARE(f.box(18)->text(), QStringLiteral("2000.5"));
    // After saving, the panel memo equals the stored memo.
    QCOMPARE(MemoText(f.memo()), Cell(1, PartnerCol::trackingMemo));
}

void TstCustomer::memoRewrittenAfterANoteIsRefused()
{
    test::Fixture fx;
    Seed();
    Form f;
    f.open(kSupplier);
    // A note is booked after loading, and then the panel memo is replaced outright, so it no
    // longer contains what was loaded.
    AppendPartnerNote(kSupplier, QStringLiteral("出库单据号:C1   收款金额:5"));
    const QString booked = Cell(1, PartnerCol::trackingMemo);
    SetMemoText(f.memo(), QStringLiteral("重写的记录"));
    f.box(3)->setText(QStringLiteral("新全称"));
    f.click(6);
    // Two messages, the replace question and then a refusal saying the data was not saved; neither
    // the memo nor the full name reaches the record.
    QCOMPARE(fx.ui().messages.size(), 2);
    QVERIFY(fx.ui().messages.last().contains(QStringLiteral("资料没有保存")));
    QCOMPARE(Cell(1, PartnerCol::trackingMemo), booked);
    QCOMPARE(Cell(1, PartnerCol::fullName), QStringLiteral("华东化工原料有限公司"));
}

// A payment booked (its slip file not read before) while the list is open: the next search lists
// the partner's payable as lowered and the note in its memo.
void TstCustomer::listAfterSettlementOverUnreadSlips()
{
    test::Fixture fx;
    Seed();
    {
        // A separate source bound to the stock-in file records the slip and is closed when the
        // block ends, before the window opens.
        DataSource slips; // another window's booking; the shared stock-in source stays unread
        QVERIFY(slips.bind(fx.path("lib/入库记录.edb")));
        test::Fixture::addRow(&slips, {"R05031000001", kSupplier, "2005年3月10日", "原料采购入库", "A1", "10", "50"});
    }
    // The shared stock-in source must still be unloaded, so the settlement has to find the slip
    // without it.
    QVERIFY(!G().data.stockInSource->isLoaded());
    Form f;
    f.search(kSupplier);
    QCOMPARE(f.list()->topLevelItem(0)->text(4), QStringLiteral("2500.5"));
    SettlementEntry e;
    e.slipNumber = QStringLiteral("R05031000001");
    e.partner = kSupplier;
    e.amount = QStringLiteral("500");
    e.date = QDate(2005, 3, 15);
    // The settlement is confirmed directly, without the settlement window, and must not be
    // refused.
    QCOMPARE(int(ConfirmSettlement(e).refusal), int(SettlementRefusal::None));
    f.search(kSupplier);
    QCOMPARE(f.names(), QStringList{kSupplier});
    // The next search reads the lowered payable, 2500.5 − 500 = 2000.5.
    QCOMPARE(f.list()->topLevelItem(0)->text(4), QStringLiteral("2000.5"));
    // The original memo stays at the start, and the settlement note for that slip and amount is
    // added to it.
    QVERIFY(Cell(1, PartnerCol::trackingMemo).startsWith(kMemo));
    QVERIFY(Cell(1, PartnerCol::trackingMemo).contains(SettlementNote(SettlementType::PurchasePayment, e.slipNumber, "500")));
    QVERIFY(fx.ui().messages.isEmpty());
}

void TstCustomer::addAndDelete()
{
    test::Fixture fx;
    Seed();
    Form f;
    f.open(kSupplier);
    // Button 3 starts a new customer: every line edit from 2 to 24 and the memo are emptied.
    f.click(3); // 新增客户
    QVERIFY(f.panel()->isVisible());
    for (int n = 2; n <= 24; ++n)
        if (n != 20) QCOMPARE(f.box(n)->text(), QString());
    QCOMPARE(f.memo()->toPlainText(), QString());
    f.click(6);
    // Saving without a name shows only the missing-name message.
    QCOMPARE(fx.ui().messages, QStringList{"无客户名称！"});

    f.box(2)->setText(QStringLiteral("新客户"));
    f.get<QComboBox>("组合框1")->setEditText(QStringLiteral("直接客户"));
    // A rating typed into the combo's edit field, not one of its items, is stored as typed.
    f.get<QComboBox>("组合框3")->setEditText(QStringLiteral("很好")); // typed, not an item
    f.box(17)->setText(QStringLiteral("999"));
    // The queued answer 1 turns down the add question, as the unchanged count of 4 shows; the next
    // click, with nothing queued, adds row 5.
    fx.ui().answers << 1;
    f.click(6);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("是否添加最新客户资料？"));
    QCOMPARE(G().data.customerSource->rowCount(), 4);
    f.click(6);
    QCOMPARE(G().data.customerSource->rowCount(), 5);
    QCOMPARE(Cell(5, PartnerCol::shortName), QStringLiteral("新客户"));
    QCOMPARE(Cell(5, PartnerCol::creditRating), QStringLiteral("很好"));
    // The 999 typed into box 17 is not stored as the new partner's receivable.
    QCOMPARE(Cell(5, PartnerCol::receivable), QString());

    // Answer 1 again turns down the delete question; the second click removes the new row and
    // empties the panel.
    fx.ui().answers << 1;
    f.click(4);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("真的删除这条记录吗？"));
    QCOMPARE(G().data.customerSource->rowCount(), 5);
    f.click(4);
    // Column 1 lists the four seeded names again after the delete.
    QCOMPARE(test::Column(G().data.customerSource, 1), QStringList({kSupplier, "宏达涂料", "联合化学", "王经理"}));
    QCOMPARE(f.box(2)->text(), QString());
    const int shown = fx.ui().messages.size();
    // With no partner loaded, button 4 asks nothing and adds no message.
    f.click(4); // nothing to delete: no question
    QCOMPARE(fx.ui().messages.size(), shown);
}

void TstCustomer::memoTools()
{
    test::Fixture fx;
    Seed();
    Form f;
    f.open(kSupplier);
    SetMemoText(f.memo(), QStringLiteral("往来\r\n记录"));
    // The caret is set and read in bytes, and the byte count is checked to round-trip.
    SetMemoCaretBytes(f.memo(), 8); // between 记 and 录: after CR LF and three characters
    QCOMPARE(MemoCaretBytes(f.memo()), 8);
    f.tool(4);
    const QString separator = QStringLiteral("\r\n--------------------\r\n");
    QCOMPARE(MemoText(f.memo()), QStringLiteral("往来\r\n记") + separator + QStringLiteral("录"));
    // The separator is 2 + 20 + 2 = 24 single-byte characters, so the caret moves from 8 to 32,
    // just after it.
    QCOMPARE(MemoCaretBytes(f.memo()), 8 + 24);
    f.tool(3);
    // Tool 3 adds a separator and the dated bullet line with its CR LF at the caret, after the
    // first separator and before 录.
    QCOMPARE(MemoText(f.memo()),
             QStringLiteral("往来\r\n记") + separator + separator + QStringLiteral("●2005年3月15日\r\n录"));
    // Neither tool writes the record.
    QCOMPARE(Cell(1, PartnerCol::trackingMemo), kMemo);
}

void TstCustomer::memoExport()
{
    test::Fixture fx;
    Seed();
    Form f;
    f.open(kSupplier);
    SetMemoText(f.memo(), QStringLiteral("客户\r\nab"));
    const QString path = fx.path("华东");
    // The chosen path has no extension; the export adds .txt.
    fx.ui().saveNames << path;
    f.tool(5);
    QCOMPARE(fx.ui().messages, QStringList{"已将当前资料保存在文本文件中！"});
    QFile file(path + QStringLiteral(".txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is compared byte for byte with the expected bytes; the CR LF and ab are kept as
    // written.
    QCOMPARE(file.readAll(), QByteArray("\xbf\xcd\xbb\xa7\r\nab"));
    file.close();

    // Cancelled, or the proposed pattern kept: nothing written, nothing shown.
    SetMemoText(f.memo(), QStringLiteral("新内容"));
    // One empty name, as when the dialog is cancelled, and one that is only the proposed *.txt
    // pattern: both exports write nothing and show no message.
    fx.ui().saveNames << QString() << fx.path("*.txt");
    f.tool(5);
    f.tool(5);
    QCOMPARE(fx.ui().messages.size(), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xbf\xcd\xbb\xa7\r\nab"));
    file.close();

    // A path in a folder that does not exist makes the export report that the text file was not
    // written.
    fx.ui().saveNames << fx.path("no/such/folder/x.txt");
    f.tool(5);
    QVERIFY(fx.ui().messages.last().contains(QStringLiteral("文本文件未能写入")));
}

// Builds the test application's main function for TstCustomer.
QTEST_MAIN(TstCustomer)
#include "tst_customer.moc"
