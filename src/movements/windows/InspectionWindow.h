#pragma once
// The inspection window (质检管理): lines that move a quantity of one batch into the same batch
// of another item (a mix) or into a new item (a renumbering), booked together.
#include "core/frame/ModuleWindow.h"

#include <memory>

namespace Ui {
class InspectionWindow;
}

namespace orv {

class UnitHooks;

class InspectionWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit InspectionWindow(QWidget *parent = nullptr);
    ~InspectionWindow() override;

    // Window routines.
    void AddInspectionLine();      // 按钮1
    void ProcessInspectionList();  // 按钮2

    // Handlers.
    void PickItem();               // 按钮11
    void LookUpItem();             // 编辑框2 lost the focus
    void ChooseBatch();            // 组合框2 choice
    void DeleteLine();             // 按钮3

protected:
    void gotFocus() override;

private:
    void FillCategories();
    void FillSourceBoxes();

    std::unique_ptr<Ui::InspectionWindow> ui;
    UnitHooks *hooks_ = nullptr; // child of the window
};

} // namespace orv
