#include "platform/print/Printing.h"

#include "platform/print/Layout.h"
#include "platform/print/PrintSetupDialog.h"
#include "platform/print/SheetView.h"
#include "platform/store/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/store/Files.h"

#include <QAction>
#include <QPainter>
#include <QTextLayout>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

Q_DECLARE_METATYPE(orv::PrintSettingsRecord)

namespace orv {

namespace {

// Numbers, dates, slip and item numbers: one word of Latin letters, digits, signs and the date
// characters, holding a digit. They print whole on one line as long as that stays readable.
bool KeepsWhole(const QString &text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c.isSpace()) return false;
        if (c.isDigit()) digit = true;
        else if (c.unicode() >= 0x80 && c != QChar(0x5E74) && c != QChar(0x6708) && c != QChar(0x65E5)) return false; // 年 月 日
    }
    return digit;
}

// The text wrapped to a width: at word boundaries, a word too long for the width anywhere.
QStringList WrappedLines(const QString &text, const QFont &font, qreal width)
{
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        const qsizetype before = lines.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const QString part = paragraph.mid(line.textStart(), line.textLength());
            lines << (lines.size() == before ? part : part.trimmed());
        }
        layout.endLayout();
        if (lines.size() == before) lines << QString();
    }
    for (QString &line : lines)
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    return lines;
}

// Lines of a cell lie closer than the font's own line spacing (which leaves much air below
// Chinese characters): the height of a block of lines.
constexpr qreal kLinePitch = 1.1; // times the pixel size

qreal LinesHeight(const QFont &font, qsizetype lines)
{
    return lines <= 0 ? 0 : (lines - 1) * font.pixelSize() * kLinePitch + QFontMetricsF(font).height();
}

} // namespace

CellTextFit FitCellText(const QString &text, const QFont &cellFont, const QRectF &rect)
{
    CellTextFit fit{cellFont, {}, 0};
    const int cellPixels = cellFont.pixelSize() > 0 ? cellFont.pixelSize() : qRound(cellFont.pointSizeF() * 96.0 / 72.0);
    const qreal width = std::max<qreal>(1, rect.width());
    const int minPixels = std::min(cellPixels, qRound(kMinPrintPointSize * 96.0 / 72.0));
    if (KeepsWhole(text)) {
        fit.lines = QStringList{text};
        for (int px = cellPixels; px >= minPixels; --px) {
            fit.font.setPixelSize(px);
            fit.height = LinesHeight(fit.font, 1);
            if (QFontMetricsF(fit.font).horizontalAdvance(text) <= width) return fit;
        }
        // Too wide to be read on one line: it wraps like any text.
    }
    for (int px = cellPixels; px >= minPixels; --px) {
        fit.font.setPixelSize(px);
        fit.lines = WrappedLines(text, fit.font, width);
        fit.height = LinesHeight(fit.font, fit.lines.size());
        if (fit.height <= rect.height() + 0.5) break;
    }
    // Too long for the rectangle even at the smallest size: whole at that size, taller than it.
    return fit;
}

