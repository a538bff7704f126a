/*
 * Maps each record file's fields to 1-based column numbers. Each struct holds an unnamed enum
 * whose first value is 1 and that counts up in column order. ORV_COLUMNS then adds a names array
 * of the stored field names and a count of those names. Column N's stored name is names[N - 1], so
 * the enum and names must list the same fields in the same order. The last enum value must also
 * equal count. Callers pass these values as the column argument of DataSource::cell, as the tree
 * and print code do.
 */
#pragma once
// Column numbers (1-based) of every record file, one struct per file, named after its fields.
// `names` lists the fields as stored in the file, in column order (tested against the schema).
namespace orv {

// Expands inside the struct to a constexpr names array and count, the array length worked out from
// sizeof; e.g. three names give count 3.
#define ORV_COLUMNS(Struct, ...)                                                                   \
    static constexpr const char *names[] = {__VA_ARGS__};                                          \
    static constexpr int count = int(sizeof(names) / sizeof(names[0]));

// 供应商
struct PartnerCol {
    // phone1 is 6, so its stored name is names[5]; salesAmount is 26, which equals count.
    enum : int {
        shortName = 1, partnerType, partnerLevel, creditRating, fullName, phone1, phone2, mobile, contactPerson,
        manager, address, postalCode, email, website, bank1, account1, bank2, account2, receivable, payable,
        remark, trackingMemo, supplyCount, supplyAmount, salesCount, salesAmount
    };
    ORV_COLUMNS(PartnerCol, "shortName", "partnerType", "partnerLevel", "creditRating", "fullName", "phone1", "phone2",
                "mobile", "contactPerson", "manager", "address", "postalCode", "email", "website", "bank1", "account1",
                "bank2", "account2", "receivable", "payable", "remark", "trackingMemo", "supplyCount", "supplyAmount",
                "salesCount", "salesAmount")
};

// 库存库
struct StockCol {
    // Eighteen columns: itemNumber is 1 and lowerStockLimit is 18.
    enum : int {
        itemNumber = 1, category, quantity, itemName, unitPrice, density, defaultBatch, origin, packageSize,
        description, packageUnit, unitOfMeasure, series, confidentialInfo1, confidentialInfo2, latestPrice,
        upperStockLimit, lowerStockLimit
    };
    // Stored names mix Chinese and English: column 1 itemNumber is stored as 库存编号, while column 12
    // keeps the name unitOfMeasure.
    ORV_COLUMNS(StockCol, "库存编号", "库存分类", "数量", "名称", "单价", "比重", "默认批号", "产地", "规格重量", "说明",
                "包装单位", "unitOfMeasure", "系列名", "confidentialInfo1", "confidentialInfo2", "latestPrice",
                "upperStockLimit", "lowerStockLimit")
};

// 车间库
struct WorkshopCol {
    // A single-column file: AddWorkshopNodes reads only column 1 of each row as a node label.
    enum : int { workshopName = 1 };
    ORV_COLUMNS(WorkshopCol, "workshopName")
};

// 质检库
struct InspectionCol {
    // Six columns, from slipNumber 1 to remark 6.
    enum : int { slipNumber = 1, inspectionDate, itemNumber, batchNumber, quantity, remark };
    ORV_COLUMNS(InspectionCol, "slipNumber", "inspectionDate", "itemNumber", "batchNumber", "quantity", "remark")
};

// 出库记录: one line of a stock-out slip.
struct StockOutCol {
    // Ten columns: target is 2, itemNumber 5 and remark 10.
    enum : int { slipNumber = 1, target, date, mode, itemNumber, quantity, unitPrice, batchNumber, voucherNumber, remark };
    ORV_COLUMNS(StockOutCol, "流水号", "出库对象", "出库时间", "出库方式", "编号", "数量", "单价", "出库批号", "凭证单号", "备注")
};

// 入库记录: one line of a stock-in slip.
struct StockInCol {
    // Same layout as StockOutCol, with column 2 the source and column 4 the reason; the stored
    // names of columns 8 and 9 differ from the stock-out file's.
    enum : int { slipNumber = 1, source, date, mode, itemNumber, quantity, unitPrice, batchNumber, voucherNumber, remark };
    ORV_COLUMNS(StockInCol, "流水号", "入库来源", "入库时间", "入库原因", "编号", "数量", "单价", "入库批号", "凭证号", "备注")
};

// 盘点记录: one counted line.
struct StocktakeCol {
    // Six columns: countedQuantity is 4 and countDifference 5.
    enum : int { slipNumber = 1, countDate, countKey, countedQuantity, countDifference, remark };
    ORV_COLUMNS(StocktakeCol, "流水号", "盘点日期", "盘点编号", "盘点数量", "盘点差额", "备注")
};

// 用户库
struct UserCol {
    enum : int { userName = 1, remark };
    ORV_COLUMNS(UserCol, "userName", "remark")
};

// 分类
struct CategoryCol {
    enum : int { categoryName = 1 };
    ORV_COLUMNS(CategoryCol, "categoryName")
};

// 产地
struct OriginCol {
    enum : int { originName = 1 };
    ORV_COLUMNS(OriginCol, "originName")
};

// 结帐记录
struct SettlementCol {
    // Nine columns, with deliveryNoteNumber last at 9.
    enum : int {
        slipNumber = 1, warehouseSlipNumber, settlementDate, settlementType, partnerName, amount, reservedText, remark,
        deliveryNoteNumber
    };
    ORV_COLUMNS(SettlementCol, "流水号", "出入库单号", "结帐日期", "结帐方式", "往来单位", "金额", "预留", "备注", "送货单号")
};

// 设置文件, row 1 only.
struct SettingsCol {
    // reportUnit is column 2, read from row 1 by SetupPrinting; the counters are columns 4 to 8
    // and 11.
    enum : int {
        companyName = 1, reportUnit, networkPath, stockInCounter, stockOutCounter, stocktakeCounter, settlementCounter,
        inspectionCounter, companyAddress, companyPhone, orderCounter
    };
    ORV_COLUMNS(SettingsCol, "使用单位", "计量单位", "网络路径", "入库号", "出库号", "盘存号", "结帐号", "分检号", "单位地址",
                "单位电话", "订单号")
};

// 系列
struct SeriesCol {
    enum : int { categoryName = 1, seriesName };
    ORV_COLUMNS(SeriesCol, "categoryName", "seriesName")
};

// 用户权限: the name, the password hash and the fourteen rights.
struct RightsCol {
    // Sixteen columns: the fourteen rights run from settingsRight at 3 to orderRight at 16.
    enum : int {
        userName = 1, password, settingsRight, itemRight, settlementRight, stockInRight, stockOutRight,
        stocktakingRight, workshopRight, inspectionRight, queryRight, statisticsRight, confidentialRight,
        customerRight, priceRight, orderRight
    };
    ORV_COLUMNS(RightsCol, "用户名", "password", "settingsRight", "itemRight", "settlementRight", "stockInRight",
                "stockOutRight", "stocktakingRight", "workshopRight", "inspectionRight", "queryRight", "statisticsRight",
                "confidentialRight", "customerRight", "priceRight", "orderRight")
};

// 单位库
struct MeasureUnitCol {
    enum : int { unitName = 1 };
    ORV_COLUMNS(MeasureUnitCol, "unitName")
};

// 批号库
struct BatchCol {
    // Four columns: itemNumber, batchNumber, quantity and unitPrice, 1 to 4.
    enum : int { itemNumber = 1, batchNumber, quantity, unitPrice };
    ORV_COLUMNS(BatchCol, "itemNumber", "batchNumber", "quantity", "unitPrice")
};

// 领料申请, written by another program.
struct RequisitionCol {
    // Seven columns, from productionBatch 1 to applicationDate 7.
    enum : int {
        productionBatch = 1, materialItemNumber, requestedQuantity, productNumber, requisitionState, applicant,
        applicationDate
    };
    ORV_COLUMNS(RequisitionCol, "productionBatch", "materialItemNumber", "requestedQuantity", "productNumber",
                "requisitionState", "applicant", "applicationDate")
};

// 车间仓库
struct WorkshopStoreCol {
    // Three columns, with workshopName last at 3.
    enum : int { itemNumber = 1, quantity, workshopName };
    ORV_COLUMNS(WorkshopStoreCol, "itemNumber", "quantity", "workshopName")
};

// 车间损耗库
struct WorkshopLossCol {
    // Three columns: lossDate 1, itemNumber 2, lossQuantity 3.
    enum : int { lossDate = 1, itemNumber, lossQuantity };
    ORV_COLUMNS(WorkshopLossCol, "lossDate", "itemNumber", "lossQuantity")
};

// 订货记录: one order line, the order's header repeated on each.
struct OrderCol {
    // Columns 1 to 6 carry the order fields and 7 to 10 the line fields; referencePrice is 9.
    enum : int {
        orderNumber = 1, orderState, customerName, orderDate, deliveryDate, orderDescription, itemNumber, quantity,
        referencePrice, remark
    };
    ORV_COLUMNS(OrderCol, "orderNumber", "orderState", "customerName", "orderDate", "deliveryDate", "orderDescription",
                "itemNumber", "quantity", "referencePrice", "remark")
};

// 汇总表 and 临时库: the stock summary template and the scratch table built from it.
struct SummaryCol {
    // Fifteen columns; each movement has a quantity and amount pair: in at 8 and 9, out at 10 and
    // 11, count at 12 and 13.
    enum : int {
        category = 1, series, itemNumber, itemName, unitPrice, quantity, amount, inQuantity, inAmount, outQuantity,
        outAmount, countQuantity, countAmount, workshopQuantity, workshopLoss
    };
    ORV_COLUMNS(SummaryCol, "分类", "系列", "编号", "名称", "单价", "数量", "金额", "入库数量", "入库金额", "出库数量",
                "出库金额", "盘点数量", "盘点金额", "车间数量", "车间损耗")
};

// 客户汇总表
struct CustomerSummaryCol {
    // Ten columns: shortName 1, fullName 2, then the line's date through remark at 10.
    enum : int { shortName = 1, fullName, date, itemNumber, itemName, batchNumber, quantity, unitPrice, voucherNumber, remark };
    ORV_COLUMNS(CustomerSummaryCol, "简称", "全称", "日期", "编号", "名称", "批号", "数量", "单价", "凭证号", "备注")
};

// 生产批号汇总
struct BatchSummaryCol {
    // Six columns, starting with voucherNumber at 1 and ending with batchNumber at 6.
    enum : int { voucherNumber = 1, date, itemNumber, itemName, quantity, batchNumber };
    ORV_COLUMNS(BatchSummaryCol, "凭证号", "日期", "编号", "名称", "数量", "批号")
};

#undef ORV_COLUMNS

} // namespace orv
