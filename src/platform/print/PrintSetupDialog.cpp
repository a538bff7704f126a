/*
 * Dialog that edits a PrintSettingsRecord and a printer choice. The constructor builds four groups
 * (printer and file, paper and margins, page layout, range and copies) from the given record,
 * clamping each stored value into its widget's range. It also connects signals that enable the
 * dependent fields. After the dialog closes, settings() reads the widgets back into a copy of the
 * record given at construction, and printerName() returns the chosen printer. Margins are stored
 * in tenths of a millimetre but shown in millimetres. The scale is stored as -1 (fit paper width),
 * -2 (shrink only when wider than the paper) or a positive percentage.
 */
#include "platform/print/PrintSetupDialog.h"

#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orv {

namespace {
// The starting value is clamped into the range, so a stored copies value of 0 shows as 1.
QSpinBox *Spin(int lo, int hi, int value, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setValue(qBound(lo, value, hi));
    return s;
}
} // namespace

// base_ keeps the incoming record, and settings() starts from it.
PrintSetupDialog::PrintSetupDialog(const PrintSettingsRecord &s, const QString &printerName, QWidget *parent)
    : QDialog(parent), base_(s)
{
    setWindowTitle(QStringLiteral("打印设置"));

    // Printer and file.
    auto *printerBox = new QGroupBox(QStringLiteral("打印机"), this);
    auto *printerForm = new QFormLayout(printerBox);
    printer_ = new QComboBox(printerBox);
    // The default-printer entry carries an empty string, so printerName() returns an empty string
    // when it is chosen.
    printer_->addItem(QStringLiteral("默认打印机"), QString());
    for (const QString &name : QPrinterInfo::availablePrinterNames()) printer_->addItem(name, name);
    // findData gives -1 for a printer name not in the list, and qMax turns that into the default
    // entry.
    printer_->setCurrentIndex(qMax(0, printer_->findData(printerName)));
    printerForm->addRow(QStringLiteral("打印机："), printer_);
    toFile_ = new QCheckBox(QStringLiteral("打印到文件"), printerBox);
    toFile_->setChecked(s.printToFile);
    fileName_ = new QLineEdit(s.printFileName, printerBox);
    fileName_->setPlaceholderText(QStringLiteral("文件名（PDF）"));
    auto *browse = new QPushButton(QStringLiteral("浏览..."), printerBox);
    browse->setObjectName(QStringLiteral("browseFile"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(toFile_);
    fileRow->addWidget(fileName_, 1);
    fileRow->addWidget(browse);
    printerForm->addRow(fileRow);
    // The file name field and the Browse button are usable only while "print to file" is checked.
    auto fileEnabled = [this, browse] {
        fileName_->setEnabled(toFile_->isChecked());
        browse->setEnabled(toFile_->isChecked());
    };
    // The checkbox was already checked before this connection, so the initial state must be set by
    // calling fileEnabled once below.
    connect(toFile_, &QCheckBox::toggled, this, fileEnabled);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString name = Ui().saveFileName(this, QStringLiteral("打印到文件"), fileName_->text(), QStringLiteral("PDF 文件 (*.pdf)"));
        // An empty result is treated as a cancelled dialog and leaves the current name unchanged.
        if (!name.isEmpty()) fileName_->setText(name);
    });
    fileEnabled();

    // Paper, orientation, margins.
    auto *paperBox = new QGroupBox(QStringLiteral("纸张与边距"), this);
    auto *paperGrid = new QGridLayout(paperBox);
    paper_ = new QComboBox(paperBox);
    // There are 17 entries, and the stored paperKind is the index. That is why the clamp below
    // stops at 16.
    paper_->addItems({QStringLiteral("打印机默认纸张"), "A3", "A4", "A5", "B4", "B5", QStringLiteral("四开"), "16K", "32K",
                      "Letter", "Legal", "Executive", "Statement", "Tabloid", "Note", "Ledger", "Folio"});
    paper_->setCurrentIndex(qBound(0, s.paperKind, 16));
    orientation_ = new QComboBox(paperBox);
    orientation_->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    // Any orientation other than 1 is shown as portrait.
    orientation_->setCurrentIndex(s.orientation == 1 ? 1 : 0);
    paperGrid->addWidget(new QLabel(QStringLiteral("纸张："), paperBox), 0, 0);
    paperGrid->addWidget(paper_, 0, 1);
    paperGrid->addWidget(new QLabel(QStringLiteral("方向："), paperBox), 0, 2);
    paperGrid->addWidget(orientation_, 0, 3);
    const int values[4] = {s.leftMargin, s.topMargin, s.rightMargin, s.bottomMargin};
    const QString labels[4] = {QStringLiteral("左边距："), QStringLiteral("上边距："), QStringLiteral("右边距："),
                               QStringLiteral("下边距：")};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = new QDoubleSpinBox(paperBox);
        margins_[i]->setDecimals(1);
        margins_[i]->setRange(0, 200);
        margins_[i]->setSuffix(QStringLiteral(" 毫米"));
        // Stored tenths of a millimetre are shown in millimetres: 230 becomes 23.0 mm. Negative
        // values show as 0.
        margins_[i]->setValue(qMax(0, values[i]) / 10.0);
        paperGrid->addWidget(new QLabel(labels[i], paperBox), 1 + i / 2, (i % 2) * 2);
        paperGrid->addWidget(margins_[i], 1 + i / 2, (i % 2) * 2 + 1);
    }
    paperGrid->setColumnStretch(1, 1);
    paperGrid->setColumnStretch(3, 1);

    // How the sheet goes on the pages.
    auto *pageBox = new QGroupBox(QStringLiteral("版面"), this);
    auto *pageForm = new QFormLayout(pageBox);
    scaleKind_ = new QComboBox(pageBox);
    scaleKind_->addItems({QStringLiteral("适应纸宽"), QStringLiteral("超宽时缩至纸宽"), QStringLiteral("按比例")});
    // Values below -2 are treated as -2. -1 selects "fit width", -2 selects "shrink when too
    // wide", and 0 or any positive value selects "proportional". The percent box shows 100 for
    // values of 0 or less, 20 for 1 to 19, and the value itself otherwise. For example, a stored 5
    // opens as proportional 20 %, and -7 opens as "shrink when too wide" with 100 %.
    const int scale = s.scale < -2 ? -2 : s.scale;
    scaleKind_->setCurrentIndex(scale == -1 ? 0 : scale == -2 ? 1 : 2);
    percent_ = Spin(20, 1000, scale <= 0 ? 100 : scale < 20 ? 20 : scale, pageBox);
    percent_->setSuffix(QStringLiteral(" %"));
    percent_->setEnabled(scaleKind_->currentIndex() == 2);
    // The percentage is editable only for the proportional choice (index 2).
    connect(scaleKind_, &QComboBox::currentIndexChanged, this, [this](int i) { percent_->setEnabled(i == 2); });
    auto *scaleRow = new QHBoxLayout;
    scaleRow->addWidget(scaleKind_, 1);
    scaleRow->addWidget(percent_);
    pageForm->addRow(QStringLiteral("缩放："), scaleRow);
    // Zero shows as the special "auto" text.
    rowsPerPage_ = Spin(0, 9999, s.rowsPerPage, pageBox);
    rowsPerPage_->setObjectName(QStringLiteral("rowsPerPage"));
    rowsPerPage_->setSpecialValueText(QStringLiteral("自动"));
    pageForm->addRow(QStringLiteral("每页行数："), rowsPerPage_);
    pageNumber_ = new QComboBox(pageBox);
    pageNumber_->addItems({QStringLiteral("不打印页码"), QStringLiteral("左上"), QStringLiteral("中上"), QStringLiteral("右上"),
                           QStringLiteral("左下"), QStringLiteral("中下"), QStringLiteral("右下")});
    pageNumber_->setCurrentIndex(qBound(0, s.pageNumberPosition, 6));
    firstPage_ = Spin(-99999, 99999, s.firstPageNumber, pageBox);
    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(pageNumber_, 1);
    numberRow->addWidget(new QLabel(QStringLiteral("起始页码："), pageBox));
    numberRow->addWidget(firstPage_);
    pageForm->addRow(QStringLiteral("页码位置："), numberRow);
    fillLast_ = new QCheckBox(QStringLiteral("补满末页"), pageBox);
    fillLast_->setChecked(s.fillLastPage);
    gridLines_ = new QCheckBox(QStringLiteral("自动加表格线"), pageBox);
    gridLines_->setChecked(s.addGridLines);
    auto *flags = new QHBoxLayout;
    flags->addWidget(fillLast_);
    flags->addWidget(gridLines_);
    flags->addStretch(1);
    pageForm->addRow(QString(), flags);

    // Which pages, how many times.
    auto *rangeBox = new QGroupBox(QStringLiteral("打印范围"), this);
    auto *rangeForm = new QFormLayout(rangeBox);
    range_ = new QComboBox(rangeBox);
    range_->addItems({QStringLiteral("全部"), QStringLiteral("页范围"), QStringLiteral("行范围")});
    range_->setCurrentIndex(qBound(0, s.rangeKind, 2));
    rangeStart_ = Spin(1, 999999, s.rangeStart, rangeBox);
    // Zero shows as "last" and means the range runs to the end.
    rangeEnd_ = Spin(0, 999999, s.rangeEnd, rangeBox);
    rangeEnd_->setSpecialValueText(QStringLiteral("最后"));
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(range_, 1);
    rangeRow->addWidget(new QLabel(QStringLiteral("从"), rangeBox));
    rangeRow->addWidget(rangeStart_);
    rangeRow->addWidget(new QLabel(QStringLiteral("到"), rangeBox));
    rangeRow->addWidget(rangeEnd_);
    rangeForm->addRow(QStringLiteral("范围："), rangeRow);
    // The start and end boxes are disabled when the range kind is 0 (everything).
    auto rangeEnabled = [this](int kind) {
        rangeStart_->setEnabled(kind != 0);
        rangeEnd_->setEnabled(kind != 0);
    };
    connect(range_, &QComboBox::currentIndexChanged, this, rangeEnabled);
    // No index change has been signalled yet at this point, so the initial enabled state is set by
    // hand.
    rangeEnabled(range_->currentIndex());
    oddEven_ = new QComboBox(rangeBox);
    oddEven_->addItems({QStringLiteral("全部页"), QStringLiteral("仅奇数页"), QStringLiteral("仅偶数页")});
    oddEven_->setCurrentIndex(qBound(0, s.oddEvenPages, 2));
    copies_ = Spin(1, 999, s.copies, rangeBox);
    auto *pagesRow = new QHBoxLayout;
    pagesRow->addWidget(oddEven_, 1);
    pagesRow->addWidget(new QLabel(QStringLiteral("份数："), rangeBox));
    pagesRow->addWidget(copies_);
    rangeForm->addRow(QStringLiteral("奇偶页："), pagesRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(printerBox);
    layout->addWidget(paperBox);
    layout->addWidget(pageBox);
    layout->addWidget(rangeBox);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

// Starts from the constructor's record and overwrites each field from the current widget state.
PrintSettingsRecord PrintSetupDialog::settings() const
{
    PrintSettingsRecord s = base_;
    s.printToFile = toFile_->isChecked();
    s.printFileName = fileName_->text();
    s.paperKind = paper_->currentIndex();
    s.orientation = orientation_->currentIndex() == 1 ? 1 : 0;
    int *m[4] = {&s.leftMargin, &s.topMargin, &s.rightMargin, &s.bottomMargin};
    // Millimetres go back to tenths with rounding, so 23.0 mm gives 230.
    for (int i = 0; i < 4; ++i) *m[i] = qRound(margins_[i]->value() * 10);
    // This reverses the constructor's mapping: index 0 gives -1, index 1 gives -2, and index 2
    // stores the percentage.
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

// Returns the item data, not the shown text, so the default entry gives an empty string.
QString PrintSetupDialog::printerName() const { return printer_->currentData().toString(); }

} // namespace orv
