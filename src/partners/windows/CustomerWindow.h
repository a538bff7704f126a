#pragma once
// The customer window: partners of 供应商 listed by category or fuzzy word, one partner in the
// detail panel (saved, added, deleted), and the business memo's tools and text export.
#include "core/frame/ModuleWindow.h"

#include <QString>
#include <memory>

namespace Ui {
class CustomerWindow;
}

class QPlainTextEdit;

namespace orv {

class CustomerWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit CustomerWindow(QWidget *parent = nullptr);
    ~CustomerWindow() override;

    void FilterCustomerList();   // 树型框1 selection
    void FuzzySearchCustomers(); // 按钮1
    void ShowCustomerDetail();   // 框 double-click
    void ToggleListAndPanel();   // 按钮5
    void NewCustomer();          // 按钮3
    void SaveCustomer();         // 按钮6
    void DeleteCustomer();       // 按钮4
    void InsertMemoSeparator();  // 图形按钮4
    void InsertMemoDateEntry();  // 图形按钮3
    void SaveMemoToText();       // 图形按钮5

protected:
    void gotFocus() override;

private:
    void BuildTree();
    void ShowList(bool list);
    void AddListRow(int row, bool treeFormat);
    void ShowPartnerRow(int row);
    void ClearPanel();
    void InsertIntoMemoAtCaret(const QString &piece);

    std::unique_ptr<Ui::CustomerWindow> ui;
    // The partner the panel loaded and its memo then: the base of the memo merge at saving.
    QString loadedName_;
    QString loadedMemo_;
};

// The memo box keeps its text with CR LF line ends, as the record holds it.
QString MemoText(const QPlainTextEdit *box);
void SetMemoText(QPlainTextEdit *box, const QString &text);
// The caret (selection start) as a GBK byte offset into MemoText, and back.
int MemoCaretBytes(const QPlainTextEdit *box);
void SetMemoCaretBytes(QPlainTextEdit *box, int bytes);

} // namespace orv
