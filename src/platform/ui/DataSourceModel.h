#pragma once
// Qt item model over a DataSource: grids show the data source itself, no second copy.
#include "platform/store/DataSource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace orv {

class DataSourceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSourceModel(DataSource *source, QObject *parent = nullptr);
    void setSource(DataSource *source);
    DataSource *source() const { return source_; }
    // Header texts; default: the field names (bound) or column numbers.
    void setHeaders(const QStringList &headers) { headers_ = headers; emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); }
    void setEditable(bool editable) { editable_ = editable; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QPointer<DataSource> source_;
    QStringList headers_;
    bool editable_ = false;
};

} // namespace orv
