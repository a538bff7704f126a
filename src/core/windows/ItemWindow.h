#pragma once
// The stock item master (库存管理): categories and items, one item shown and edited at a time.
#include "core/frame/ItemForms.h"
#include "core/frame/ModuleWindow.h"

#include <memory>

namespace Ui { class ItemWindow; }

namespace orv {

class ItemWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit ItemWindow(QWidget *parent = nullptr);
    ~ItemWindow() override;

    void ShowStockItem();
    void BuildItemTree();
    void CreateStockItem();
    void SaveStockItem();
    // Sets every batch of the shown item to the price box (inside the caller's action).
    void RepriceAllBatches();
    void DeleteStockItem();
    void MaskSecretFields();

protected:
    void gotFocus() override;

private:
    // The category and series lists, read again (the settings window may have added some).
    void FillCategoryLists();
    bool AskReprice() const;
    void onTreeSelection();
    void onTreeActivated(class QTreeWidgetItem *node);
    void setQuantityEditable(bool editable);

    std::unique_ptr<Ui::ItemWindow> ui_;
    ItemBoxes boxes_;
    UnitHooks *hooks_;
};

} // namespace orv
