#pragma once
// The item picker (BatchItemWindow) and the item detail window (ItemDetailWindow).
#include "core/frame/ItemForms.h"

#include <QWidget>
#include <memory>

namespace Ui {
class BatchItemWindow;
class ItemDetailWindow;
} // namespace Ui

class QTreeWidgetItem;

namespace orv {

// Looks at items and hands the chosen one back in currentItem; nothing typed is stored.
class BatchItemWindow : public QWidget {
    Q_OBJECT
public:
    explicit BatchItemWindow(QWidget *parent = nullptr);
    ~BatchItemWindow() override;

    Ui::BatchItemWindow &ui() { return *ui_; }

    void ShowPickerItem();
    void BuildPickerTree();

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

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
class ItemDetailWindow : public QWidget {
    Q_OBJECT
public:
    explicit ItemDetailWindow(QWidget *parent = nullptr);
    ~ItemDetailWindow() override;

    Ui::ItemDetailWindow &ui() { return *ui_; }

    void ShowItemDetail();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    std::unique_ptr<Ui::ItemDetailWindow> ui_;
};

// Installs the item picker and the item detail window behind OpenItemPicker and RunItemDetail.
void InstallItemPickers();

} // namespace orv
