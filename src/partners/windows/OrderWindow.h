#pragma once
// The order window: customers' orders under D numbers, listed by state, loaded, edited, saved,
// deleted for good, and printed as the order slip.
#include "core/frame/ModuleWindow.h"

#include <QString>
#include <memory>
#include <optional>

namespace Ui {
class OrderWindow;
}

namespace orv {

class UnitHooks;

class OrderWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit OrderWindow(QWidget *parent = nullptr);
    ~OrderWindow() override;

    void FillCustomerList();
    void ChooseView(int index);   // 组合框1 choice confirmed
    void ListOrdersByState(const QString &state);
    void LoadOrder();             // 树 selection
    void ShowCustomerList();      // 按钮5
    void PickCustomer();          // 客户列表 selection
    void LookUpItem();            // 编辑框2 lost the focus
    void PickItem();              // 按钮1
    void AddOrderLine();          // 按钮4
    void DeleteLine();            // 按钮3
    void ShowLineDetail();        // 框 double-click
    void UpdateOrderTotals();
    void ClearOrderForm();
    void SaveOrDeleteOrder();     // 按钮2
    void PrintOrderSlip();        // 按钮6
    void FillOrderSlip();

    // The number of the order loaded from the tree; empty while the form holds a new order.
    QString loadedNumber() const { return loadedNumber_; }

protected:
    void gotFocus() override;

private:
    void ShowItemFields();
    void ClearOrderEntry();

    std::unique_ptr<Ui::OrderWindow> ui;
    UnitHooks *hooks_ = nullptr;
    QString loadedNumber_;
    std::optional<QString> lookedUp_; // item number of the last look-up
};

} // namespace orv
