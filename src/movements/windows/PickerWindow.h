#pragma once
// The requisition picker (领料单): one line per run of a production batch in 领料申请; the pick
// goes back through G().handoff.pickedRequisition. Opened modally by the stock-out window.
#include "core/frame/ModuleWindow.h"

#include <memory>

namespace Ui {
class PickerWindow;
}

namespace orv {

class PickerWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit PickerWindow(QWidget *parent = nullptr);
    ~PickerWindow() override;

    void ListRequisitions();
    void PickRequisition();
    // True once a line was picked (closing without one leaves pickedRequisition as it was).
    bool picked() const { return picked_; }

private:
    std::unique_ptr<Ui::PickerWindow> ui;
    bool picked_ = false;
};

} // namespace orv
