#pragma once
// 基本设置: company data and slip counters, users and rights, categories and series,
// origins and workshops.
#include "core/frame/ModuleWindow.h"

#include <memory>

namespace Ui { class SettingsWindow; }
class QLineEdit;

namespace orv {

class DataSource;
class DataSourceModel;

class SettingsWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // Own data sources on 用户权限, 设置文件, 产地 and 车间库.
    DataSource *数据源1 = nullptr;
    DataSource *数据源4 = nullptr;
    DataSource *数据源5 = nullptr;
    DataSource *数据源7 = nullptr;

    void ShowSettingsPage(int treeItem);
    void FillCategoryList();
    void ShowCategorySeries();
    void AddCategory();
    void DeleteCategory();
    void RenameCategory();
    void AddSeries();
    void DeleteSeries();
    void RenameSeries();
    // Clears one counter (its entry box) and every row of its record file.
    void ClearSlipCounter(QLineEdit *counterBox, DataSource *records);
    void AddUser();
    void DeleteUser();
    void GuardFirstUserRow();
    void AddOrigin();
    void DeleteOrigin();
    void AddWorkshop();
    void DeleteWorkshop();

private:
    void FillSeriesList(const QString &category);
    std::unique_ptr<Ui::SettingsWindow> ui_;
    DataSourceModel *usersModel_ = nullptr;
};

// Deletes every 库存库 row whose column col equals value, each after the 批号库 rows of its item.
void DeleteStockItemsWhere(int col, const QString &value);

} // namespace orv
