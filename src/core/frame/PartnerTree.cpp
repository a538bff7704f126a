/*
 * Paints small tree icons and fills slip-window trees from the shared workshop and partner sources
 * in G().data. TreePicture pairs a normal picture with one shown while an item is selected. Each
 * Add function appends one child per accepted data row under the root it is given, labelled with
 * that row's name cell.
 */
#include "core/frame/PartnerTree.h"

#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTreeWidgetItem>

#include <algorithm>

namespace orv {

namespace {
QIcon Picture(int number)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Number 4 draws a stack of boxes; any other number draws a head-and-body figure, orange for 6
    // and blue for the rest.
    if (number == 4) {
        p.setPen(QColor(90, 70, 40));
        p.setBrush(QColor(214, 170, 90));
        p.drawRect(2, 6, 12, 8);
        p.drawRect(4, 2, 3, 4);
        p.drawRect(9, 3, 3, 3);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(number == 6 ? QColor(226, 120, 30) : QColor(50, 110, 180));
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 8.5, 11, 6.5), 3, 3);
        p.drawPath(body);
    }
    return QIcon(pm);
}
} // namespace

QIcon TreePicture(int normal, int selected)
{
    QIcon icon = Picture(normal);
    // The second picture is set for QIcon::Selected mode only, so every other mode keeps the
    // normal picture.
    icon.addPixmap(Picture(selected).pixmap(16, 16), QIcon::Selected);
    return icon;
}

bool IsTreeCaption(const QString &text)
{
    // The check compares exact text, so a caption with added spaces does not match.
    static const char16_t *const captions[] = {u"供应商列表", u"车间列表", u"客户列表", u"全部客户列表"};
    return std::any_of(std::begin(captions), std::end(captions),
                       [&](const char16_t *c) { return text == QString::fromUtf16(c); });
}

void AddWorkshopNodes(QTreeWidgetItem *root)
{
    const QIcon icon = TreePicture(4, 4);
    DataSource *workshops = G().data.workshopSource;
    // Source rows are 1-based and run up to rowCount inclusive; an empty source adds no node.
    for (int r = 1, n = workshops->rowCount(); r <= n; ++r)
        (new QTreeWidgetItem(root, {workshops->cell(r, WorkshopCol::workshopName)}))->setIcon(0, icon);
}

void AddPartnerNodes(QTreeWidgetItem *root, const std::function<bool(const QString &partnerType)> &take)
{
    const QIcon icon = TreePicture(5, 6);
    DataSource *partners = G().data.customerSource;
    // Only rows whose partnerType is accepted by take get a node, labelled with the short name and
    // given the partner icon.
    for (int r = 1, n = partners->rowCount(); r <= n; ++r)
        if (take(partners->cell(r, PartnerCol::partnerType)))
            (new QTreeWidgetItem(root, {partners->cell(r, PartnerCol::shortName)}))->setIcon(0, icon);
}

} // namespace orv
