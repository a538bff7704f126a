#pragma once
// 数据备份: quick backup and restore through `backup`, dated history copies, disk statistics.
#include "core/frame/ModuleWindow.h"

#include <functional>
#include <memory>

namespace Ui { class BackupWindow; }

namespace orv {

class BackupWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit BackupWindow(QWidget *parent = nullptr);
    ~BackupWindow() override;

    // Ends the program after an accepted history restore (tests replace it).
    std::function<void()> endProgram;

    void ShowStatistics();
    void QuickBackup();
    void QuickRestore();
    void ProposeHistoryFolder();
    void SaveHistoryCopy();
    void RestoreHistoryCopy();

private:
    std::unique_ptr<Ui::BackupWindow> ui_;
};

} // namespace orv
