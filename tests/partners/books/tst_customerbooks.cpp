// Partner bookkeeping: the category filters, the fuzzy search, the list rows, the partner save
// that keeps the running totals and the notes booked meanwhile, the memo tools and export.
#include "support/books/BooksFixture.h"

#include "core/books/SlipNumbers.h"
#include "core/state/Columns.h"
#include "partners/books/Customers.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"

#include <QFile>
#include <QtTest>

using namespace orv;

namespace {

// name, type, level, credit, receivable, payable, memo, supplyCount
void Partner(const QString &name, const QString &type, const QString &level = {}, const QString &credit = {},
             const QString &receivable = {}, const QString &payable = {}, const QString &memo = {},
             const QString &supplyCount = {})
{
    DataSource *p = G().data.customerSource;
    const int r = test::Fixture::addRow(p, {name, type, level, credit});
    p->setCell(r, PartnerCol::receivable, receivable);
    p->setCell(r, PartnerCol::payable, payable);
    p->setCell(r, PartnerCol::trackingMemo, memo);
    p->setCell(r, PartnerCol::supplyCount, supplyCount);
}

// Six partners, one or more per type: 甲 owes 120.5 and has a memo, 乙 is both customer and supplier
// with receivable -5, payable 300 and supply count 7, 丙 and 丁 each carry a 0.00000001 amount, 戊 is
// a friend and 己 an other. The credit ' 高' keeps its leading blank, unlike 乙's '高', so the credit
// nodes can tell the two apart.
void Seed()
{
    Partner("甲", "直接客户", "重要", " 高", "120.5", "", "月底对帐");
    Partner("乙", "客户/供应", "普通", "高", "-5", "300", "", "7");
    Partner("丙", "供应商", "重要", " 高", "", "0.00000001");
    Partner("丁", "直接客户", "不良", "未知", "0.00000001");
    Partner("戊", "亲朋好友", "重要", " 高", "9");
    Partner("己", "其他");
}

// Keeps the given row order, so a comparison also checks the order the rows come back in.
QStringList Names(const QVector<int> &rows)
{
    QStringList out;
    for (int r : rows) out << G().data.customerSource->cell(r, PartnerCol::shortName);
    return out;
}

// Index c-1 holds 'v<c>', so each stored cell shows which column of the panel it came from; index
// 0 is then replaced by the short name.
PartnerFields Panel(const QString &name)
{
    PartnerFields f(26);
    for (int c = 1; c <= 26; ++c) f[c - 1] = QStringLiteral("v%1").arg(c);
    f[0] = name;
    return f;
}

} // namespace

class TstCustomerBooks : public QObject {
    Q_OBJECT
private slots:
    void nodes_data();
    void nodes();
    void fuzzySearch_data();
    void fuzzySearch();
    void listRows();
    void saveWritesEditableFieldsOnly();
    void saveKeepsNotesBookedMeanwhile();
    void memoMerge_data();
    void memoMerge();
    void memoInsert_data();
    void memoInsert();
    void memoExport();
};

void TstCustomerBooks::nodes_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<QStringList>("names"); // {"group"}: no filter
    // Nodes 0, 16 and 31 head the customer, supplier and other groups and give no row list; so
    // does any node past 34.
    QTest::newRow("0 group") << 0 << QStringList{"group"};
    // Customers take both 直接客户 and 客户/供应 rows, so 乙 appears here and again under suppliers at node
    // 17; 戊 the friend does not.
    QTest::newRow("1 customers") << 1 << QStringList{"甲", "乙", "丁"};
    QTest::newRow("3 owing") << 3 << QStringList{"甲"};
    // Node 4 takes 丁, whose receivable 0.00000001 counts as settled, and leaves out 乙, whose -5 is
    // neither owing nor settled.
    QTest::newRow("4 clear: tiny, not negative") << 4 << QStringList{"丁"};
    QTest::newRow("6 important customers") << 6 << QStringList{"甲"};
    // Nodes 11 and 27 take only the credit ' 高' with its leading blank: 乙's '高' matches neither,
    // and 戊 is not a customer.
    QTest::newRow("11 credit with blank") << 11 << QStringList{"甲"};
    QTest::newRow("14 unknown credit") << 14 << QStringList{"丁"};
    QTest::newRow("15 both") << 15 << QStringList{"乙"};
    QTest::newRow("16 group") << 16 << QStringList{"group"};
    QTest::newRow("17 suppliers") << 17 << QStringList{"乙", "丙"};
    QTest::newRow("19 important suppliers") << 19 << QStringList{"丙"};
    QTest::newRow("24 payable") << 24 << QStringList{"乙"};
    // 丙's payable 0.00000001 counts as none, while 乙's 300 puts it under node 24.
    QTest::newRow("25 no payable") << 25 << QStringList{"丙"};
    QTest::newRow("27 supplier credit") << 27 << QStringList{"丙"};
    QTest::newRow("31 group") << 31 << QStringList{"group"};
    QTest::newRow("32 friends") << 32 << QStringList{"戊"};
    QTest::newRow("34 others") << 34 << QStringList{"己"};
    QTest::newRow("35 beyond") << 35 << QStringList{"group"};
}

