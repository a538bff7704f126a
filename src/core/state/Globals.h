#pragma once
// Program-wide state: one block, created at start with every member empty.
#include "platform/print/PrintSettings.h"

#include <QString>
#include <QVector>
#include <array>

namespace orv {

class DataSource;
class SheetView;

struct UserRecord {
    QString userName;
    int settingsRight = 0;
    int statisticsRight = 0;
    int queryRight = 0;
    int inspectionRight = 0;
    int settlementRight = 0;
    int stocktakingRight = 0;
    int workshopRight = 0;
    int stockOutRight = 0;
    int stockInRight = 0;
    int itemRight = 0;
    int customerRight = 0;
    int confidentialRight = 0;
    int priceRight = 0;
    int orderRight = 0;
};

// Eighteen texts of one 库存库 row, in this member order (not the column order).
struct StockItemRecord {
    QString itemNumber;        // col 1
    QString category;          // col 2
    QString quantity;          // col 3
    QString itemName;          // col 4
    QString unitPrice;         // col 5
    QString packageUnit;       // col 11
    QString defaultBatch;      // col 7
    QString origin;            // col 8
    QString unitOfMeasure;     // col 12
    QString description;       // col 10
    QString packageSize;       // col 9
    QString density;           // col 6
    QString series;            // col 13
    QString confidentialInfo1; // col 14
    QString confidentialInfo2; // col 15
    QString latestPrice;       // col 16
    QString upperStockLimit;   // col 17
    QString lowerStockLimit;   // col 18
};

struct Globals {
    // Who is signed in and where the program's folders are (set at start-up and login).
    struct Session {
        UserRecord currentUser;
        QString dataFolder;
        QString workFolder;
        QString tempDbPath;
    } session;

    // Record-file paths and bound data-source handles, published when the files are bound.
    struct Data {
        // Record-file paths, in binding order.
        QString customerPath, stockPath, workshopPath, inspectionPath, stockOutPath, stockInPath, stocktakePath,
            userPath, categoryPath, originPath, settlementPath, settingsPath, seriesPath, rightsPath,
            measureUnitPath, batchPath, requisitionPath, workshopStorePath, workshopLossPath, orderRecordPath;

        DataSource *printSource = nullptr;
        SheetView *printGrid = nullptr;
        DataSource *customerSource = nullptr, *stockSource = nullptr, *workshopSource = nullptr,
                   *inspectionSource = nullptr, *stockOutSource = nullptr, *stockInSource = nullptr,
                   *stocktakeSource = nullptr, *userSource = nullptr, *categorySource = nullptr,
                   *originSource = nullptr, *settlementSource = nullptr, *settingsSource = nullptr,
                   *seriesSource = nullptr, *rightsSource = nullptr, *measureUnitSource = nullptr,
                   *batchSource = nullptr, *requisitionSource = nullptr, *workshopStoreSource = nullptr,
                   *workshopLossSource = nullptr, *orderRecordSource = nullptr;
    } data;

    // How sheets are printed and exported (print set-up, unit suffix, spreadsheet HTML pieces).
    struct Print {
        PrintSettingsRecord printSettings;
        QString reportUnitSuffix;                // set with the print settings
        std::array<QString, 6> htmlFragments;    // elements 1..5 used; set at start-up
    } print;

    // The item being edited or booked, and the one shown by the detail window.
    struct Items {
        StockItemRecord currentItem;
        StockItemRecord detailItem;
    } items;

    // List-view header sort states, element c + 1 for the 0-based column c (index 0 unused).
    struct SortStates {
        QVector<int> customerSortStates = QVector<int>(10, 0);
        QVector<int> querySortStates = QVector<int>(6, 0);
        QVector<int> workshopSortStates = QVector<int>(8, 0);
        QVector<int> stocktakingSortStates = QVector<int>(11, 0);
        QVector<int> stockInSortStates = QVector<int>(8, 0);
        QVector<int> inspectionSortStates = QVector<int>(8, 0);
        QVector<int> orderSortStates = QVector<int>(8, 0);
    } sort;

    // Values one window leaves for another (or for a later handler of itself).
    struct Handoff {
        QString pickedRequisition;  // written by PickerWindow; read by StockOutWindow
        QString requisitionMark;    // written by StockOutWindow's requisition call-up; read by its booking
        QString settlingSlipNumber; // written by SettlementWindow's look-up; read by its settlement list
    } handoff;

    // Report accumulators (filled by the accumulation pass of the summaries and statistics).
    struct Report {
        double stockQuantity = 0, stockValue = 0, inQuantity = 0, inAmount = 0, outQuantity = 0, outAmount = 0,
               countQuantity = 0, countAmount = 0, workshopQuantity = 0, workshopLossQuantity = 0,
               purchaseInQuantity = 0, purchaseInAmount = 0, productionReceiptQuantity = 0, returnInQuantity = 0,
               returnInAmount = 0, salesOutQuantity = 0, salesOutAmount = 0, productionIssueQuantity = 0,
               purchaseReturnOutQuantity = 0, purchaseReturnOutAmount = 0;
    } report;

    // Backup window's progress and the folder it started from.
    struct Backup {
        QString backupFileName;
        int backupFileCount = 0;
        qint64 backupByteTotal = 0;
        QString backupStartFolder;
    } backup;
};

// The one globals block.
Globals &G();
// Replaces the block with a fresh one (start-up; tests between cases).
void ResetGlobals();
// The twenty record-file path globals and handles in binding order (1..20 -> index 0..19).
QString *SharedPathGlobal(int n);
DataSource **SharedSourceGlobal(int n);

} // namespace orv
