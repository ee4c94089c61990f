/*
 * Writes two plain-text field lists into a folder. One pairs the package's English and Chinese
 * column names with a tab; the other lists the classic layout's Chinese names. Each has one entry
 * per line and is saved as UTF-8 through QSaveFile.
 */
#include "FieldLists.h"

#include "TaobaoPackage.h"

#include <QDir>
#include <QSaveFile>

namespace Export {

namespace {

// The array is sized by TaobaoPackage::ColumnCount, so a longer list fails to compile. "邮费模版ID"
// appears twice, once as the 30th name and once as the last.
const char *const kClassic[TaobaoPackage::ColumnCount] = {
    "宝贝名称", "宝贝类目", "店铺类目", "新旧程度", "省", "城市", "出售方式", "宝贝价格", "加价幅度", "宝贝数量", "有效期", "运费承担", "平邮", "EMS",
    "快递", "付款方式", "支付宝", "发票", "保修", "自动重发", "放入仓库", "橱窗推荐", "发布时间", "心情故事", "宝贝描述", "宝贝图片", "宝贝属性", "团购价",
    "最小团购件数", "邮费模版ID", "会员打折", "修改时间", "上传状态", "图片状态", "返点比例", "新图片", "销售属性组合", "用户输入ID串", "用户输入名-值对",
    "商家编码", "销售属性别名", "代充类型", "数字ID", "本地ID", "宝贝分类", "用户名称", "宝贝状态", "闪电发货", "新品", "食品专项", "尺码库", "库存类型",
    "库存计数", "物流体积", "物流重量", "退换货承诺", "定制工具", "无线详情", "商品条形码", "sku 条形码", "7天退货", "宝贝卖点", "邮费模版ID"};

QString lines(const QStringList &entries)
{
    // Each entry is followed by '\n', so the text ends with a newline; an empty list gives "".
    QString text;
    for (const QString &e : entries)
        text += e + u'\n';
    return text;
}

bool writeFile(const QString &path, const QString &text, QString *error)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was. error must not be null.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

} // namespace

QStringList classicColumns()
{
    QStringList out;
    for (const char *c : kClassic)
        out << QString::fromUtf8(c);
    return out;
}

QString packageFieldList()
{
    const QStringList english = TaobaoPackage::englishColumns();
    const QStringList chinese = TaobaoPackage::chineseColumns();
    QStringList entries;
    for (qsizetype i = 0; i < english.size(); ++i)
        entries << english[i] + u'\t' + chinese.value(i);
    return lines(entries);
}

QString classicFieldList()
{
    return lines(classicColumns());
}

bool writeFieldLists(const QString &dir, QString *error)
{
    if (!QDir().mkpath(dir)) {
        *error = dir + QStringLiteral(": cannot create the folder");
        return false;
    }
    // && stops after the first failure, so the classic list is not written then, and error holds
    // the first failure's path.
    return writeFile(QDir(dir).filePath(QString::fromLatin1(kPackageFieldFile)), packageFieldList(), error)
           && writeFile(QDir(dir).filePath(QString::fromLatin1(kClassicFieldFile)), classicFieldList(), error);
}

} // namespace Export
