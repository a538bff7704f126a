#pragma once
// The target and source trees of the slip windows: workshops and business partners under a
// caption node, with their pictures.
#include <QIcon>
#include <QString>
#include <functional>

class QTreeWidgetItem;

namespace orv {

// Tree pictures: 4 workshop, 5 partner, 6 selected partner; `selected` shows while selected.
QIcon TreePicture(int normal, int selected);
// Every 车间库 workshop under root, in file order.
void AddWorkshopNodes(QTreeWidgetItem *root);
// The 供应商 partners whose partnerType `take` accepts, under root, in file order.
void AddPartnerNodes(QTreeWidgetItem *root, const std::function<bool(const QString &partnerType)> &take);

} // namespace orv