void TstCustomerBooks::nodes()
{
    QFETCH(int, node);
    QFETCH(QStringList, names);
    test::Fixture fx;
    Seed();
    // A group node yields no value, so the rows are dereferenced only in the branch for a filter
    // node.
    const std::optional<QVector<int>> rows = PartnerRowsOfNode(node);
    if (names == QStringList{"group"}) QVERIFY(!rows);
    else QCOMPARE(Names(*rows), names);
}

void TstCustomerBooks::fuzzySearch_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("amountsRight");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty word: every class") << "" << true << QStringList{"甲", "乙", "丙", "丁", "戊", "己"};
    QTest::newRow("memo only") << "对帐" << true << QStringList{"甲"};
    // 乙's supply count 7 is the only '7' in the data, so an empty result shows that column is
    // skipped.
    QTest::newRow("column 23 not searched") << "7" << true << QStringList{};
    // The amount columns are searched only when amountsRight is set: '120' finds 甲's 120.5 with it
    // and nothing without it, and 乙's payable 300 stays hidden the same way.
    QTest::newRow("receivable with the right") << "120" << true << QStringList{"甲"};
    QTest::newRow("receivable without the right") << "120" << false << QStringList{};
    QTest::newRow("payable without the right") << "300" << false << QStringList{};
    // A word matches inside a field: '客户' finds both 直接客户 and 客户/供应, with no amount right needed.
    QTest::newRow("type") << "客户" << false << QStringList{"甲", "乙", "丁"};
}

void TstCustomerBooks::fuzzySearch()
{
    QFETCH(QString, word);
    QFETCH(bool, amountsRight);
    test::Fixture fx;
    Seed();
    QTEST(Names(FuzzySearchPartners(word, amountsRight)), "names");
}

void TstCustomerBooks::listRows()
{
    test::Fixture fx;
    DataSource *p = G().data.customerSource;
    const int r = test::Fixture::addRow(p, {"甲", "直接客户", "重要", " 高", "甲化工厂"});
    const QStringList values = {"2500.5", "-1234567.891", "", "12", "3", "1999.999"};
    const int cols[] = {PartnerCol::receivable, PartnerCol::payable, PartnerCol::supplyCount, PartnerCol::supplyAmount,
                        PartnerCol::salesCount, PartnerCol::salesAmount};
    for (int i = 0; i < 6; ++i) p->setCell(r, cols[i], values[i]);
    // Tree rows show receivable and payable with ￥, thousands groups and two decimals
    // (-1234567.891 becomes ￥-1,234,567.89), then sales count and amount, then supply count and
    // amount; 1999.999 rounds to 2,000.00 and the blank supply count stays blank.
    QCOMPARE(PartnerListRow(r, PartnerListKind::Tree),
             QStringList({"重要", "甲化工厂", "￥2,500.50", "￥-1,234,567.89", "3", "2,000.00", "", "12.00"}));
    // Fuzzy rows keep receivable and payable as stored and show the blank supply count as 0.00;
    // the other columns match the tree row.
    QCOMPARE(PartnerListRow(r, PartnerListKind::Fuzzy),
             QStringList({"重要", "甲化工厂", "2500.5", "-1234567.891", "3", "2,000.00", "0.00", "12.00"}));
    // Rounding carries into the grouping: 1234567.5 at no decimals gives 1,234,568, and 999.995 at
    // two gives 1,000.00 with a new thousands group.
    QCOMPARE(Grouped(1234567.5, 0), QStringLiteral("1,234,568"));
    QCOMPARE(Grouped(999.995, 2), QStringLiteral("1,000.00"));
}

