#pragma once
// The workshop stock window (车间余料): one workshop's holdings counted line by line, then the
// count booked and printed on the workshop count sheet.
#include "core/frame/ModuleWindow.h"

#include <memory>

class QTreeWidgetItem;

namespace Ui {
class WorkshopWindow;
}

namespace orv {

class WorkshopWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit WorkshopWindow(QWidget *parent = nullptr);
    ~WorkshopWindow() override;

    // Handlers.
    void ChooseWorkshop();   // 树 selection changed
    void ShowCurrentLine();  // 框 current row changed
    void ProposeCount();     // 编辑框3 content changed
    void EnterCount();       // 按钮1
    void DeleteHolding();    // 按钮4
    void ProcessCount();     // 按钮3
    void ShowLineDetail();   // 框 double-click

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildTree();
    void ListWorkshop(const QString &workshop);
    void UpdateTotals();
    void FillCountSheet();
    void setProgress(int percent);

    std::unique_ptr<Ui::WorkshopWindow> ui;
    QTreeWidgetItem *pressedOnSelected_ = nullptr; // the selected workshop the mouse went down on
};

} // namespace orv
