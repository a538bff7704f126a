#pragma once
// The item picker (BatchItemWindow) and the item detail window (ItemDetailWindow).
#include "core/frame/ItemForms.h"
#include "core/frame/ModuleWindow.h"

#include <memory>

namespace Ui {
class BatchItemWindow;
class ItemDetailWindow;
} // namespace Ui

class QTreeWidgetItem;

namespace orv {

// Looks at items and hands the chosen one back in currentItem; nothing typed is stored.
class BatchItemWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit BatchItemWindow(QWidget *parent = nullptr);
    ~BatchItemWindow() override;

    void ShowPickerItem();
    void BuildPickerTree();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void onTreeSelection();
    void onTreeActivated(QTreeWidgetItem *node);
    void take();
    void deleteShownItem();

    std::unique_ptr<Ui::BatchItemWindow> ui_;
    ItemBoxes boxes_;
    UnitHooks *hooks_;
};

// A read-only page of detailItem with its batches.
class ItemDetailWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit ItemDetailWindow(QWidget *parent = nullptr);
    ~ItemDetailWindow() override;

    void ShowItemDetail();

private:
    std::unique_ptr<Ui::ItemDetailWindow> ui_;
};

// Installs the item picker and the item detail window behind OpenItemPicker and RunItemDetail.
void InstallItemPickers();

} // namespace orv
