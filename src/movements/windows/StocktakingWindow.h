#pragma once
// The stocktaking window (盘点管理): the stock listed by item number or by batch, counts entered
// line by line, processed under one P slip number and printed; and the direct modification.
#include "core/frame/ModuleWindow.h"

#include <QVector>
#include <memory>

namespace Ui {
class StocktakingWindow;
}

class QTreeWidgetItem;

namespace orv {

struct StocktakingLine;

class StocktakingWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit StocktakingWindow(QWidget *parent = nullptr);
    ~StocktakingWindow() override;

    // Window routines.
    // Rebuild the list; the lines are handed back for the totals.
    QVector<StocktakingLine> ListStockByItem();
    QVector<StocktakingLine> ListStockByBatch();
    void ConfirmCount();            // 按钮3
    void DirectlyUpdateQuantity();  // 按钮2
    void ProcessStocktaking();      // 按钮6
    void PrintList();               // 按钮4

    // Handlers.
    void ChooseCategory();          // 组合框1 choice
    void ChooseMode();              // 组合框3 choice
    void ListStock();               // 按钮1: the list and its totals
    void ShowCurrentLine();         // 框 row selected
    void ShowLineDetail();          // 框 double-click

protected:
    void gotFocus() override;

private:
    bool byBatch() const;
    void ShowLines(const QVector<StocktakingLine> &lines);
    QVector<StocktakingLine> Lines() const;
    StocktakingLine LineOf(const QTreeWidgetItem *line) const;
    // Fills the sheet from the list: every line (the list printout) or the counted ones.
    void FillSheet(bool countedOnly, const QString &slipNumber);
    void setProgress(int percent);

    std::unique_ptr<Ui::StocktakingWindow> ui;
};

} // namespace orv
