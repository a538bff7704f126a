#pragma once
// The stock-out window (出库管理): one numbered issuing slip (kind letter C) from entry to print,
// its requisition call-up, whole-package rounding and the red reversal (冲红) of a processed slip.
#include "core/frame/ModuleWindow.h"
#include "core/state/Globals.h"
#include "movements/books/CalledUpSlip.h"

#include <QString>
#include <QVector>
#include <memory>

namespace Ui {
class StockOutWindow;
}

class QTreeWidgetItem;

namespace orv {

class UnitHooks;
struct StockOutLine;

class StockOutWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit StockOutWindow(QWidget *parent = nullptr);
    ~StockOutWindow() override;

    // Window routines.
    void FillTargetTree(int modeIndex);
    void ShowStockOutItem();
    void ShowBatchChoice();
    QString WorkshopRemainder(const QString &workshop, const QString &itemNumber) const;
    double ListedQuantity(const QString &itemNumber, const QString &batch) const;
    bool AddStockOutLine();
    void FifoSplit(const QString &itemNumber, const QString &quantity, const QString &price);
    void UpdateStockOutTotals();
    void ProcessStockOut();
    void FillStockOutSlip();
    void ClearStockOutForm();
    void CallUpRequisition();
    void IssueLooseMaterial();
    void RoundToWholePackages();
    void LoadStockOutReversal();

    // Handlers.
    void ChooseMode(int index);   // 组合框3 choice confirmed
    void ChooseTarget();          // 树 selection changed
    void LookUpItem();            // 编辑框2 lost the focus
    void PickItem();              // 按钮11
    void DeleteLine();            // 按钮33
    void ShowLineDetail();        // 框 double-click

    // True while the form holds a processed slip called up for reversal.
    bool isReversal() const { return reversal_; }

protected:
    void gotFocus() override;

private:
    void ApplyStyle();
    void AppendLine(const StockOutLine &line);
    QVector<StockOutLine> Lines() const;
    void EmptyList();
    void EndReversal();
    // Lines from `from` on were listed from the called-up requisition.
    void MarkRequisitionLines(int from);
    bool ListsRequisitionLines() const;
    QString ModeText() const;

    std::unique_ptr<Ui::StockOutWindow> ui;
    StockItemRecord item_;   // the item of the last look-up, which the next line takes
    bool reversal_ = false;
    CalledUpSlip calledUp_;  // the slip a reversal reverses, as called up
    UnitHooks *hooks_ = nullptr; // child of the window
};

} // namespace orv
