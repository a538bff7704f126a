#pragma once
// The stock-in window: one numbered receiving slip (kind letter R) from entry to print,
// and the red reversal (冲红) of a processed slip.
#include "core/frame/ModuleWindow.h"
#include "movements/books/CalledUpSlip.h"
#include "movements/books/StockIn.h"

#include <QString>
#include <memory>
#include <optional>

namespace Ui {
class StockInWindow;
}

class QTreeWidgetItem;

namespace orv {

class UnitHooks;

class StockInWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit StockInWindow(QWidget *parent = nullptr);
    ~StockInWindow() override;

    // Window routines.
    void FillSourceTree(int modeIndex);
    void AddStockInLine();
    void UpdateStockInTotals();
    void FillStockInSlip();
    void ClearStockInForm();
    void LoadReversal();

    // Handlers.
    void ChooseMode(int index);       // 组合框1 choice confirmed
    void ChooseSource();              // 树 selection changed
    void LookUpItem();                // 编辑框2 lost the focus
    void PickItem();                  // 按钮1
    void DeleteLine();                // 按钮3
    void ProcessSlip();               // 按钮2
    void ShowLineDetail();            // 框 double-click

    // True while the form holds a slip called up for reversal.
    bool isReversal() const { return reversal_; }

protected:
    void gotFocus() override;

private:
    void ApplyStyle();
    void ShowItemFields();
    // A called-up slip is reversed whole or not at all: adding or deleting a line drops its
    // lines, and what follows is a new slip under the next number.
    void endReversal();
    // The slip as the form holds it.
    StockInSlip readSlip() const;
    QVector<StockInLine> readLines() const;

    std::unique_ptr<Ui::StockInWindow> ui_;
    bool reversal_ = false;
    CalledUpSlip calledUp_; // the slip a reversal reverses, as called up
    std::optional<QString> lookedUp_; // item number of the last look-up
    UnitHooks *hooks_ = nullptr; // child of the window
};

} // namespace orv