namespace {

const char *const kSettingsProperty = "orvPrintSettings";
constexpr double kMmPerSheetPixel = 25.4 / 96.0;

QString PageNumberText(int n) { return QString::asprintf("第 %d 页", n); }

// Chinese names for the preview's own tool buttons.
QString PreviewActionText(const QString &text)
{
    static const QHash<QString, QString> names = {
        {"Next page", "下一页"},          {"Previous page", "上一页"},     {"First page", "首页"},
        {"Last page", "末页"},            {"Fit width", "适合宽度"},       {"Fit page", "适合页面"},
        {"Zoom in", "放大"},              {"Zoom out", "缩小"},            {"Portrait", "纵向"},
        {"Landscape", "横向"},            {"Show single page", "单页显示"}, {"Show facing pages", "双页显示"},
        {"Show overview of all pages", "显示全部页面"}, {"Print", "打印"}};
    return names.value(text);
}

// The toolkit's own (untranslated) text of a preview action, whether or not its translations are loaded.
QString PreviewActionSource(const QString &shown)
{
    static const char *const sources[] = {"Next page", "Previous page", "First page", "Last page", "Fit width",
                                          "Fit page", "Zoom in", "Zoom out", "Portrait", "Landscape",
                                          "Show single page", "Show facing pages", "Show overview of all pages",
                                          "Print", "Page setup"};
    for (const char *source : sources)
        if (shown == QLatin1String(source) || shown == QPrintPreviewDialog::tr(source)) return QLatin1String(source);
    return QString();
}

QPageSize PaperOf(int kind)
{
    switch (kind) {
    case 1: return QPageSize(QPageSize::A3);
    case 2: return QPageSize(QPageSize::A4);
    case 3: return QPageSize(QPageSize::A5);
    case 4: return QPageSize(QPageSize::JisB4);
    case 5: return QPageSize(QPageSize::JisB5);
    case 6: return QPageSize(QPageSize::Quarto);
    case 7: return QPageSize(QSizeF(184, 260), QPageSize::Millimeter, QStringLiteral("16K"));
    case 8: return QPageSize(QSizeF(130, 184), QPageSize::Millimeter, QStringLiteral("32K"));
    case 9: return QPageSize(QPageSize::Letter);
    case 10: return QPageSize(QPageSize::Legal);
    case 11: return QPageSize(QPageSize::ExecutiveStandard);
    case 12: return QPageSize(QPageSize::Statement);
    case 13: return QPageSize(QPageSize::Tabloid);
    case 14: return QPageSize(QPageSize::Note);
    case 15: return QPageSize(QPageSize::Ledger);
    case 16: return QPageSize(QPageSize::Folio);
    default: return QPageSize();
    }
}

void ApplyPageLayout(QPagedPaintDevice &device, const PrintSettingsRecord &s)
{
    const QPageSize paper = PaperOf(s.paperKind);
    if (paper.isValid()) device.setPageSize(paper);
    device.setPageOrientation(s.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The pager draws the margins itself, so page numbers can sit in them.
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The print set-up with every member brought into its range.
PrintSettingsRecord Clamped(PrintSettingsRecord s)
{
    s.leftMargin = std::max(s.leftMargin, 0);
    s.topMargin = std::max(s.topMargin, 0);
    s.rightMargin = std::max(s.rightMargin, 0);
    s.bottomMargin = std::max(s.bottomMargin, 0);
    s.pageNumberPosition = std::clamp(s.pageNumberPosition, 0, 6);
    s.copies = std::max(s.copies, 1); // no copies would print nothing and still look done
    s.oddEvenPages = std::clamp(s.oddEvenPages, 0, 2);
    s.rangeKind = std::clamp(s.rangeKind, 0, 2);
    s.rangeStart = std::max(s.rangeStart, 1);
    s.rangeEnd = std::max(s.rangeEnd, 0);
    s.rowsPerPage = std::max(s.rowsPerPage, 0);
    s.scale = std::clamp(s.scale, -2, 1000);
    return s;
}

// A row printed on a page: a row of the sheet, a blank copy of its format (filling), or one
// slice of a row taller than a page.
struct PrintedRow {
    int row;
    bool blank = false;
    int slice = -1; // index into the row's slices; -1 the whole row
};

struct PagePlan {
    QVector<PrintedRow> rows;
    int firstCol = 1;
    int lastCol = 0;
};

// A row taller than a page is printed in slices, each on its own page: every cell of the row
// keeps the fit it has in the whole row, and a slice draws the next lines of each that fit.
struct RowSlice {
    double height = 0;            // sheet pixels
    QHash<int, QPair<int, int>> lines; // column -> first line, line count
};
struct SlicedRow {
    QHash<int, CellTextFit> fits; // column (the area's first) -> the cell's text in the whole row
    QVector<RowSlice> slices;
};

// Inner rectangle of a cell: a little air between the text and the cell borders.
constexpr double kPadX = 4, kPadY = 1;

class Pager {
public:
    Pager(const DataSource &sheet, const PrintSettingsRecord &settings, QSizeF pageMm)
        : sheet_(sheet), fmt_(sheet.sheet()), s_(Clamped(settings)), pageMm_(pageMm)
    {
        availW_ = std::max(1.0, pageMm.width() - (s_.leftMargin + s_.rightMargin) / 10.0);
        availH_ = std::max(1.0, pageMm.height() - (s_.topMargin + s_.bottomMargin) / 10.0);
        double widthMm = 0;
        for (int c = 1; c <= sheet.columnCount(); ++c) widthMm += fmt_.columnWidth(c) * kMmPerSheetPixel;
        if (s_.scale == -1) factor_ = widthMm > 0 ? availW_ / widthMm : 1;
        else if (s_.scale == -2) factor_ = widthMm > availW_ ? availW_ / widthMm : 1;
        else if (s_.scale == 0) factor_ = 1;
        else if (s_.scale < 20) factor_ = 0.2;
        else factor_ = s_.scale / 100.0;
        plan();
    }

    double factor() const { return factor_; }
    int pageCount() const { return int(pages_.size()); }

    // Logical page numbers (1-based) to print, copies included.
    QVector<int> selectedPages() const
    {
        QVector<int> one;
        const int n = pageCount();
        for (int p = 1; p <= n; ++p) {
            if (s_.rangeKind == 1 && (p < s_.rangeStart || (s_.rangeEnd > 0 && p > s_.rangeEnd))) continue;
            if (s_.oddEvenPages == 1 && p % 2 == 0) continue;
            if (s_.oddEvenPages == 2 && p % 2 == 1) continue;
            one << p;
        }
        QVector<int> all;
        for (int c = 0; c < s_.copies; ++c) all += one;
        return all;
    }

    void drawPage(QPainter &p, int page, double dotsPerMm) const
    {
        const PagePlan &plan = pages_[page - 1];
        p.save();
        p.translate(s_.leftMargin / 10.0 * dotsPerMm, s_.topMargin / 10.0 * dotsPerMm);
        const double k = factor_ * kMmPerSheetPixel * dotsPerMm; // sheet pixels to device dots
        p.scale(k, k);
        // Positions of the page's rows and columns in sheet pixels.
        QVector<double> ys{0}, xs{0};
        for (const PrintedRow &r : plan.rows) ys << ys.back() + printedHeight(r);
        for (int c = plan.firstCol; c <= plan.lastCol; ++c) xs << xs.back() + fmt_.columnWidth(c);
        QSet<int> mergesDone;
        for (int i = 0; i < plan.rows.size(); ++i) {
            const PrintedRow &pr = plan.rows[i];
            for (int c = plan.firstCol; c <= plan.lastCol; ++c) {
                const int ci = c - plan.firstCol;
                QRectF area(xs[ci], ys[i], xs[ci + 1] - xs[ci], ys[i + 1] - ys[i]);
                int textRow = pr.row, textCol = c;
                const int mi = pr.blank ? -1 : mergeIndex(pr.row, c);
                if (mi >= 0) {
                    if (mergesDone.contains(mi)) continue;
                    mergesDone.insert(mi);
                    const QRect m = fmt_.merges[mi];
                    textRow = m.top();
                    textCol = m.left();
                    // The part of the merged area that falls on this page.
                    int i2 = i;
                    while (i2 + 1 < plan.rows.size() && !plan.rows[i2 + 1].blank && plan.rows[i2 + 1].row <= m.bottom()) ++i2;
                    const int c2 = std::min(m.right(), plan.lastCol);
                    const int c1 = std::max(m.left(), plan.firstCol);
                    area = QRectF(xs[c1 - plan.firstCol], ys[i], xs[c2 - plan.firstCol + 1] - xs[c1 - plan.firstCol],
                                  ys[i2 + 1] - ys[i]);
                }
                drawCell(p, area, textRow, textCol, pr);
            }
        }
        p.restore();
    }

    void drawPageNumber(QPainter &p, int page, double dotsPerMm) const
    {
        if (s_.pageNumberPosition == 0) return;
        const int pos = s_.pageNumberPosition;
        QFont f = SheetCellFont(fmt_, CellFormat());
        f.setPointSizeF(9);
        f.setBold(false);
        p.save();
        p.setFont(f);
        p.setPen(Qt::black);
        const double left = s_.leftMargin / 10.0, right = pageMm_.width() - s_.rightMargin / 10.0;
        const double bandH = 8;
        double top;
        if (pos <= 3) top = std::max(0.0, (s_.topMargin / 10.0 - bandH) / 2);
        else top = pageMm_.height() - s_.bottomMargin / 10.0 + std::max(0.0, (s_.bottomMargin / 10.0 - bandH) / 2);
        top = std::min(top, pageMm_.height() - bandH);
        const QRectF band(left * dotsPerMm, top * dotsPerMm, (right - left) * dotsPerMm, bandH * dotsPerMm);
        const int h = (pos - 1) % 3;
        const Qt::Alignment a = (h == 0 ? Qt::AlignLeft : h == 1 ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter;
        p.drawText(band, a, PageNumberText(s_.firstPageNumber + page - 1));
        p.restore();
    }

private:
    int mergeIndex(int row, int col) const
    {
        for (int i = 0; i < fmt_.merges.size(); ++i)
            if (fmt_.merges[i].contains(col, row) && fmt_.merges[i].width() * fmt_.merges[i].height() > 1) return i;
        return -1;
    }

    // The cells whose text starts at (row, col): the cell itself, or the merge it is the first cell of.
    QRect textArea(int row, int col) const
    {
        const int mi = mergeIndex(row, col);
        const QRect area = mi >= 0 ? fmt_.merges[mi] : QRect(col, row, 1, 1);
        return area.topLeft() == QPoint(col, row) ? area : QRect();
    }

    // The inner widths an area's text is drawn in: one per band of columns it falls in.
    QVector<double> innerWidths(const QRect &area) const
    {
        QVector<double> out;
        for (const auto &band : bands_) {
            const int c1 = std::max(area.left(), band.first), c2 = std::min(area.right(), band.second);
            double w = 0;
            for (int c = c1; c <= c2; ++c) w += fmt_.columnWidth(c);
            if (c1 <= c2) out << w - 2 * kPadX;
        }
        return out;
    }

    QFont cellFont(int row, int col) const
    {
        QFont font = SheetCellFont(fmt_, fmt_.format(row, col));
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * 96.0 / 72.0)));
        return font;
    }

    // The height an area needs for its text, at least the given one.
    double neededHeight(const QRect &area, double height) const
    {
        const QString text = sheet_.cell(area.top(), area.left());
        const QFont font = cellFont(area.top(), area.left());
        double need = height;
        for (double w : innerWidths(area)) {
            const CellTextFit fit = FitCellText(text, font, QRectF(0, 0, w, height - 2 * kPadY));
            need = std::max(need, std::ceil(fit.height - 0.5) + 2 * kPadY);
        }
        return need;
    }

    // Rows grow to hold their text whole at the smallest readable size; the rows below move down.
    // A merge over several rows that needs more room grows its last row.
    void growRows(int first, int last)
    {
        heights_.resize(sheet_.rowCount() + 1);
        for (int r = 1; r <= sheet_.rowCount(); ++r) heights_[r] = fmt_.rowHeight(r);
        QVector<QRect> tall;
        for (int r = first; r <= last; ++r) {
            for (int c = 1, cols = sheet_.columnCount(); c <= cols; ++c) {
                if (sheet_.cell(r, c).isEmpty()) continue;
                const QRect area = textArea(r, c);
                if (area.isNull()) continue;
                if (area.height() > 1) tall << area;
                else heights_[r] = std::max(heights_[r], neededHeight(area, fmt_.rowHeight(r)));
            }
        }
        for (const QRect &m : tall) {
            const int top = std::max(m.top(), first), bottom = std::min(m.bottom(), last);
            if (top > bottom) continue;
            double have = 0;
            for (int r = top; r <= bottom; ++r) have += heights_[r];
            heights_[bottom] += neededHeight(m, have) - have;
        }
    }

    double printedHeight(const PrintedRow &r) const
    {
        if (r.blank) return fmt_.rowHeight(r.row);
        if (r.slice >= 0) return sliced_[r.row].slices[r.slice].height;
        return heights_[r.row];
    }

    // The fits of a row's cells in the whole row (areas of one row, in their first band).
    QHash<int, CellTextFit> rowFits(int row) const
    {
        QHash<int, CellTextFit> fits;
        for (int c = 1, cols = sheet_.columnCount(); c <= cols; ++c) {
            const QString text = sheet_.cell(row, c);
            const QRect area = text.isEmpty() ? QRect() : textArea(row, c);
            if (area.isNull() || area.height() > 1) continue;
            const QVector<double> widths = innerWidths(area);
            if (!widths.isEmpty())
                fits.insert(c, FitCellText(text, cellFont(row, c), QRectF(0, 0, widths.first(), heights_[row] - 2 * kPadY)));
        }
        return fits;
    }

    // The next lines of each cell that fit in room (sheet pixels), from next on; at least one
    // line of each when force is set.
    RowSlice takeLines(const SlicedRow &row, QHash<int, int> &next, double room, bool force) const
    {
        RowSlice slice;
        for (auto it = row.fits.cbegin(); it != row.fits.cend(); ++it) {
            const int from = next.value(it.key()), left = int(it->lines.size()) - from;
            int n = 0;
            while (n < left && LinesHeight(it->font, n + 1) + 2 * kPadY <= room + 0.5) ++n;
            if (n == 0 && force && left > 0) n = 1;
            if (n == 0) continue;
            slice.lines.insert(it.key(), {from, n});
            next[it.key()] = from + n;
            slice.height = std::max(slice.height, LinesHeight(it->font, n) + 2 * kPadY);
        }
        return slice;
    }

    void drawCell(QPainter &p, const QRectF &area, int row, int col, const PrintedRow &pr) const
    {
        const CellFormat f = fmt_.format(row, col);
        if (!pr.blank && f.background.isValid()) p.fillRect(area, f.background);
        if (s_.addGridLines) {
            p.setPen(QPen(QColor(0, 0, 0), 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(area);
        }
        if (f.borders) {
            p.setPen(QPen(Qt::black, 1.0));
            if (f.borders & BorderLeft) p.drawLine(area.topLeft(), area.bottomLeft());
            if (f.borders & BorderTop) p.drawLine(area.topLeft(), area.topRight());
            if (f.borders & BorderRight) p.drawLine(area.topRight(), area.bottomRight());
            if (f.borders & BorderBottom) p.drawLine(area.bottomLeft(), area.bottomRight());
        }
        if (pr.blank) return;
        const QString text = sheet_.cell(row, col);
        if (text.isEmpty()) return;
        const QRectF inner = area.adjusted(kPadX, kPadY, -kPadX, -kPadY);
        CellTextFit fit;
        bool fromTop = false;
        if (const auto sliced = pr.slice >= 0 && row == pr.row ? sliced_.constFind(row) : sliced_.cend();
            sliced != sliced_.cend() && sliced->fits.contains(col)) {
            // A slice of a row taller than a page: its share of the cell's lines, from the top.
            const auto part = sliced->slices[pr.slice].lines.value(col);
            if (part.second == 0) return;
            fit = sliced->fits[col];
            fit.lines = fit.lines.mid(part.first, part.second);
            fit.height = LinesHeight(fit.font, part.second);
            fromTop = true;
        } else {
            fit = FitCellText(text, cellFont(row, col), inner);
        }
        p.setFont(fit.font);
        p.setPen(f.foreground.isValid() ? f.foreground : QColor(Qt::black));
        p.save();
        p.setClipRect(area);
        // Text that fills its cell keeps the cell's alignment; a slice, or text in a part of a
        // merge that is too small for it, is drawn from the top.
        const int horizontal = int(f.alignment) & Qt::AlignHorizontal_Mask;
        if (fit.height > inner.height() + 0.5) fromTop = true;
        qreal y = inner.top();
        if (!fromTop && (f.alignment & Qt::AlignVCenter)) y += (inner.height() - fit.height) / 2;
        else if (!fromTop && (f.alignment & Qt::AlignBottom)) y = inner.bottom() - fit.height;
        const qreal lineHeight = QFontMetricsF(fit.font).height();
        for (const QString &line : fit.lines) {
            if (y >= area.bottom()) break; // clipped whole: not written at all
            p.drawText(QRectF(inner.left(), y, inner.width(), lineHeight), horizontal | Qt::AlignTop, line);
            y += fit.font.pixelSize() * kLinePitch;
        }
        p.restore();
    }

    void plan()
    {
        // Rows to print.
        int first = 1, last = sheet_.rowCount();
        if (s_.rangeKind == 2) {
            first = s_.rangeStart;
            if (s_.rangeEnd > 0) last = std::min(last, s_.rangeEnd);
        }
        // Column bands that fit the paper width.
        const int cols = sheet_.columnCount();
        for (int c = 1; c <= cols;) {
            double w = 0;
            int e = c;
            while (e <= cols) {
                const double cw = fmt_.columnWidth(e) * kMmPerSheetPixel * factor_;
                if (e > c && w + cw > availW_ + 1e-6) break;
                w += cw;
                ++e;
            }
            bands_ << qMakePair(c, e - 1);
            c = e;
        }
        growRows(first, last);
        // Row pages that fit the paper height (and the rows-per-page limit).
        const double mmPerPixel = kMmPerSheetPixel * factor_;
        QVector<QVector<PrintedRow>> rowPages;
        double h = 0;
        QVector<PrintedRow> current;
        auto flush = [&] {
            rowPages << current;
            current.clear();
            h = 0;
        };
        auto rowsFull = [&] { return s_.rowsPerPage > 0 && current.size() >= s_.rowsPerPage; };
        for (int r = first; r <= last; ++r) {
            const double rh = heights_[r] * mmPerPixel;
            SlicedRow sliced;
            if (rh > availH_ + 1e-6) {
                sliced.fits = rowFits(r);
                bool lines = false; // a row that can be broken between lines
                for (const CellTextFit &fit : std::as_const(sliced.fits)) lines = lines || fit.lines.size() > 1;
                if (!lines) sliced.fits.clear();
            }
            if (sliced.fits.isEmpty()) {
                if (!current.isEmpty() && (h + rh > availH_ + 1e-6 || rowsFull())) flush();
                current << PrintedRow{r};
                h += rh;
                continue;
            }
            // Taller than a page: it starts where the page has room and runs on over the pages
            // that follow, broken between lines; the rows after it follow its last slice.
            QHash<int, int> next;
            auto done = [&] {
                for (auto it = sliced.fits.cbegin(); it != sliced.fits.cend(); ++it)
                    if (next.value(it.key()) < it->lines.size()) return false;
                return true;
            };
            while (!done()) {
                // It starts on a page with room for at least its own layout height.
                if (rowsFull() || (next.isEmpty() && !current.isEmpty() && (availH_ - h) / mmPerPixel < fmt_.rowHeight(r)))
                    flush();
                QHash<int, int> taken = next;
                RowSlice slice = takeLines(sliced, taken, (availH_ - h) / mmPerPixel, current.isEmpty());
                if (slice.lines.isEmpty()) {
                    flush();
                    continue;
                }
                next = taken;
                if (done()) slice.height = std::max(slice.height, std::min<double>(fmt_.rowHeight(r), (availH_ - h) / mmPerPixel));
                sliced.slices << slice;
                current << PrintedRow{r, false, int(sliced.slices.size()) - 1};
                h += slice.height * mmPerPixel;
                if (!done()) flush();
            }
            sliced_.insert(r, sliced);
        }
        if (!current.isEmpty()) {
            if (s_.fillLastPage) {
                const int model = current.back().row;
                const double rh = fmt_.rowHeight(model) * mmPerPixel;
                while (rh > 0 && h + rh <= availH_ + 1e-6 && (s_.rowsPerPage == 0 || current.size() < s_.rowsPerPage)) {
                    current << PrintedRow{model, true};
                    h += rh;
                }
            }
            rowPages << current;
        }
        for (const auto &band : bands_)
            for (const auto &rows : rowPages) pages_ << PagePlan{rows, band.first, band.second};
    }

    const DataSource &sheet_;
    const SheetFormat &fmt_;
    PrintSettingsRecord s_;
    QSizeF pageMm_;
    double availW_ = 1, availH_ = 1, factor_ = 1;
    QVector<QPair<int, int>> bands_;
    QVector<double> heights_;          // the printed height of every row, index row (sheet pixels)
    QHash<int, SlicedRow> sliced_;     // rows taller than a page
    QVector<PagePlan> pages_;
};

} // namespace

PrintSettingsRecord SheetPrintSettings(const DataSource *sheet)
{
    if (!sheet) return {};
    const QVariant v = sheet->property(kSettingsProperty);
    return v.isValid() ? v.value<PrintSettingsRecord>() : PrintSettingsRecord();
}

void SetSheetPrintSettings(DataSource *sheet, const PrintSettingsRecord &settings)
{
    if (sheet) sheet->setProperty(kSettingsProperty, QVariant::fromValue(settings));
}

bool LoadLayout(DataSource *sheet, const QString &layoutPath)
{
    if (!sheet || sheet->isBound()) return false;
    Layout layout;
    const bool ok = ReadLayoutFile(NativePath(layoutPath), layout);
    PutLayout(layout, sheet); // an unreadable layout leaves an empty sheet
    SetSheetPrintSettings(sheet, layout.printSetup);
    return ok;
}

void ConfigurePrinter(QPrinter &printer, const PrintSettingsRecord &settings)
{
    printer.setFullPage(true);
    ApplyPageLayout(printer, settings);
    printer.setCopyCount(1); // the pager repeats the pages itself
}

int PrintSheet(const DataSource &sheet, const PrintSettingsRecord &settings, QPagedPaintDevice &device)
{
    const QSizeF pageMm = device.pageLayout().fullRect(QPageLayout::Millimeter).size();
    const Pager pager(sheet, settings, pageMm);
    QPainter p;
    if (!p.begin(&device)) return -1;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Painter origin is the page's top-left corner (no device margins); one mm in device dots:
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    QVector<int> pages = pager.selectedPages();
    // A page range chosen in the printer dialog counts the pages as the preview shows them.
    if (const auto *printer = dynamic_cast<const QPrinter *>(&device);
        printer && printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        const int from = printer->fromPage(), to = printer->toPage() > 0 ? printer->toPage() : int(pages.size());
        pages = pages.mid(from - 1, std::max(0, to - from + 1));
    }
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) device.newPage();
        pager.drawPage(p, pages[i], dotsPerMm);
        pager.drawPageNumber(p, pages[i], dotsPerMm);
    }
    return p.end() ? int(pages.size()) : -1;
}

