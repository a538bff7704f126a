/*
 * Shows the help page in a text browser beside a topic tree built from a fixed table, and scrolls
 * the page to the chosen topic's anchor. The constructor turns each table entry into a tree item
 * and stores the entry's index on it. Selecting an item passes that index to ShowTopic, which
 * looks up the anchor and hands "page#anchor" to SetAddress. SetAddress splits the address at '#',
 * loads the page only when its URL has changed, then scrolls to the anchor.
 */
#include "core/windows/HelpWindow.h"

#include "core/frame/Frame.h"
#include "core/state/Globals.h"
#include "core/frame/ItemForms.h"
#include "platform/store/Files.h"
#include "ui_HelpWindow.h"

#include <QFileInfo>
#include <QUrl>

namespace orv {

namespace {
// Each entry holds the tree text, its depth (0 for the root) and the anchor name in the page; an
// empty anchor marks the root or a group.
struct Topic { const char *text; int level; const char *anchor; };
// Pre-order over the whole tree; level 0 is the root.
constexpr Topic kTopics[] = {
    {"帮助", 0, ""},           {"系统概述", 1, "软件概述"}, {"业务流程", 1, "业务流程"},
    {"基本概念", 1, "软件的基本概念"}, {"软件操作", 1, ""},  {"基本设置", 2, "基本设置"},
    {"数据安全", 2, "数据安全"}, {"客户管理", 2, "客户管理"}, {"基本库存", 2, "基本库存"},
    {"入库操作", 2, "入库操作"}, {"出库操作", 2, "出库操作"}, {"车间仓库", 2, "车间仓库"},
    {"盘点管理", 2, "盘点管理"}, {"分检管理", 2, "分检管理"}, {"结帐管理", 2, "结帐管理"},
    {"综合查询", 2, "综合查询"}, {"统计查询", 2, "统计查询"}, {"报表输出", 2, "报表输出"},
    {"网络共享", 1, ""},       {"如何设置网络共享", 2, "网络"}, {"如何连接生管软件", 2, "连接生管"},
};
constexpr int kTopicCount = int(std::size(kTopics));

// The path uses a backslash separator; SetAddress passes it through NativePath before turning it
// into a URL.
QString HelpPage() { return G().session.workFolder + QStringLiteral("\\help\\readme.htm"); }
} // namespace

QString HelpWindow::AnchorOf(int item)
{
    // An index outside the table gives an empty anchor, which ShowTopic treats as nothing to
    // scroll to.
    return item >= 0 && item < kTopicCount ? QString::fromUtf8(kTopics[item].anchor) : QString();
}

HelpWindow::HelpWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("帮助文档"), ModuleId::Help, Placement::OnFocus}, parent),
      ui_(std::make_unique<Ui::HelpWindow>())
{
    ui_->setupUi(this);
    QTreeWidget *tree = ui_->树型框1;
    // Holds the latest item at each depth, so an entry is placed under the last item one level up;
    // "基本设置" (level 2) lands under "软件操作".
    QTreeWidgetItem *parents[3] = {};
    for (int i = 0; i < kTopicCount; ++i) {
        const Topic &t = kTopics[i];
        auto *item = t.level == 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(parents[t.level - 1]);
        item->setText(0, QString::fromUtf8(t.text));
        // The table index travels with the item, so the selection handler needs no text lookup.
        item->setData(0, Qt::UserRole, i);
        parents[t.level] = item;
    }
    tree->expandAll();
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // The tree reports a null item when the selection is cleared.
        if (item) ShowTopic(item->data(0, Qt::UserRole).toInt());
    });
    connect(ui_->图形按钮1, &QToolButton::clicked, this, &QWidget::close);
    SetAddress(HelpPage());
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::ShowTopic(int item)
{
    const QString anchor = AnchorOf(item);
    if (!anchor.isEmpty()) SetAddress(HelpPage() + QLatin1Char('#') + anchor);
}

void HelpWindow::SetAddress(const QString &address)
{
    address_ = address;
    const int hash = address.indexOf(QLatin1Char('#'));
    const QString page = NativePath(hash < 0 ? address : address.left(hash));
    QTextBrowser *browser = ui_->超文本浏览框1;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
    // Comparing the URL first keeps a topic change within the same page to a scroll, with no
    // reload.
    if (browser->source() != url) browser->setSource(url);
    if (hash >= 0) browser->scrollToAnchor(address.mid(hash + 1)); // the anchor by name, as written
}

} // namespace orv
