/*
 * Gives every module window the same frame behaviour: a place on the screen that depends on its
 * height, a three-line tip per module drawn on a registered tips panel, unit visibility from the
 * amounts right, header-click sorting of tree widgets, dragging by the body and closing on Escape.
 * A tip request goes from ModuleId through the number map to the kTips row and then to
 * DrawTipsPanel. Sorting keeps a state per column in an array that the caller owns, usually one in
 * G().sort, so the next click knows which direction to take. The drag filter asks BodyDragEnabled
 * on every event, so a later PlaceChildWindow on a 600-pixel screen turns dragging off at once.
 */
#include "core/frame/Frame.h"

#include "core/state/Globals.h"
#include "core/frame/Modules.h"
#include "core/frame/TipsCanvas.h"
#include "platform/ui/Dialogs.h"
#include "platform/store/Text.h"

#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// QPointer becomes null when the panel is destroyed, so TipsPanel returns null rather than a
// dangling pointer and DrawTipsPanel then draws nothing.
QPointer<TipsCanvas> g_tipsPanel;
// Set by PlaceChildWindow on a 600-pixel screen; BodyDragEnabled reads it anew on every event.
const char *const kNoBodyDrag = "orvNoBodyDrag";

// One row of the tips table; an unused line is the empty string. No row has module 15, so
// ShowModuleTips(15) draws nothing.
struct ModuleTips {
    int module;
    const char *lines[3];
};

const ModuleTips kTips[] = {
    {0, {"1、如果被分配了权限，选择左侧的树型菜单可进入相应的模块。",
         "2、可在工作时保留当前的工作状态并随时选择另一个功能模块，可以同时完成多项功能。", ""}},
    {1, {"1、客户管理可以管理客户、供应商的详细资料。", "2、双击记录项或选择’资料切换‘可以切换详细资料和列表情况。",
         "3、明细的业务记录会自动随操作添加记录，也可以手工添加记事文本。"}},
    {2, {"1、库存管理可以建立\\修改\\删除编号，每个编号从属于类别（分仓）和某种系列，新建编号默认出现在最后建立的类别（分仓）中。",
         "2、对库存编号的平均单价，可以动态根据财务核算的金额来修正，对多批号的管理，修正单价的方式会修正全部的批号独立单价。",
         "3、保密字段可将真实的原料或成品名称隐藏，库存编号和名称可以采取自定代号来对技术资料、配方保密。"}},
    {3, {"1、入库的编号选择可直接输入编号回车，也可快速切换到库存列表中双击选择品种。",
         "2、对不同的入库方式，凭证单据号可酌情填入，如：采购入库时可填入相应的送货单号；生产成品入库时可填写入生产批号或生产单号",
         "3、确认记录并不会直接修改库存的数量，当记录核对无误后经过'入库处理'才能实现入库操作"}},
    {4, {"1、在调用领料单时，按整包出库和领料单数字出现误差时，误差将自动添加至车间仓库中。",
         "2、在出库批号选择时，先进先出的方式可自动按顺序出相应的批号，如果需要灵活出库可以手工来选择对应的批号。",
         "3、非生产车间领料方式时，物料数量将自动全部添加到车间仓库中"}},
    {5, {"1、车间余料可动态灵活地管理车间剩余物料的情况，注意退料时批号信息会自动转换为默认的批号。",
         "2、车间管理时可随时盘点数量，盘点的损耗将计入生产损耗", "3、双击库存记录可查询库存的数量和详细的库存信息。"}},
    {6, {"1、盘点可分为按编号和按批号盘点两种方式进行，注意由于平均加权整除的误差会导致金额汇总会有少许误差。",
         "2、盘点可按类别、系列分别盘点。", "3、双击库存记录可查询库存详细的信息。"}},
    {7, {"1、质检操作可完成不同编号、不同批号的分检和混合、重定任务，可灵活地处理各种调整需要。",
         "2、对无批号管理模式，质检必须选择默认批号才能操作，重定的编号将保留原始的库存信息。",
         "3、双击库存记录可查询库存详细的信息。"}},
    {8, {"1、结帐操作主要用来记录财务的结款记录，可以使非财务的管理人员随时掌握供应商、客户的基本结帐记录。",
         "2、每次结款记录都会自动统计在该客户或供应商的业务记录中。", "3、结款记录应该严格按财务数据来录入，这样才能真实有效。"}},
    {9, {"1、综合查询必须确定时间段和查询模式后才能查询出相应的列表和明细，点击查找出的列表记录可在下表弹出明细信息。",
         "2、查询时的模糊字可是编号、名称、数字等任何和该记录有关的词汇，不输入模糊字默认全部记录。",
         "3、对库存信息，时间段限制不起作用。"}},
    {10, {"1、统计查询既可满足查询需要也满足全部、分类、系列的单独汇总需要。",
          "2、时间段限制是重要也是很灵活的设置，可任意统计按日、按星期、按月的汇总数据。",
          "3、如果没有经过成本核算修正，统计数据的金额部分只作为提供财务参考的数据。"}},
    {11, {"1、实用报表可以将明细数据导出到EXCEL表格，方便数据的加工统计。", "2、对数字导出需要转换为所需要的数据格式才能进行数字计算。",
          "3、汇总数据耗时比较长，为保证汇总数据的准确如果在网络环境下汇总时不允许其他用户对数据进行操作。"}},
    {12, {"1、保存数据操作最好只提供给管理员权限，否则影响数据安全性。", "2、对常规的数据备分只需要快速备分即可。",
          "3、对阶段结算处理可保存一个历史数据，然后清空设置中的所有流水码。"}},
    {13, {"1、基本设置不应该经常变动，否则将影响已发生的历史数据。", "2、对类别、系列的删除将删除所有该类别、系列下的库存编号。",
          "3、如果对仓库的结构有大的调整时，应保存历史数据后全部删空分类和系列进行重建仓库。"}},
    {14, {"1、出现问题时和不清楚的操作管理时可参看一下帮助。", "", ""}},
    {16, {"1、订单处理是市场销售和生产管理衔接记录，应按生产实际情况来设置订单的执行状况。",
          "对已执行的订单可以选择彻底删空。由于订单执行的不确定性，订单不进行统计汇总，可按需要删除。", ""}},
};

