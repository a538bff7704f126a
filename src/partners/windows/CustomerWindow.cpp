/*
 * Runs the partner window over the customer data source. A fixed category tree or a fuzzy word
 * fills the list, a double-click loads one partner row into the detail panel, and the panel is
 * saved, added or deleted through the partner books. Loading a row records its short name and memo
 * in loadedName_ and loadedMemo_, and saving passes that memo as the merge base, so a panel
 * emptied by NewCustomer saves with an empty base. The memo box holds LF line ends while the
 * record holds CR LF, so the free memo helpers translate both the text and the caret, as a GBK
 * byte offset, between the two forms for the memo insert tools.
 */
#include "partners/windows/CustomerWindow.h"

#include "ui_CustomerWindow.h"

#include "core/frame/Frame.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "partners/books/Customers.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EntryLimit.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace orv {

namespace {

const QString kNoName = QStringLiteral("无客户名称！");
const QString kAskReplace = QStringLiteral("是否确认替换已有资料？");
const QString kAskAdd = QStringLiteral("是否添加最新客户资料？");
const QString kAskDelete = QStringLiteral("真的删除这条记录吗？");
const QString kMemoSaved = QStringLiteral("已将当前资料保存在文本文件中！");
const QString kMemoNotSaved = QStringLiteral("文本文件未能写入，资料没有保存！请检查保存的位置和文件名。");
const QString kMemoConflict = QStringLiteral(
    "该客户的往来业务记录在调出后已增加了新的记录，而原有的记录内容又被修改，资料没有保存！\n"
    "请在记录的末尾添加内容，或重新调出该客户资料后再修改。");

// Columns of the list 框. ListColumns counts them (9) and sizes the width table, and every column
// from ListReceivable on is right-aligned, the counts included.
enum { ListName, ListLevel, ListFullName, ListReceivable, ListPayable, ListSalesCount, ListSalesAmount,
       ListSupplyCount, ListSupplyAmount, ListColumns };

// The category tree in pre-order (its nodes are numbered so): depth and caption.
struct TreeNode {
    int depth;
    const char *caption;
};
// A node's index in this array is stored as its item data and handed to PartnerRowsOfNode, so
// inserting or reordering entries changes which rows a caption lists. Depth stays at 2 or less,
// which matches the three parent slots of BuildTree.
const TreeNode kTree[] = {
    {0, "全部客户"},  {1, "全部客户"},   {1, "应收情况"},   {2, "有欠款"},     {2, "无欠款"},   {1, "客户级别"},
    {2, "重要"},      {2, "普通"},       {2, "不良"},       {2, "未知级别"},   {1, "客户信用"}, {2, "高"},
    {2, "中"},        {2, "低"},         {2, "未知信用"},   {1, "客户兼供应"}, {0, "全部供应商"}, {1, "全部供应商"},
    {1, "供应商级别"}, {2, "重要"},      {2, "普通"},       {2, "不良"},       {2, "未知级别"}, {1, "应付情况"},
    {2, "有应付"},    {2, "无应付"},     {1, "供应商信用"}, {2, "高"},         {2, "中"},       {2, "低"},
    {2, "未知信用"},  {0, "其他"},       {1, "亲朋好友"},   {1, "职能部门"},   {1, "其他人员"},
};

// Counts c among the first upTo characters. An upTo past the end is cut to the text's size, so a
// caret at the very end is counted correctly.
int CountOf(const QString &text, int upTo, QChar c)
{
    int n = 0;
    for (int i = 0; i < upTo && i < text.size(); ++i)
        if (text.at(i) == c) ++n;
    return n;
}

} // namespace

QString MemoText(const QPlainTextEdit *box) { return CrLf(box->toPlainText()); }

void SetMemoText(QPlainTextEdit *box, const QString &text)
{
    // The text goes through CrLf first and then every CR LF becomes LF, so the box holds
    // one-character line ends, which the caret helpers below count on.
    QString plain = CrLf(text);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box->setPlainText(plain);
}

