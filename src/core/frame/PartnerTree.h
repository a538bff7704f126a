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
// True for the caption of a tree's root ("车间列表", "客户列表", ...): a list's title, never a
// workshop or partner, whether chosen or typed.
bool IsTreeCaption(const QString &text);
// Every 车间库 workshop under root, in file order.
void AddWorkshopNodes(QTreeWidgetItem *root);
// The 供应商 partners whose partnerType `take` accepts, under root, in file order.
void AddPartnerNodes(QTreeWidgetItem *root, const std::function<bool(const QString &partnerType)> &take);

} // namespace orv