// Moves a window while the left button drags its body.
class BodyDrag : public QObject {
public:
    explicit BodyDrag(QWidget *window) : QObject(window), window_(window) {}
    // Only events sent to the window object itself are handled, and the filter always returns
    // false, so the window still receives every event.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != window_ || !BodyDragEnabled(window_)) return false;
        if (e->type() == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(e);
            if (m->button() != Qt::LeftButton) return false;
            // The offset from the frame's top-left to the cursor keeps the grab point under the
            // cursor. For example, a press at (500,300) with the frame at (170,60) gives
            // (330,240), and a move to (520,310) places the frame at (190,70).
            offset_ = m->globalPosition().toPoint() - window_->frameGeometry().topLeft();
            dragging_ = true;
        } else if (e->type() == QEvent::MouseMove && dragging_) {
            auto *m = static_cast<QMouseEvent *>(e);
            // Checking the held buttons stops the window from following the mouse after a release
            // that never reached the window.
            if (m->buttons() & Qt::LeftButton) window_->move(m->globalPosition().toPoint() - offset_);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            // A release of any button ends the drag.
            dragging_ = false;
        }
        return false;
    }

private:
    QWidget *window_;
    QPoint offset_;
    bool dragging_ = false;
};

// Sort key of a list cell: empty texts, then numbers, then dates, then other texts (GBK order).
struct SortKey {
    // kind is 0 for empty, 1 for a number, 2 for a date and 3 for other text; number holds the
    // value, or the Julian day for a date.
    int kind = 0;
    double number = 0;
    QByteArray text;
};

// The trimmed text decides the kind, but a text key is encoded from the untrimmed cell.
SortKey KeyOf(const QString &cell)
{
    SortKey k;
    const QString t = cell.trimmed();
    if (t.isEmpty()) return k;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && std::isfinite(v)) {
        k.kind = 1;
        k.number = v;
        return k;
    }
    const QDate d = ToDate(t);
    // A cell that yields EmptyDate() does not count as a date and sorts as text.
    if (d.isValid() && d != EmptyDate()) {
        k.kind = 2;
        k.number = double(d.toJulianDay());
        return k;
    }
    k.kind = 3;
    k.text = ToGbk(cell);
    return k;
}

// Equal keys compare false both ways, so the stable sort keeps their current order. Text compares
// the raw GBK bytes.
bool KeyLess(const SortKey &a, const SortKey &b)
{
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.kind == 1 || a.kind == 2) return a.number < b.number;
    return a.text < b.text;
}

} // namespace

void SetTipsPanel(TipsCanvas *panel) { g_tipsPanel = panel; }
TipsCanvas *TipsPanel() { return g_tipsPanel; }

