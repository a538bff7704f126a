#include "core/frame/FittingControls.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace orv {

namespace {

const QColor kReadOnlyBase(236, 236, 236); // as the item master shows its read-only boxes
const char *const kOwnBase = "orvOwnBase";
const char *const kHome = "orvHomePos";
const char *const kHiddenCaption = "orvHiddenCaption";

// Widens a list's columns to their content after every change of its rows, never below the
// width the window gave them; hidden (zero-width) columns stay hidden.
class ColumnFitter : public QObject {
public:
    explicit ColumnFitter(QTreeView *list) : QObject(list), list_(list)
    {
        for (int c = 0; c < list->header()->count(); ++c) designed_ << list->columnWidth(c);
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, &ColumnFitter::fit);
        QAbstractItemModel *m = list->model();
        auto later = [this] { timer_.start(); };
        connect(m, &QAbstractItemModel::rowsInserted, this, later);
        connect(m, &QAbstractItemModel::dataChanged, this, later);
        connect(m, &QAbstractItemModel::modelReset, this, later);
        connect(m, &QAbstractItemModel::layoutChanged, this, later);
        fit();
    }

private:
    void fit()
    {
        QHeaderView *header = list_->header();
        for (int c = 0; c < header->count() && c < designed_.size(); ++c) {
            if (designed_[c] <= 0 || list_->isColumnHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
                continue;
            const int need = std::max({designed_[c], static_cast<QAbstractItemView *>(list_)->sizeHintForColumn(c), header->sectionSizeHint(c)});
            if (c == header->count() - 1 && header->stretchLastSection()) {
                header->setMinimumSectionSize(std::min(header->minimumSectionSize(), need));
                if (header->sectionSize(c) >= need) continue;
            }
            if (list_->columnWidth(c) != need) list_->setColumnWidth(c, need);
        }
    }

    QTreeView *list_;
    QVector<int> designed_;
    QTimer timer_;
};

// A box set by the program (not typed into) shows the start of its text; a read-only box gets
// the read-only look, and its own colour back when it becomes editable again.
class BoxLook : public QObject {
public:
    explicit BoxLook(QLineEdit *box) : QObject(box), box_(box)
    {
        // An edit signals textEdited just before textChanged.
        connect(box, &QLineEdit::textEdited, this, [this] { edited_ = true; });
        connect(box, &QLineEdit::textChanged, this, [this] {
            if (!edited_ && !box_->hasFocus()) box_->setCursorPosition(0);
            edited_ = false;
        });
        box->installEventFilter(this);
        box->setCursorPosition(0);
        apply();
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ReadOnlyChange) apply();
        else if (e->type() == QEvent::FocusOut && box_->isReadOnly()) box_->setCursorPosition(0);
        return false;
    }

private:
    void apply()
    {
        QPalette p = box_->palette();
        if (box_->isReadOnly()) {
            if (p.color(QPalette::Base) == kReadOnlyBase) return;
            // A palette without own colours (resolve mask 0) hands the box back to its parent's.
            box_->setProperty(kOwnBase, QVariant::fromValue(box_->testAttribute(Qt::WA_SetPalette) ? p : QPalette()));
            p.setColor(QPalette::Base, kReadOnlyBase);
            box_->setPalette(p);
        } else if (p.color(QPalette::Base) == kReadOnlyBase && box_->property(kOwnBase).isValid()) {
            box_->setPalette(box_->property(kOwnBase).value<QPalette>());
        }
    }

    QLineEdit *box_;
    bool edited_ = false;
};

bool SameRow(const QRect &a, const QRect &b)
{
    return std::abs(a.center().y() - b.center().y()) <= std::min(a.height(), b.height()) / 2;
}

// Where a control belongs: its place before any gap was closed.
QRect Home(const QWidget *w)
{
    const QVariant home = w->property(kHome);
    return home.isValid() ? QRect(home.toPoint(), w->size()) : w->geometry();
}

} // namespace

void FitControls(QWidget *window)
{
    if (!window) return;
    for (QTreeView *list : window->findChildren<QTreeView *>())
        if (list->model() && list->model()->columnCount() > 1 && !list->isHeaderHidden()) new ColumnFitter(list);
    for (QLineEdit *box : window->findChildren<QLineEdit *>()) new BoxLook(box);
}

void CloseHiddenGaps(const QList<QWidget *> &units)
{
    QSet<QWidget *> parents;
    for (QWidget *u : units)
        if (u && u->parentWidget()) parents << u->parentWidget();
    for (QWidget *parent : std::as_const(parents)) {
        const QList<QWidget *> siblings = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QList<QWidget *> gone;
        for (QWidget *u : units)
            if (u && u->parentWidget() == parent && u->isHidden()) gone << u;
        // The caption right before a hidden box goes with it.
        QSet<QWidget *> captions;
        for (QWidget *box : std::as_const(gone)) {
            if (qobject_cast<QLabel *>(box)) continue;
            const QRect b = Home(box);
            for (QWidget *s : siblings) {
                const QRect r = Home(s);
                if (qobject_cast<QLabel *>(s) && !units.contains(s) && SameRow(r, b) && r.right() < b.left()
                    && r.right() >= b.left() - 12)
                    captions << s;
            }
        }
        for (QWidget *s : siblings) {
            if (captions.contains(s)) {
                if (!s->isHidden()) {
                    s->setProperty(kHiddenCaption, true);
                    s->hide();
                }
                gone << s;
            } else if (s->property(kHiddenCaption).toBool()) {
                s->setProperty(kHiddenCaption, QVariant());
                s->show();
            }
        }
        // Each hidden control takes its width and the space up to the next control on its row.
        for (QWidget *s : siblings) {
            if (gone.contains(s)) continue;
            const QRect r = Home(s);
            int shift = 0;
            for (QWidget *g : std::as_const(gone)) {
                const QRect h = Home(g);
                if (!SameRow(h, r) || h.right() >= r.left()) continue;
                int next = r.left();
                for (QWidget *t : siblings)
                    if (t != g && SameRow(Home(t), h) && Home(t).left() > h.right()) next = std::min(next, Home(t).left());
                shift += next - h.left();
            }
            if (shift > 0) {
                s->setProperty(kHome, r.topLeft());
                s->move(r.left() - shift, r.top());
            } else if (s->property(kHome).isValid()) {
                s->move(r.topLeft());
                s->setProperty(kHome, QVariant());
            }
        }
    }
}

} // namespace orv