// The running totals are the slips' and settlements': a save never writes them, a new partner
// starts without them.
void TstCustomerBooks::saveWritesEditableFieldsOnly()
{
    test::Fixture fx;
    Partner("甲", "供应商", "", "", "10", "20", "", "3");
    G().data.customerSource->setCell(1, PartnerCol::salesAmount, "55");

    QCOMPARE(int(SavePartner(Panel("甲"), QString())), int(PartnerSave::Replaced));
    DataSource *p = G().data.customerSource;
    for (int c = 1; c <= 26; ++c) {
        // Each column takes the panel's 'v<c>' except the name and the six running totals, which
        // keep their stored values; the two blank totals stay blank although the panel offers
        // values for them.
        const QString expected = c == 1 ? QStringLiteral("甲")
                                 : c == PartnerCol::receivable ? QStringLiteral("10")
                                 : c == PartnerCol::payable ? QStringLiteral("20")
                                 : c == PartnerCol::supplyCount ? QStringLiteral("3")
                                 : c == PartnerCol::salesAmount ? QStringLiteral("55")
                                 : c == PartnerCol::supplyAmount || c == PartnerCol::salesCount ? QString()
                                 : QStringLiteral("v%1").arg(c);
        QCOMPARE(p->cell(1, c), expected);
    }

    // A new short name appends a row with the panel's editable fields, phone2 getting v7, and
    // columns 19, 20 and 23 to 26 left blank.
    QCOMPARE(int(SavePartner(Panel("乙"), QString())), int(PartnerSave::Added));
    QCOMPARE(p->rowCount(), 2);
    QCOMPARE(p->cell(2, PartnerCol::phone2), QStringLiteral("v7"));
    for (int c : {19, 20, 23, 24, 25, 26}) QCOMPARE(p->cell(2, c), QString());
    QCOMPARE(int(SavePartner(Panel(QString()), QString())), int(PartnerSave::NoName));
    QCOMPARE(p->rowCount(), 2);

    // Deleting reports whether a row was removed: true the first time, false once the name is
    // gone.
    QVERIFY(DeletePartner(QStringLiteral("甲")));
    QVERIFY(!DeletePartner(QStringLiteral("甲")));
    QCOMPARE(test::Column(p, 1), QStringList{"乙"});
}

void TstCustomerBooks::saveKeepsNotesBookedMeanwhile()
{
    test::Fixture fx;
    // The memo as the panel loaded it; the note booked next makes the stored memo differ from it.
    const QString loaded = QStringLiteral("旧记录\r\n");
    Partner("甲", "供应商", "", "", "", "", loaded);
    AppendPartnerNote(QStringLiteral("甲"), QStringLiteral("入库单据号:R1   付款金额:5"));
    const QString booked = G().data.customerSource->cell(1, PartnerCol::trackingMemo);

    // The user added a line at the end: it follows the note booked since loading.
    PartnerFields f = Panel("甲");
    // The panel text still starts with the loaded memo, so only the added tail is appended to the
    // stored memo, after the booked note.
    f[PartnerCol::trackingMemo - 1] = loaded + QStringLiteral("电话催款");
    QCOMPARE(int(SavePartner(f, loaded)), int(PartnerSave::Replaced));
    QCOMPARE(G().data.customerSource->cell(1, PartnerCol::trackingMemo), booked + QStringLiteral("电话催款"));
    QCOMPARE(G().data.customerSource->cell(1, PartnerCol::remark), QStringLiteral("v21"));

    // The user rewrote the loaded text while another note was booked: nothing is written.
    const QString now = G().data.customerSource->cell(1, PartnerCol::trackingMemo);
    PartnerFields g = Panel("甲");
    g[PartnerCol::remark - 1] = QStringLiteral("改过");
    g[PartnerCol::trackingMemo - 1] = QStringLiteral("全部重写");
    // The panel text no longer starts with the loaded memo, so the save is refused whole: neither
    // the memo nor the changed remark reaches the row.
    QCOMPARE(int(SavePartner(g, loaded)), int(PartnerSave::MemoConflict));
    QCOMPARE(G().data.customerSource->cell(1, PartnerCol::trackingMemo), now);
    QCOMPARE(G().data.customerSource->cell(1, PartnerCol::remark), QStringLiteral("v21"));
}