bool PrintSheetToPdf(DataSource *sheet, const QString &pdfPath)
{
    if (!sheet) return false;
    const PrintSettingsRecord settings = SheetPrintSettings(sheet);
    QPdfWriter writer(NativePath(pdfPath));
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("Orvane"));
    ApplyPageLayout(writer, settings);
    return PrintSheet(*sheet, settings, writer) >= 0;
}

void ShowPrintPreview(SheetView *grid)
{
    if (!grid || !grid->source()) return;
    DataSource *sheet = grid->source();
    PrintSettingsRecord settings = SheetPrintSettings(sheet); // changes stay with this preview
    QPrinter printer(QPrinter::HighResolution);
    auto configure = [&] {
        ConfigurePrinter(printer, settings);
        if (settings.printToFile && !settings.printFileName.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(NativePath(settings.printFileName));
        } else {
            printer.setOutputFormat(QPrinter::NativeFormat);
        }
    };
    configure();
    QWidget *asking = AskingWindow();
    QPrintPreviewDialog dialog(&printer, asking ? asking : grid->window());
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    // Inside the screen with its frame, also on an 800 x 600 one.
    dialog.resize(std::min(900, ScreenHeight() * 4 / 3 - 40), std::min(680, ScreenHeight() - 60));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *pr) { PrintSheet(*sheet, settings, *pr); });
    auto *setup = new QAction(QStringLiteral("打印设置"), &dialog);
    setup->setObjectName(QStringLiteral("printSetupAction"));
    QObject::connect(setup, &QAction::triggered, &dialog, [&] {
        PrintSetupDialog d(settings, printer.printerName(), &dialog);
        if (ExecDialog(d) != QDialog::Accepted) return;
        settings = d.settings();
        if (!d.printerName().isEmpty()) printer.setPrinterName(d.printerName());
        configure();
        if (auto *w = dialog.findChild<QPrintPreviewWidget *>()) w->updatePreview();
    });
    auto *close = new QAction(QStringLiteral("关闭"), &dialog);
    close->setObjectName(QStringLiteral("closePreviewAction"));
    QObject::connect(close, &QAction::triggered, &dialog, &QDialog::reject);
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        // The toolkit's own page set-up would bypass these settings: ours takes its place.
        QAction *pageSetup = nullptr;
        QAction *print = nullptr;
        for (QAction *a : bar->actions()) {
            const QString source = PreviewActionSource(a->text());
            if (source == QLatin1String("Page setup")) pageSetup = a;
            else if (source == QLatin1String("Print")) print = a;
            else if (source == QLatin1String("Portrait") || source == QLatin1String("Landscape"))
                QObject::connect(a, &QAction::triggered, &dialog,
                                 [&settings, source] { settings.orientation = source == QLatin1String("Landscape") ? 1 : 0; });
            if (const QString zh = PreviewActionText(source); !zh.isEmpty()) {
                a->setText(zh);
                a->setToolTip(zh);
            }
        }
        if (pageSetup) {
            setup->setIcon(pageSetup->icon());
            pageSetup->setVisible(false);
        }
        // Closing, the set-up and printing come first on the bar, so that no overflow of a narrow
        // window hides them.
        QAction *first = bar->actions().value(0);
        bar->insertAction(first, close);
        bar->insertAction(first, setup);
        if (print) bar->insertAction(first, print);
        bar->insertSeparator(first);
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(setup)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        dialog.addAction(setup);
        dialog.addAction(close);
    }
    RunModal(&dialog);
}

} // namespace orv