void PlaceChildWindow(QWidget *window)
{
    if (!window) return;
    const int h = ScreenHeight();
    // Exactly 600 puts the window at the top-left and turns body dragging off. Above 600 the
    // window goes back to its normal state and moves to a fixed spot. Below 600 nothing changes.
    if (h == 600) {
        window->move(0, 0);
        window->setProperty(kNoBodyDrag, true);
    } else if (h > 600) {
        // The minimised, maximised and full-screen flags are cleared first so that the move
        // applies to the normal geometry.
        if (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
            window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        window->move(170, 60);
    }
}

void ShowModuleTips(int module)
{
    // A 600-pixel screen never shows tips.
    if (ScreenHeight() == 600) return;
    for (const ModuleTips &t : kTips)
        if (t.module == module) {
            DrawTipsPanel(QString::fromUtf8(t.lines[0]), QString::fromUtf8(t.lines[1]), QString::fromUtf8(t.lines[2]));
            return;
        }
}

void ShowModuleTips(ModuleId module)
{
    // Any ModuleId missing from this map draws nothing. Table row 0 is reachable only through the
    // int overload.
    static const QHash<int, int> numbers = {
        {int(ModuleId::Customer), 1},    {int(ModuleId::Item), 2},       {int(ModuleId::StockIn), 3},
        {int(ModuleId::StockOut), 4},    {int(ModuleId::Workshop), 5},   {int(ModuleId::Stocktaking), 6},
        {int(ModuleId::Inspection), 7},  {int(ModuleId::Settlement), 8}, {int(ModuleId::Query), 9},
        {int(ModuleId::Statistics), 10}, {int(ModuleId::Summary), 11},   {int(ModuleId::Backup), 12},
        {int(ModuleId::Settings), 13},   {int(ModuleId::Help), 14},      {int(ModuleId::Order), 16}};
    if (numbers.contains(int(module))) ShowModuleTips(numbers.value(int(module)));
}

void DrawTipsPanel(const QString &line1, const QString &line2, const QString &line3)
{
    if (TipsCanvas *panel = TipsPanel()) panel->draw(line1, line2, line3);
}

void ShowIfAmountsRight(QWidget *window, QWidget *unit)
{
    Q_UNUSED(window);
    if (!unit) return;
    // A priceRight of 1 shows the unit and 0 hides it; any other value leaves its visibility as it
    // was. The window argument is not used.
    const int right = G().session.currentUser.priceRight;
    if (right == 1) unit->setVisible(true);
    else if (right == 0) unit->setVisible(false);
}

int SortListByColumn(QTreeWidget *list, int column, QVector<int> &states)
{
    if (!list || column < 0) return 0;
    // A column's state lives at index column + 1, so the array is grown to column + 2. New entries
    // are 0, which makes a first click sort ascending.
    if (states.size() < column + 2) states.resize(column + 2);
    // State 1 after an ascending sort, 2 after a descending one; a first click sorts ascending.
    const int next = states[column + 1] == 1 ? 2 : 1;
    states[column + 1] = next;
    const bool ascending = next == 1;

    // Qt's sorting is turned off so that addTopLevelItems keeps the order built here.
    list->setSortingEnabled(false);
    QTreeWidgetItem *current = list->currentItem();
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    QList<QPair<SortKey, QTreeWidgetItem *>> rows;
    // takeChildren detaches the top-level items, with their children, without deleting them. The
    // saved current and selected pointers stay valid because the same items go back in.
    for (QTreeWidgetItem *item : list->invisibleRootItem()->takeChildren()) rows.append({KeyOf(item->text(column)), item});
    // Descending swaps the arguments instead of negating the result, so equal keys still keep
    // their order. Empty cells come first when ascending and last when descending.
    std::stable_sort(rows.begin(), rows.end(), [ascending](const auto &a, const auto &b) {
        return ascending ? KeyLess(a.first, b.first) : KeyLess(b.first, a.first);
    });
    QList<QTreeWidgetItem *> items;
    for (const auto &r : rows) items << r.second;
    list->addTopLevelItems(items);
    {
        // While the current item and selection are restored, the list's own signals are blocked.
        // NoUpdate sets the current item without touching the selection.
        const QSignalBlocker block(list);
        if (current) list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
        for (QTreeWidgetItem *item : selected) item->setSelected(true);
    }
    // Only the indicator is shown; Qt sorting stays off.
    list->header()->setSortIndicatorShown(true);
    list->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Returns 1 after an ascending sort, 2 after a descending one, and 0 for a null list or a
    // negative column.
    return next;
}

// The member pointer picks one array of G().sort. G() is looked up on each click, so the state
// outlives the window.
void ConnectColumnSort(QTreeWidget *list, QVector<int> Globals::SortStates::*states)
{
    if (!list) return;
    list->setSortingEnabled(false);
    list->header()->setSectionsClickable(true);
    // With the list as the context object, the connection ends when the list is destroyed.
    QObject::connect(list->header(), &QHeaderView::sectionClicked, list,
                     [list, states](int column) { SortListByColumn(list, column, G().sort.*states); });
}

void InstallBodyDrag(QWidget *window)
{
    // The filter is a child of the window and is deleted with it.
    if (window) window->installEventFilter(new BodyDrag(window));
}

// A null window counts as drag disabled.
bool BodyDragEnabled(const QWidget *window) { return window && !window->property(kNoBodyDrag).toBool(); }

void CloseOnEscape(QWidget *window)
{
    // The shortcut is a child of the window, and close() runs the window's normal close path.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace orv