void TstCustomerBooks::memoMerge_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("merged"); // "-": refused
    // With the stored memo still equal to the loaded one, the panel's text is taken as it is, even
    // when it replaces everything.
    QTest::newRow("unchanged file: the panel's text") << "a\r\nb" << "a\r\nb" << "x" << "x";
    // Line ends are ignored when comparing stored and loaded memo, so 'a\nb' counts as unchanged
    // against 'a\r\nb'.
    QTest::newRow("unchanged file, line ends differ") << "a\nb" << "a\r\nb" << "a\r\nbc" << "a\r\nbc";
    QTest::newRow("note booked, panel untouched") << "a+note" << "a" << "a" << "a+note";
    // Once a note was booked, the panel's text after the loaded prefix is appended to the stored
    // memo: 'a new' less 'a' leaves ' new', giving 'a+note new'.
    QTest::newRow("note booked, user appended") << "a+note" << "a" << "a new" << "a+note new";
    QTest::newRow("note booked, user edited") << "a+note" << "a" << "b" << "-";
    // A new partner loads an empty memo, which prefixes any panel text, so the stored 'old' is
    // kept and 'mine' appended.
    QTest::newRow("new partner over an existing memo") << "old" << "" << "mine" << "oldmine";
}

void TstCustomerBooks::memoMerge()
{
    QFETCH(QString, file);
    QFETCH(QString, loaded);
    QFETCH(QString, panel);
    QFETCH(QString, merged);
    const std::optional<QString> m = MergePartnerMemo(file, loaded, panel);
    // value_or turns a refused merge into the '-' marker of the data rows.
    QCOMPARE(m.value_or(QStringLiteral("-")), merged);
}

void TstCustomerBooks::memoInsert_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    // Offset and caret count one unit per ASCII character and two per Chinese character: offset 4
    // falls after 往来, and caret 5 sits just after the inserted '|'.
    QTest::newRow("between Chinese characters") << "往来记录" << 4 << "往来|记录" << 5;
    QTest::newRow("at the start") << "ab" << 0 << "|ab" << 1;
    // An offset past the end appends the text, leaving the caret after it at 3.
    QTest::newRow("past the end") << "ab" << 9 << "ab|" << 3;
    // CR and LF count one unit each, so offset 3 puts the text right before 字.
    QTest::newRow("after CR LF") << "a\r\n字" << 3 << "a\r\n|字" << 4;
}

void TstCustomerBooks::memoInsert()
{
    QFETCH(QString, memo);
    QFETCH(int, offset);
    const MemoInsert m = InsertIntoMemo(memo, offset, QStringLiteral("|"));
    QTEST(m.text, "text");
    QTEST(m.caret, "caret");
}

void TstCustomerBooks::memoExport()
{
    test::Fixture fx;
    QCOMPARE(MemoSeparator(), QStringLiteral("\r\n--------------------\r\n"));
    QCOMPARE(MemoDateEntry(), QStringLiteral("\r\n--------------------\r\n●2005年3月15日\r\n"));

    // A longer file already at the path checks that saving truncates it instead of writing over
    // its start.
    const QString path = fx.path("memo.txt");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older and longer text that must be replaced");
    old.close();
    const QString memo = QStringLiteral("客户\r\nab");
    QVERIFY(SaveMemoText(path, memo));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file holds exactly these bytes: the CR LF is kept, the Chinese text is not in its UTF-8
    // form, and nothing of the older text remains.
    QCOMPARE(f.readAll(), QByteArray("\xbf\xcd\xbb\xa7\r\nab"));

    // A missing folder is not created, and an empty path fails as well.
    QVERIFY(!SaveMemoText(fx.path("no/such/folder/memo.txt"), memo));
    QVERIFY(!SaveMemoText(QString(), memo));
}

QTEST_MAIN(TstCustomerBooks)
#include "tst_customerbooks.moc"