int MemoCaretBytes(const QPlainTextEdit *box)
{
    const QString plain = box->toPlainText();
    const int p = box->textCursor().selectionStart();
    // Each line end of the plain text is two characters (CR LF) in the memo.
    const QString memo = CrLf(plain);
    // Example: the plain text "中\nx" with the caret before x (p = 2) has one LF before the caret.
    // The memo prefix is therefore the first 3 characters "中\r\n", which GbkLength counts as 2 + 2
    // = 4 bytes.
    return GbkLength(memo.left(p + CountOf(plain, p, QLatin1Char('\n'))));
}

void SetMemoCaretBytes(QPlainTextEdit *box, int bytes)
{
    const QString memo = MemoText(box);
    // This is the reverse of MemoCaretBytes: the byte offset becomes a memo index, and each CR
    // before that index is dropped because the box has only LF. Example: 4 bytes in "中\r\nx" is
    // index 3 with one CR before it, so the caret goes to box position 2.
    const int index = GbkOffsetToIndex(memo, bytes);
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(index - CountOf(memo, index, QLatin1Char('\r')));
    box->setTextCursor(cursor);
}

CustomerWindow::CustomerWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("客户管理"), ModuleId::Customer, Placement::OnFocus}, parent),
      ui(std::make_unique<Ui::CustomerWindow>())
{
    ui->setupUi(this);
    setStyleSheet(QStringLiteral(
        "QToolButton#图形按钮2 { color: white; font-size: 14pt; font-weight: bold; border: none; }"
        "QToolButton#图形按钮2:hover { background: #c04040; }"
        "QLabel#标签1 { color: #24507f; font-weight: bold; }"
        "QLineEdit[readOnly=\"true\"] { background: #f1f1f1; color: #333; }"
        "QLineEdit#编辑框1 { background: #fff7b0; }"
        "QFrame#画板1 { background: #f8fafc; }"));

    // One width per list column, in enum order; the array must keep ListColumns entries.
    const int widths[] = {100, 70, 140, 100, 100, 80, 100, 80, 100};
    for (int c = 0; c < ListColumns; ++c) {
        ui->框->setColumnWidth(c, widths[c]);
        if (c >= ListReceivable) ui->框->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    ui->框->setSelectionMode(QAbstractItemView::SingleSelection);
    ConnectColumnSort(ui->框, &Globals::SortStates::customerSortStates);
    for (QComboBox *box : {ui->组合框1, ui->组合框2, ui->组合框3}) {
        box->setEditText(QString());
        RefuseOutsideGbk(box);
    }
    // The partner's texts (编辑框1 only searches; the amounts are shown, not typed).
    for (QLineEdit *box : {ui->编辑框2, ui->编辑框3, ui->编辑框4, ui->编辑框5, ui->编辑框6, ui->编辑框7, ui->编辑框8,
                           ui->编辑框9, ui->编辑框10, ui->编辑框11, ui->编辑框12, ui->编辑框13, ui->编辑框14,
                           ui->编辑框15, ui->编辑框16, ui->编辑框19})
        RefuseOutsideGbk(box);
    RefuseOutsideGbk(ui->编辑框20);
    BuildTree();
    // The window opens on the list, with the detail panel hidden.
    ShowList(true);

    // The amounts (receivable, payable, supply and sales amount) only with the amounts right.
    setAmountsRightUnits({ui->编辑框17, ui->编辑框18, ui->编辑框22, ui->编辑框24, ui->提示编辑框17, ui->提示编辑框18,
                          ui->提示编辑框22, ui->提示编辑框24});

    connect(ui->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->树型框1, &QTreeWidget::itemSelectionChanged, this, &CustomerWindow::FilterCustomerList);
    connect(ui->按钮1, &QPushButton::clicked, this, &CustomerWindow::FuzzySearchCustomers);
    connect(ui->编辑框1, &QLineEdit::returnPressed, this, &CustomerWindow::FuzzySearchCustomers);
    connect(ui->框, &QTreeWidget::itemDoubleClicked, this, &CustomerWindow::ShowCustomerDetail);
    connect(ui->按钮5, &QPushButton::clicked, this, &CustomerWindow::ToggleListAndPanel);
    connect(ui->按钮3, &QPushButton::clicked, this, &CustomerWindow::NewCustomer);
    connect(ui->按钮6, &QPushButton::clicked, this, &CustomerWindow::SaveCustomer);
    connect(ui->按钮4, &QPushButton::clicked, this, &CustomerWindow::DeleteCustomer);
    connect(ui->图形按钮4, &QToolButton::clicked, this, &CustomerWindow::InsertMemoSeparator);
    connect(ui->图形按钮3, &QToolButton::clicked, this, &CustomerWindow::InsertMemoDateEntry);
    connect(ui->图形按钮5, &QToolButton::clicked, this, &CustomerWindow::SaveMemoToText);
}

CustomerWindow::~CustomerWindow() = default;

void CustomerWindow::gotFocus()
{
    // This is checked on each focus, so a change in the current user's price right shows or hides
    // the four amount columns the next time the window is focused.
    const bool amounts = G().session.currentUser.priceRight == 1;
    for (int c : {ListReceivable, ListPayable, ListSalesAmount, ListSupplyAmount}) ui->框->setColumnHidden(c, !amounts);
}

void CustomerWindow::BuildTree()
{
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon leaf = style()->standardIcon(QStyle::SP_FileIcon);
    // parents[d] holds the last item made at depth d. A node hangs under the last item one level
    // up, which is how the pre-order array becomes a tree.
    QTreeWidgetItem *parents[3] = {};
    const int n = int(std::size(kTree));
    for (int i = 0; i < n; ++i) {
        const TreeNode &node = kTree[i];
        auto *item = node.depth == 0 ? new QTreeWidgetItem(ui->树型框1) : new QTreeWidgetItem(parents[node.depth - 1]);
        item->setText(0, QString::fromUtf8(node.caption));
        item->setData(0, Qt::UserRole, i);
        // A node is a group when the next entry is deeper. For example, 应收情况 (depth 1) is followed
        // by 有欠款 (depth 2), so it gets the folder icon. The last entry is always a leaf.
        const bool group = i + 1 < n && kTree[i + 1].depth > node.depth;
        item->setIcon(0, group ? folder : leaf);
        parents[node.depth] = item;
    }
    ui->树型框1->expandAll();
}

void CustomerWindow::ShowList(bool list)
{
    ui->框->setVisible(list);
    ui->画板1->setVisible(!list);
}

void CustomerWindow::AddListRow(int row, bool treeFormat)
{
    auto *line = new QTreeWidgetItem(ui->框);
    line->setText(ListName, G().data.customerSource->cell(row, PartnerCol::shortName));
    const QStringList cells = PartnerListRow(row, treeFormat ? PartnerListKind::Tree : PartnerListKind::Fuzzy);
    for (int c = ListLevel; c < ListColumns; ++c) {
        // The cells carry no short name, so cell 0 goes to ListLevel, hence c - 1. A missing cell
        // reads as empty through value().
        line->setText(c, cells.value(c - 1));
        if (c >= ListReceivable) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// ---- list ----------------------------------------------------------------------------------

void CustomerWindow::FilterCustomerList()
{
    ShowList(true);
    ui->编辑框1->clear();
    const QList<QTreeWidgetItem *> selected = ui->树型框1->selectedItems();
    if (selected.isEmpty()) return;
    const QTreeWidgetItem *node = selected.first();
    const std::optional<QVector<int>> rows = PartnerRowsOfNode(node->data(0, Qt::UserRole).toInt());
    // A node with no row set (nullopt) leaves the list and its caption as they were. An empty set
    // still sets the caption and clears the list.
    if (!rows) return;
    ui->标签1->setText(QStringLiteral(" 关系模式 ： ") + node->text(0) + QStringLiteral("     按列表的表头可进行排序。"));
    ui->框->clear();
    for (int r : *rows) AddListRow(r, true);
}

void CustomerWindow::FuzzySearchCustomers()
{
    ShowList(true);
    ui->框->clear();
    for (int r : FuzzySearchPartners(ui->编辑框1->text(), G().session.currentUser.priceRight == 1)) AddListRow(r, false);
}

// ---- panel ---------------------------------------------------------------------------------

void CustomerWindow::ShowPartnerRow(int row)
{
    const DataSource *p = G().data.customerSource;
    auto cell = [&](int c) { return p->cell(row, c); };
    ui->编辑框2->setText(cell(PartnerCol::shortName));
    ui->组合框1->setEditText(cell(PartnerCol::partnerType));
    ui->组合框2->setEditText(cell(PartnerCol::partnerLevel));
    ui->组合框3->setEditText(cell(PartnerCol::creditRating));
    QLineEdit *const boxes[] = {ui->编辑框3,  ui->编辑框4,  ui->编辑框5,  ui->编辑框6,  ui->编辑框7,  ui->编辑框8,
                                ui->编辑框9,  ui->编辑框10, ui->编辑框11, ui->编辑框12, ui->编辑框13, ui->编辑框14,
                                ui->编辑框15, ui->编辑框16, ui->编辑框17, ui->编辑框18, ui->编辑框19};
    // The 17 boxes follow the record's column order: fullName goes to 编辑框3 and each next column to
    // the next box, up to remark. Those PartnerCol columns must therefore stay consecutive.
    for (int c = PartnerCol::fullName; c <= PartnerCol::remark; ++c) boxes[c - PartnerCol::fullName]->setText(cell(c));
    SetMemoText(ui->编辑框20, cell(PartnerCol::trackingMemo));
    ui->编辑框21->setText(cell(PartnerCol::supplyCount));
    ui->编辑框22->setText(cell(PartnerCol::supplyAmount));
    ui->编辑框23->setText(cell(PartnerCol::salesCount));
    ui->编辑框24->setText(cell(PartnerCol::salesAmount));
    // The base is kept in CR LF form, the same form MemoText returns, so SavePartner compares like
    // with like.
    loadedName_ = cell(PartnerCol::shortName);
    loadedMemo_ = CrLf(cell(PartnerCol::trackingMemo));
}

void CustomerWindow::ShowCustomerDetail()
{
    const QList<QTreeWidgetItem *> selected = ui->框->selectedItems();
    if (selected.isEmpty()) return;
    ShowList(false);
    // With several rows of the short name the last one is shown.
    const QVector<KeyRow> rows = G().data.customerSource->rowsWhere(PartnerCol::shortName, selected.first()->text(ListName));
    // When no row has the listed name, the panel shows whatever it held before.
    if (!rows.isEmpty()) ShowPartnerRow(rows.last().row());
}

void CustomerWindow::ToggleListAndPanel() { ShowList(!ui->框->isVisible()); }

void CustomerWindow::ClearPanel()
{
    for (QLineEdit *box : ui->画板1->findChildren<QLineEdit *>()) box->clear();
    for (QComboBox *box : {ui->组合框1, ui->组合框2, ui->组合框3}) box->setEditText(QString());
    ui->编辑框20->clear();
    // Forgetting the loaded partner means the next save has an empty memo base.
    loadedName_.clear();
    loadedMemo_.clear();
}

void CustomerWindow::NewCustomer()
{
    ShowList(false);
    ClearPanel();
}

void CustomerWindow::SaveCustomer()
{
    const QString name = ui->编辑框2->text();
    if (name.isEmpty()) {
        MessageBox(kNoName);
        return;
    }
    // Rows count from 1, so a result above 0 means the short name is already stored. Here it only
    // chooses which question is asked.
    const bool exists = G().data.customerSource->findFirst(PartnerCol::shortName, name) > 0;
    if (AskOkCancel(exists ? kAskReplace : kAskAdd) != 0) return;

    // One field per record column up to salesAmount. Columns count from 1, hence the index c - 1
    // throughout.
    PartnerFields fields(PartnerCol::salesAmount);
    fields[PartnerCol::shortName - 1] = name;
    fields[PartnerCol::partnerType - 1] = ui->组合框1->currentText();
    fields[PartnerCol::partnerLevel - 1] = ui->组合框2->currentText();
    fields[PartnerCol::creditRating - 1] = ui->组合框3->currentText();
    QLineEdit *const boxes[] = {ui->编辑框3,  ui->编辑框4,  ui->编辑框5,  ui->编辑框6,  ui->编辑框7,  ui->编辑框8,
                                ui->编辑框9,  ui->编辑框10, ui->编辑框11, ui->编辑框12, ui->编辑框13, ui->编辑框14,
                                ui->编辑框15, ui->编辑框16, ui->编辑框17, ui->编辑框18, ui->编辑框19};
    for (int c = PartnerCol::fullName; c <= PartnerCol::remark; ++c) fields[c - 1] = boxes[c - PartnerCol::fullName]->text();
    fields[PartnerCol::trackingMemo - 1] = MemoText(ui->编辑框20);
    // The memo base belongs to the partner the panel loaded; a panel typed anew adds its memo.
    const QString base = name == loadedName_ ? loadedMemo_ : QString();

    const PartnerSave saved = SavePartner(fields, base);
    // On a conflict nothing is stored, and the panel keeps the typed text.
    if (saved == PartnerSave::MemoConflict) {
        MessageBox(kMemoConflict);
        return;
    }
    // Any other outcome stops here, without reloading the panel.
    if (saved != PartnerSave::Replaced && saved != PartnerSave::Added) return;
    // After a replace, the list rows may show the old values, so the list is emptied.
    if (saved == PartnerSave::Replaced) ui->框->clear();
    // The panel shows the row as stored: the running totals and every note booked meanwhile.
    ShowPartnerRow(G().data.customerSource->findFirst(PartnerCol::shortName, name));
}

void CustomerWindow::DeleteCustomer()
{
    // The panel comes up before the question, showing the partner that 编辑框2 names.
    ShowList(false);
    const QString name = ui->编辑框2->text();
    if (name.isEmpty()) return;
    if (AskOkCancel(kAskDelete) != 0) return;
    // If the delete fails, the panel and the list stay as they were.
    if (!DeletePartner(name)) return;
    ClearPanel();
    ui->框->clear();
}

// ---- memo ----------------------------------------------------------------------------------

void CustomerWindow::InsertIntoMemoAtCaret(const QString &piece)
{
    // The caret travels as a GBK byte offset. InsertIntoMemo works on the CR LF text and returns
    // the new text and caret in the same units, which SetMemoCaretBytes turns back into a box
    // position.
    const MemoInsert done = InsertIntoMemo(MemoText(ui->编辑框20), MemoCaretBytes(ui->编辑框20), piece);
    SetMemoText(ui->编辑框20, done.text);
    ui->编辑框20->setFocus(Qt::OtherFocusReason);
    // The caret is set after the text, because setPlainText moves the cursor to the start.
    SetMemoCaretBytes(ui->编辑框20, done.caret);
}

void CustomerWindow::InsertMemoSeparator() { InsertIntoMemoAtCaret(MemoSeparator()); }
void CustomerWindow::InsertMemoDateEntry() { InsertIntoMemoAtCaret(MemoDateEntry()); }

void CustomerWindow::SaveMemoToText()
{
    QString path = Ui().saveFileName(this, QStringLiteral("保存客户资料"), QStringLiteral("*.txt"),
                                     QStringLiteral("文本文件 (*.txt)"));
    // An empty path is a cancelled dialog, and a file name of just "*.txt" is the filter text
    // taken as a name; both write nothing.
    if (path.isEmpty() || QFileInfo(path).fileName() == u"*.txt") return;
    // Example: "客户" becomes "客户.txt", while "a.log" keeps its own suffix.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    MessageBox(SaveMemoText(path, MemoText(ui->编辑框20)) ? kMemoSaved : kMemoNotSaved);
}

} // namespace orv
