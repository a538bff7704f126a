/*
 * Builds a form for editing one print settings record and a printer choice, then reads the edited
 * values back. The constructor clamps each stored value into its widget's range and converts units
 * and codes: margins are stored in tenths of a millimetre and shown in millimetres, and scale
 * codes become a combo choice plus a percentage. settings() starts from a copy of the record
 * passed in, so any field without a widget passes through unchanged, and then overwrites every
 * edited field. printerName() returns the chosen printer, or an empty string for the default
 * entry.
 */
#include "core/PrintSetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>

namespace orv {

namespace {
// Sets the range before the value and clamps with qBound, so an out-of-range stored value lands on
// the nearest bound; for example, a stored copies of 0 shows as 1.
QSpinBox *Spin(int lo, int hi, int value, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setValue(qBound(lo, value, hi));
    return s;
}
} // namespace

PrintSetupDialog::PrintSetupDialog(const PrintSettingsRecord &s, const QString &printerName, QWidget *parent)
    : QDialog(parent), base_(s)
{
    setWindowTitle(QStringLiteral("打印设置"));
    auto *form = new QFormLayout;

    printer_ = new QComboBox(this);
    // The default entry carries empty data, which is what printerName() returns when it is
    // selected.
    printer_->addItem(QStringLiteral("默认打印机"), QString());
    for (const QString &name : QPrinterInfo::availablePrinterNames()) printer_->addItem(name, name);
    // findData gives -1 when the saved printer is not among the installed ones, and qMax then
    // falls back to the default entry.
    printer_->setCurrentIndex(qMax(0, printer_->findData(printerName)));
    form->addRow(QStringLiteral("打印机："), printer_);

    toFile_ = new QCheckBox(QStringLiteral("打印到文件"), this);
    toFile_->setChecked(s.printToFile);
    fileName_ = new QLineEdit(s.printFileName, this);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(toFile_);
    fileRow->addWidget(fileName_, 1);
    form->addRow(QStringLiteral("文件："), fileRow);

    paper_ = new QComboBox(this);
    paper_->addItems({QStringLiteral("打印机默认纸张"), "A3", "A4", "A5", "B4", "B5", QStringLiteral("四开"), "16K", "32K",
                      "Letter", "Legal", "Executive", "Statement", "Tabloid", "Note", "Ledger", "Folio"});
    // paperKind indexes this 17-entry list directly, with 0 meaning the printer's own paper;
    // values outside 0..16 clamp to the ends.
    paper_->setCurrentIndex(qBound(0, s.paperKind, 16));
    form->addRow(QStringLiteral("纸张："), paper_);

    orientation_ = new QComboBox(this);
    orientation_->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    // Any stored orientation other than 1 shows as portrait.
    orientation_->setCurrentIndex(s.orientation == 1 ? 1 : 0);
    form->addRow(QStringLiteral("方向："), orientation_);

    const int values[4] = {s.leftMargin, s.topMargin, s.rightMargin, s.bottomMargin};
    const QString labels[4] = {QStringLiteral("左边距(毫米)："), QStringLiteral("上边距(毫米)："),
                               QStringLiteral("右边距(毫米)："), QStringLiteral("下边距(毫米)：")};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = new QDoubleSpinBox(this);
        margins_[i]->setDecimals(1);
        margins_[i]->setRange(0, 200);
        // Tenths of a millimetre become millimetres, so 125 shows as 12.5; negative stored values
        // show as 0.
        margins_[i]->setValue(qMax(0, values[i]) / 10.0);
        form->addRow(labels[i], margins_[i]);
    }

    scaleKind_ = new QComboBox(this);
    scaleKind_->addItems({QStringLiteral("适应纸宽"), QStringLiteral("超宽时缩至纸宽"), QStringLiteral("按比例")});
    // Scale codes: -1 fits the paper width, -2 shrinks to the paper width only when the page is
    // too wide, and any other value is a percentage. Codes below -2 are read as -2.
    const int scale = s.scale < -2 ? -2 : s.scale;
    scaleKind_->setCurrentIndex(scale == -1 ? 0 : scale == -2 ? 1 : 2);
    // A scale of 0 shows 100 %, and 1..19 show 20 %. For the -1 and -2 codes the box also shows
    // 20, but it stays disabled.
    percent_ = Spin(20, 1000, scale == 0 ? 100 : scale < 20 ? 20 : scale, this);
    percent_->setSuffix(QStringLiteral(" %"));
    percent_->setEnabled(scaleKind_->currentIndex() == 2);
    // The percentage is editable only while the third choice (按比例) is selected.
    connect(scaleKind_, &QComboBox::currentIndexChanged, this, [this](int i) { percent_->setEnabled(i == 2); });
    auto *scaleRow = new QHBoxLayout;
    scaleRow->addWidget(scaleKind_);
    scaleRow->addWidget(percent_);
    form->addRow(QStringLiteral("缩放："), scaleRow);

