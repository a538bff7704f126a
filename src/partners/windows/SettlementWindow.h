#pragma once
// The settlement window: a payment or receipt against a processed stock-in or stock-out slip,
// with what the slip is worth, what was settled on it and what is still due.
#include "core/frame/ModuleWindow.h"
#include "partners/books/Settlement.h"

#include <QString>
#include <QVector>
#include <memory>

namespace Ui {
class SettlementWindow;
}

namespace orv {

class UnitHooks;

class SettlementWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit SettlementWindow(QWidget *parent = nullptr);
    ~SettlementWindow() override;

    void ChooseType();            // 树 selection
    void LookUpSettlingSlip();    // 编辑框5 lost the focus
    void AskSlipNumber();         // 按钮3
    double ListSlipSettlements(); // the settled total of settlingSlipNumber
    void ConfirmSettlement();     // 按钮4
    void ResetSettlementForm();   // 按钮2

private:
    // Lists these settlements of settlingSlipNumber; their settled total.
    double showSettlements(const QVector<SlipSettlement> &settlements);
    std::unique_ptr<Ui::SettlementWindow> ui;
    UnitHooks *hooks_ = nullptr;
    QString lookedUp_; // slip number and type of the last look-up
};

} // namespace orv
