#include "platform/print/SheetView.h"

#include "platform/store/DataSource.h"
#include "platform/ui/DataSourceModel.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace orv {

namespace {
// The CJK font of the system that sheets fall back to. Droid Sans Fallback first: PDFs made
// with it keep their text searchable (with the Noto CJK collection the PDF text maps some
// characters to radicals and drops digit runs).
QString CjkFamily()
{
    static const QString cjk = [] {
        const QStringList families = QFontDatabase::families();
        for (const char *name : {"Droid Sans Fallback", "Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Micro Hei"})
            if (families.contains(QLatin1String(name))) return QString::fromLatin1(name);
        return QString();
    }();
    return cjk;
}
} // namespace

QString SheetFontFamily(const SheetFormat &sheet) { return sheet.fontFamily.isEmpty() ? CjkFamily() : sheet.fontFamily; }

QFont SheetCellFont(const SheetFormat &sheet, const CellFormat &cell)
{
    QFont f;
    // A layout's own family comes first; what it lacks (Chinese) comes from the CJK font.
    QStringList families{SheetFontFamily(sheet)};
    if (!CjkFamily().isEmpty() && !families.contains(CjkFamily())) families << CjkFamily();
    families.removeAll(QString());
    if (!families.isEmpty()) f.setFamilies(families);
    f.setPointSize(cell.fontPointSize > 0 ? cell.fontPointSize : (sheet.fontPointSize > 0 ? sheet.fontPointSize : 10));
    f.setBold(cell.bold);
    return f;
}

namespace {

class SheetModel : public DataSourceModel {
public:
    using DataSourceModel::DataSourceModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::FontRole && source() && !source()->isBound())
            return SheetCellFont(source()->sheet(), source()->sheet().format(index.row() + 1, index.column() + 1));
        return DataSourceModel::data(index, role);
    }
};

// Draws the cell's own borders over the usual cell.
class SheetDelegate : public QStyledItemDelegate {
public:
    SheetDelegate(SheetView *view) : QStyledItemDelegate(view), view_(view) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(p, option, index);
        DataSource *s = view_->source();
        if (!s || s->isBound()) return;
        const SheetFormat &sheet = s->sheet();
        const int r = index.row() + 1, c = index.column() + 1;
        quint8 b = sheet.format(r, c).borders;
        // A merged area takes the outer borders of its top-left cell.
        const QRect m = sheet.mergeAt(r, c);
        if (!m.isNull()) b = sheet.format(m.top(), m.left()).borders;
        if (!b) return;
        const QRect rc = option.rect.adjusted(0, 0, -1, -1);
        p->save();
        p->setPen(QPen(Qt::black, 1));
        if (b & BorderLeft) p->drawLine(rc.topLeft(), rc.bottomLeft());
        if (b & BorderTop) p->drawLine(rc.topLeft(), rc.topRight());
        if (b & BorderRight) p->drawLine(rc.topRight(), rc.bottomRight());
        if (b & BorderBottom) p->drawLine(rc.bottomLeft(), rc.bottomRight());
        p->restore();
    }

private:
    SheetView *view_;
};

} // namespace

SheetView::SheetView(QWidget *parent) : QTableView(parent)
{
    model_ = new SheetModel(nullptr, this);
    setModel(model_);
    setItemDelegate(new SheetDelegate(this));
    setSortingEnabled(false);
    setWordWrap(true);
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    connect(model_, &QAbstractItemModel::modelReset, this, &SheetView::applySheetGeometry);
}

void SheetView::setSource(DataSource *source)
{
    source_ = source;
    model_->setSource(source);
    applySheetGeometry();
}

DataSource *SheetView::source() const { return source_; }

void SheetView::applySheetGeometry()
{
    clearSpans();
    if (!source_ || source_->isBound()) return;
    const SheetFormat &s = source_->sheet();
    for (int c = 1; c <= source_->columnCount(); ++c) setColumnWidth(c - 1, s.columnWidth(c));
    for (int r = 1; r <= source_->rowCount(); ++r) setRowHeight(r - 1, s.rowHeight(r));
    for (const QRect &m : s.merges)
        if (m.width() > 1 || m.height() > 1) setSpan(m.top() - 1, m.left() - 1, m.height(), m.width());
}

} // namespace orv