    pageNumber_ = new QComboBox(this);
    pageNumber_->addItems({QStringLiteral("无"), QStringLiteral("左上"), QStringLiteral("中上"), QStringLiteral("右上"),
                           QStringLiteral("左下"), QStringLiteral("中下"), QStringLiteral("右下")});
    pageNumber_->setCurrentIndex(qBound(0, s.pageNumberPosition, 6));
    form->addRow(QStringLiteral("页码位置："), pageNumber_);
    firstPage_ = Spin(-99999, 99999, s.firstPageNumber, this);
    form->addRow(QStringLiteral("起始页码："), firstPage_);
    copies_ = Spin(1, 999, s.copies, this);
    form->addRow(QStringLiteral("份数："), copies_);

    oddEven_ = new QComboBox(this);
    oddEven_->addItems({QStringLiteral("全部页"), QStringLiteral("仅奇数页"), QStringLiteral("仅偶数页")});
    oddEven_->setCurrentIndex(qBound(0, s.oddEvenPages, 2));
    form->addRow(QStringLiteral("奇偶页："), oddEven_);

    range_ = new QComboBox(this);
    range_->addItems({QStringLiteral("全部"), QStringLiteral("页范围"), QStringLiteral("行范围")});
    range_->setCurrentIndex(qBound(0, s.rangeKind, 2));
    rangeStart_ = Spin(1, 999999, s.rangeStart, this);
    // 0 is allowed here and displays the special text 到最后 instead of a number.
    rangeEnd_ = Spin(0, 999999, s.rangeEnd, this);
    rangeEnd_->setSpecialValueText(QStringLiteral("到最后"));
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(range_);
    rangeRow->addWidget(rangeStart_);
    rangeRow->addWidget(rangeEnd_);
    form->addRow(QStringLiteral("打印范围："), rangeRow);

    // 0 displays as 自动 through the special value text.
    rowsPerPage_ = Spin(0, 9999, s.rowsPerPage, this);
    rowsPerPage_->setObjectName(QStringLiteral("rowsPerPage"));
    rowsPerPage_->setSpecialValueText(QStringLiteral("自动"));
    form->addRow(QStringLiteral("每页行数："), rowsPerPage_);

    fillLast_ = new QCheckBox(QStringLiteral("补满末页"), this);
    fillLast_->setChecked(s.fillLastPage);
    gridLines_ = new QCheckBox(QStringLiteral("自动加表格线"), this);
    gridLines_->setChecked(s.addGridLines);
    auto *flags = new QHBoxLayout;
    flags->addWidget(fillLast_);
    flags->addWidget(gridLines_);
    form->addRow(QString(), flags);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setLayout(form);
}

PrintSettingsRecord PrintSetupDialog::settings() const
{
    // Copying base_ keeps every record field this dialog does not edit.
    PrintSettingsRecord s = base_;
    s.printToFile = toFile_->isChecked();
    s.printFileName = fileName_->text();
    s.paperKind = paper_->currentIndex();
    s.orientation = orientation_->currentIndex() == 1 ? 1 : 0;
    int *m[4] = {&s.leftMargin, &s.topMargin, &s.rightMargin, &s.bottomMargin};
    // Converts back to tenths of a millimetre, so 12.5 becomes 125; qRound avoids truncating
    // values like 12.299999.
    for (int i = 0; i < 4; ++i) *m[i] = qRound(margins_[i]->value() * 10);
    // Inverts the constructor's mapping. A record that held 0 comes back as 100, and one below -2
    // comes back as -2.
    s.scale = scaleKind_->currentIndex() == 0 ? -1 : scaleKind_->currentIndex() == 1 ? -2 : percent_->value();
    s.pageNumberPosition = pageNumber_->currentIndex();
    s.firstPageNumber = firstPage_->value();
    s.copies = copies_->value();
    s.oddEvenPages = oddEven_->currentIndex();
    s.rangeKind = range_->currentIndex();
    s.rangeStart = rangeStart_->value();
    s.rangeEnd = rangeEnd_->value();
    s.rowsPerPage = rowsPerPage_->value();
    s.fillLastPage = fillLast_->isChecked();
    s.addGridLines = gridLines_->isChecked();
    return s;
}

// Returns an empty string when the default printer entry is selected.
QString PrintSetupDialog::printerName() const { return printer_->currentData().toString(); }

} // namespace orv
