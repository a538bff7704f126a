/*
 * Adapts a DataSource, whose rows and columns count from 1, to Qt's 0-based table model. Each
 * index is shifted by one on the way in and out. Source signals become model resets or
 * dataChanged. Cell colours and alignment from the source's sheet are shown only when the source
 * is not bound.
 */
#include "platform/ui/DataSourceModel.h"

#include <QFont>

namespace orv {

DataSourceModel::DataSourceModel(DataSource *source, QObject *parent) : QAbstractTableModel(parent) { setSource(source); }

void DataSourceModel::setSource(DataSource *source)
{
    beginResetModel();
    // Drops every connection from the previous source to this model, so a source that has been
    // replaced no longer drives it.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::modelReset, this, [this] { beginResetModel(); endResetModel(); });
        connect(source_, &DataSource::cellChanged, this, [this](int r, int c) {
            // Source cell (2,3) becomes model index (1,2).
            const QModelIndex i = index(r - 1, c - 1);
            emit dataChanged(i, i);
        });
        // Row counts change outside our begin/end calls, so a reset is the honest signal.
        connect(source_, &DataSource::rowsInserted, this, [this] { beginResetModel(); endResetModel(); });
        connect(source_, &DataSource::rowsRemoved, this, [this] { beginResetModel(); endResetModel(); });
    }
    endResetModel();
}

int DataSourceModel::rowCount(const QModelIndex &parent) const { return parent.isValid() || !source_ ? 0 : source_->rowCount(); }
int DataSourceModel::columnCount(const QModelIndex &parent) const { return parent.isValid() || !source_ ? 0 : source_->columnCount(); }

QVariant DataSourceModel::data(const QModelIndex &index, int role) const
{
    if (!source_ || !index.isValid()) return {};
    // Model row 0, column 0 reads source cell (1,1).
    const int r = index.row() + 1, c = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return source_->cell(r, c);
    case Qt::BackgroundRole:
        // Formats come from the sheet only for unbound sources; an invalid colour returns nothing,
        // so the view uses its default.
        if (!source_->isBound()) { const QColor b = source_->sheet().format(r, c).background; if (b.isValid()) return b; }
        return {};
    case Qt::ForegroundRole:
        if (!source_->isBound()) { const QColor f = source_->sheet().format(r, c).foreground; if (f.isValid()) return f; }
        return {};
    case Qt::TextAlignmentRole:
        if (!source_->isBound()) return int(source_->sheet().format(r, c).alignment);
        return {};
    default:
        return {};
    }
}

bool DataSourceModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!source_ || !index.isValid() || role != Qt::EditRole) return false;
    // Only EditRole writes, and setCell's result is passed back to the view.
    return source_->setCell(index.row() + 1, index.column() + 1, value.toString());
}

QVariant DataSourceModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole) return {};
    // Rows are always numbered from 1 (section 0 shows 1). Columns use explicit headers_ first,
    // then the field names of a bound source, else the 1-based column number.
    if (o == Qt::Vertical) return section + 1;
    if (section < headers_.size()) return headers_[section];
    if (source_ && source_->isBound()) {
        const QStringList names = source_->fieldNames();
        if (section < names.size()) return names[section];
    }
    return section + 1;
}

Qt::ItemFlags DataSourceModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Editing must be switched on: without setEditable(true) the view offers no editor, even
    // though setData would write.
    if (editable_) f |= Qt::ItemIsEditable;
    return f;
}

} // namespace orv
