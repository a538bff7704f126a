/*
 * Holds the field lists of every record file and creates the missing files from them. BuildShared
 * lists the twenty shared files in the order the rest of the program binds them, BuildLocal the
 * four local ones; each list is built on first call into a function-local static, so pointers from
 * FindSchema stay valid for the program's life. CreateRecordFiles skips files that already exist,
 * so it can fill gaps in an existing lib.
 */
#include "core/state/Schema.h"

#include <QDir>
#include <QFileInfo>

namespace orv {

namespace {
// Every field starts as Text; callers change kinds afterwards by index.
QVector<FieldDef> Texts(const QStringList &names)
{
    QVector<FieldDef> out;
    for (const QString &n : names) out.push_back({n, FieldKind::Text});
    return out;
}

QVector<RecordFileSchema> BuildShared()
{
    // The movement files are read at their first use; their key columns (a slip's number, a
    // stock-in line's item, a settlement's slip) are looked up in the file before that.
    QVector<RecordFileSchema> s;
    auto partner = Texts({"shortName", "partnerType", "partnerLevel", "creditRating", "fullName", "phone1", "phone2",
                          "mobile", "contactPerson", "manager", "address", "postalCode", "email", "website", "bank1",
                          "account1", "bank2", "account2", "receivable", "payable", "remark", "trackingMemo",
                          "supplyCount", "supplyAmount", "salesCount", "salesAmount"});
    // Index 21 (0-based) is trackingMemo; adding a name before it would make a different field the
    // memo.
    partner[21].kind = FieldKind::Memo;
    s.push_back({"供应商", partner});
    s.push_back({"库存库", Texts({"库存编号", "库存分类", "数量", "名称", "单价", "比重", "默认批号", "产地", "规格重量",
                                   "说明", "包装单位", "unitOfMeasure", "系列名", "confidentialInfo1",
                                   "confidentialInfo2", "latestPrice", "upperStockLimit", "lowerStockLimit"})});
    s.push_back({"车间库", Texts({"workshopName"})});
    s.push_back({"质检库", Texts({"slipNumber", "inspectionDate", "itemNumber", "batchNumber", "quantity", "remark"})});
    // Keys are 1-based columns: 1 is 流水号, the slip number, and 5 is 编号, the item.
    s.push_back({"出库记录", Texts({"流水号", "出库对象", "出库时间", "出库方式", "编号", "数量", "单价", "出库批号",
                                     "凭证单号", "备注"}), {1, 5}});
    s.push_back({"入库记录", Texts({"流水号", "入库来源", "入库时间", "入库原因", "编号", "数量", "单价", "入库批号",
                                     "凭证号", "备注"}), {1, 5}});
    // The query window shows the field names of the slip files as headings.
    s.push_back({"盘点记录", Texts({"流水号", "盘点日期", "盘点编号", "盘点数量", "盘点差额", "备注"}), {1}});
    s.push_back({"用户库", Texts({"userName", "remark"})});
    s.push_back({"分类", Texts({"categoryName"})});
    s.push_back({"产地", Texts({"originName"})});
    // Keys 1 and 2 are 流水号 and 出入库单号, the settled slip.
    s.push_back({"结帐记录", Texts({"流水号", "出入库单号", "结帐日期", "结帐方式", "往来单位", "金额", "预留", "备注",
                                     "送货单号"}), {1, 2}});
    s.push_back({"设置文件", Texts({"使用单位", "计量单位", "网络路径", "入库号", "出库号", "盘存号", "结帐号", "分检号",
                                     "单位地址", "单位电话", "订单号"})});
    s.push_back({"系列", Texts({"categoryName", "seriesName"})});
    // User name and password are columns 1 and 2, followed by the fourteen logical rights in this
    // order; LoadRecordText relies on the password sitting at column 2.
    QVector<FieldDef> rights = Texts({"用户名", "password"});
    for (const char *r : {"settingsRight", "itemRight", "settlementRight", "stockInRight", "stockOutRight",
                          "stocktakingRight", "workshopRight", "inspectionRight", "queryRight", "statisticsRight",
                          "confidentialRight", "customerRight", "priceRight", "orderRight"})
        rights.push_back({QString::fromLatin1(r), FieldKind::Logical});
    s.push_back({"用户权限", rights});
    s.push_back({"单位库", Texts({"unitName"})});
    s.push_back({"批号库", Texts({"itemNumber", "batchNumber", "quantity", "unitPrice"})});
    s.push_back({"领料申请", Texts({"productionBatch", "materialItemNumber", "requestedQuantity", "productNumber",
                                     "requisitionState", "applicant", "applicationDate"}), {1}});
    s.push_back({"车间仓库", Texts({"itemNumber", "quantity", "workshopName"}), {1}});
    s.push_back({"车间损耗库", Texts({"lossDate", "itemNumber", "lossQuantity"})});
    s.push_back({"订货记录", Texts({"orderNumber", "orderState", "customerName", "orderDate", "deliveryDate",
                                     "orderDescription", "itemNumber", "quantity", "referencePrice", "remark"}), {1}});
    return s;
}

QVector<RecordFileSchema> BuildLocal()
{
    QVector<RecordFileSchema> s;
    // 汇总表 and 临时库 share this list, so the scratch file always has the summary's columns.
    const QStringList summary = {"分类", "系列", "编号", "名称", "单价", "数量", "金额", "入库数量", "入库金额",
                                 "出库数量", "出库金额", "盘点数量", "盘点金额", "车间数量", "车间损耗"};
    s.push_back({"汇总表", Texts(summary)});
    s.push_back({"客户汇总表", Texts({"简称", "全称", "日期", "编号", "名称", "批号", "数量", "单价", "凭证号", "备注"})});
    s.push_back({"生产批号汇总", Texts({"凭证号", "日期", "编号", "名称", "数量", "批号"})});
    s.push_back({"临时库", Texts(summary)});
    return s;
}
} // namespace

const QVector<RecordFileSchema> &SharedFileSchemas()
{
    static const QVector<RecordFileSchema> s = BuildShared();
    return s;
}

const QVector<RecordFileSchema> &LocalFileSchemas()
{
    static const QVector<RecordFileSchema> s = BuildLocal();
    return s;
}

// Searches the shared list first, then the local one, and returns the first exact name match;
// nullptr when none matches.
const RecordFileSchema *FindSchema(const QString &name)
{
    for (const auto *list : {&SharedFileSchemas(), &LocalFileSchemas()})
        for (const auto &f : *list)
            if (f.name == name) return &f;
    return nullptr;
}

bool CreateRecordFiles(const QString &libFolder, bool withLocalFiles, QString *error)
{
    // mkpath also makes missing parents; on failure the folder path becomes the error.
    if (!QDir().mkpath(libFolder)) {
        if (error) *error = libFolder;
        return false;
    }
    auto make = [&](const RecordFileSchema &f) {
        const QString path = QDir(libFolder).filePath(f.name + ".edb");
        // An existing file is skipped and its data is never touched.
        if (QFileInfo::exists(path)) return true;
        return RecordStore::Create(path, f.fields, error, f.keys);
    };
    // The first failed Create stops the loop, leaving files made before it in place, with Create's
    // own error message.
    for (const auto &f : SharedFileSchemas())
        if (!make(f)) return false;
    if (withLocalFiles)
        for (const auto &f : LocalFileSchemas())
            if (!make(f)) return false;
    return true;
}

} // namespace orv
