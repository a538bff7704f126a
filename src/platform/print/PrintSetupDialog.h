#pragma once
// The print set-up of one preview: printer, file, paper, margins, scale, pages, copies.
#include "platform/print/PrintSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace orv {

class PrintSetupDialog : public QDialog {
    Q_OBJECT
public:
    PrintSetupDialog(const PrintSettingsRecord &settings, const QString &printerName, QWidget *parent = nullptr);
    PrintSettingsRecord settings() const;
    QString printerName() const; // "" for the default printer

private:
    PrintSettingsRecord base_;
    QComboBox *printer_, *paper_, *orientation_, *scaleKind_, *pageNumber_, *oddEven_, *range_;
    QCheckBox *toFile_, *fillLast_, *gridLines_;
    QLineEdit *fileName_;
    QDoubleSpinBox *margins_[4];
    QSpinBox *percent_, *firstPage_, *copies_, *rangeStart_, *rangeEnd_, *rowsPerPage_;
};

} // namespace orv
