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
// characters, holding a digit. They print whole on one line, however small that makes them.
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
    CellTextFit fit{cellFont, {}, false};
    const int cellPixels = cellFont.pixelSize() > 0 ? cellFont.pixelSize() : qRound(cellFont.pointSizeF() * 96.0 / 72.0);
    const qreal width = std::max<qreal>(1, rect.width());
    if (KeepsWhole(text)) {
        fit.lines = QStringList{text};
        for (int px = cellPixels; px >= 1; --px) {
            fit.font.setPixelSize(px);
            if (QFontMetricsF(fit.font).horizontalAdvance(text) <= width) break;
        }
        return fit;
    }
    const int minPixels = std::min(cellPixels, qRound(kMinPrintPointSize * 96.0 / 72.0));
    for (int px = cellPixels; px >= minPixels; --px) {
        fit.font.setPixelSize(px);
        fit.lines = WrappedLines(text, fit.font, width);
        if (LinesHeight(fit.font, fit.lines.size()) <= rect.height() + 0.5) return fit;
    }
    // Too long even in the smallest font: the lines that fit, the last one ending in an ellipsis.
    const QFontMetricsF metrics(fit.font);
    qsizetype room = 1;
    while (LinesHeight(fit.font, room + 1) <= rect.height() + 0.5) ++room;
    const QString rest = fit.lines.mid(room - 1).join(QString());
    fit.lines = fit.lines.mid(0, room - 1);
    fit.lines << metrics.elidedText(rest + QStringLiteral("…"), Qt::ElideRight, width);
    fit.cut = true;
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

// A row printed on a page: a row of the sheet, or a blank copy of its format (filling).
struct PrintedRow {
    int row;
    bool blank;
};

struct PagePlan {
    QVector<PrintedRow> rows;
    int firstCol = 1;
    int lastCol = 0;
};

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
        for (const PrintedRow &r : plan.rows) ys << ys.back() + fmt_.rowHeight(r.row);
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
                drawCell(p, area, textRow, textCol, pr.blank);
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

    void drawCell(QPainter &p, const QRectF &area, int row, int col, bool blank) const
    {
        const CellFormat f = fmt_.format(row, col);
        if (!blank && f.background.isValid()) p.fillRect(area, f.background);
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
        if (blank) return;
        const QString text = sheet_.cell(row, col);
        if (text.isEmpty()) return;
        QFont font = SheetCellFont(fmt_, f);
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * 96.0 / 72.0)));
        // A little air between the text and the cell borders.
        const QRectF inner = area.adjusted(4, 1, -4, -1);
        const CellTextFit fit = FitCellText(text, font, inner);
        p.setFont(fit.font);
        p.setPen(f.foreground.isValid() ? f.foreground : QColor(Qt::black));
        p.save();
        p.setClipRect(area);
        // Cut text is shown from its top; whole text keeps the cell's alignment.
        const int horizontal = int(f.alignment) & Qt::AlignHorizontal_Mask;
        const qreal height = LinesHeight(fit.font, fit.lines.size());
        qreal y = inner.top();
        if (!fit.cut && (f.alignment & Qt::AlignVCenter)) y += (inner.height() - height) / 2;
        else if (!fit.cut && (f.alignment & Qt::AlignBottom)) y = inner.bottom() - height;
        const qreal lineHeight = QFontMetricsF(fit.font).height();
        for (const QString &line : fit.lines) {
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
        QVector<QPair<int, int>> bands;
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
            bands << qMakePair(c, e - 1);
            c = e;
        }
        // Row pages that fit the paper height (and the rows-per-page limit).
        QVector<QVector<PrintedRow>> rowPages;
        double h = 0;
        QVector<PrintedRow> current;
        for (int r = first; r <= last; ++r) {
            const double rh = fmt_.rowHeight(r) * kMmPerSheetPixel * factor_;
            const bool full = !current.isEmpty()
                              && (h + rh > availH_ + 1e-6 || (s_.rowsPerPage > 0 && current.size() >= s_.rowsPerPage));
            if (full) {
                rowPages << current;
                current.clear();
                h = 0;
            }
            current << PrintedRow{r, false};
            h += rh;
        }
        if (!current.isEmpty()) {
            if (s_.fillLastPage) {
                const int model = current.back().row;
                const double rh = fmt_.rowHeight(model) * kMmPerSheetPixel * factor_;
                while (rh > 0 && h + rh <= availH_ + 1e-6 && (s_.rowsPerPage == 0 || current.size() < s_.rowsPerPage)) {
                    current << PrintedRow{model, true};
                    h += rh;
                }
            }
            rowPages << current;
        }
        for (const auto &band : bands)
            for (const auto &rows : rowPages) pages_ << PagePlan{rows, band.first, band.second};
    }

    const DataSource &sheet_;
    const SheetFormat &fmt_;
    PrintSettingsRecord s_;
    QSizeF pageMm_;
    double availW_ = 1, availH_ = 1, factor_ = 1;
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
