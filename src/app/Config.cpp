/*
 * Lists every known qzConfig.ini key with its kind and default in one table built once, and looks
 * defaults up there by case-insensitive section and key. Config wraps an IniFile: each typed read
 * passes the tabled default to the file's own lookup, so a key missing from the file reads as that
 * default, and writes go straight to the IniFile until save writes it out.
 */
#include "app/Config.h"

#include "app/AppPath.h"

namespace App {

const QList<ConfigKey> &configKeys()
{
    using K = ConfigKey;
    // A function-local static is built on first call, once, and shared by every caller afterwards.
    // Each default's QVariant type follows its kind: int for Int, bool for Bool, QString for Text.
    static const QList<ConfigKey> keys = {
        {"download", "keywordtype", K::Int, 0},
        {"EditDesc", "edtCode", K::Text, QString()},
        {"EditDesc", "rgDesc", K::Int, 0},
        {"EditDesc", "ReplaceCode_Line", K::Bool, false},
        {"ExportCSV", "chkWapDesc", K::Bool, false},
        {"ExportCSV", "chkProperties", K::Bool, true},
        {"ExportCSV", "chkSellPro", K::Bool, true},
        {"ExportCSV", "chkAddDesc", K::Bool, true},
        {"ExportCSV", "chkFillPro", K::Bool, true},
        {"ExportCSV", "chkCustomSkuName", K::Bool, true},
        {"ExportCSV", "chkFoodProperties", K::Bool, true},
        {"BatchEdit", "chkOnlySetNull1", K::Bool, false},
        {"BatchEdit", "chkHuohaoItemID", K::Bool, false},
        {"BatchEdit", "chkCustomAndItemID", K::Bool, false},
        {"BatchEdit", "edtSJBM", K::Text, QString()},
        {"BatchEdit", "edtCategoryId", K::Text, QString()},
        {"BatchEdit", "edtImgPath", K::Text, QStringLiteral("d:\\xxx\\xxx.jpg")},
        {"BatchEdit", "edtImgPath2", K::Text, QString()},
        {"BatchEdit", "edtImgPath3", K::Text, QString()},
        {"BatchEdit", "edtImgPath4", K::Text, QString()},
        {"BatchEdit", "edtImgPath5", K::Text, QString()},
        {"Fission", "MaxCount", K::Int, 100},
        {"Fission", "EnableBlackList", K::Bool, false},
        {"Fission", "EnableWriteList", K::Bool, false},
        {"Fission", "rgBrand", K::Int, 0},
        {"Fission", "NewBrandName", K::Text, QString()},
        {"shuiyin", "FontColor", K::Int, 65535},
        {"shuiyin", "FontSize", K::Int, 20},
        {"shuiyin", "FontName", K::Text, QStringLiteral("Times New Roman")},
        {"shuiyin", "syPosition", K::Int, 188},
        {"shuiyin", "syYPosition", K::Int, 60},
        {"shuiyin", "syXPosition", K::Int, 60},
        {"shuiyin", "SYText", K::Text, QString()},
        {"shuiyin", "ItemTitle", K::Bool, false},
        // Save folders of picture moving outside the data folder, "|" between
        // them: the description preview shows local pictures from them.
        {"MovePic", "LocalFolders", K::Text, QString()},
        // Read time-out of the property downloads, in seconds.
        {"DownloadProp", "ReadTimeoutSec", K::Int, 60},
        // Not a dialog setting: the Windows edition's database password, kept
        // as a setting rather than in the code. SQLite does not use it.
        {"Database", "Password", K::Text, QString()},
        {"Database", "BusyTimeoutSec", K::Int, 30},
        // Cookies of the 1688 downloader's pages when the job has none of its
        // own; nothing is built in.
        {"DownItem", "ItemCookie", K::Text, QString()},
        {"DownItem", "ListCookie", K::Text, QString()},
        // Network routing for every HTTP client (read by the web layer).
        {"Net", "Proxy", K::Text, QString()},
        {"Net", "ConnectTo", K::Text, QString()},
        {"Net", "CAFile", K::Text, QString()},
    };
    return keys;
}

QVariant configDefault(const QString &section, const QString &key)
{
    // A plain linear scan: the table is short and the first case-insensitive match is taken, so
    // "EXPORTCSV"/"CHKWAPDESC" finds the same entry as the stored spelling.
    for (const ConfigKey &k : configKeys())
        if (k.section.compare(section, Qt::CaseInsensitive) == 0 && k.key.compare(key, Qt::CaseInsensitive) == 0)
            return k.def;
    // An unknown key gives an invalid QVariant, which converts to "", 0 or false in the typed
    // reads below.
    return {};
}

QString Config::fileName()
{
    // Resolved through appFile, so it follows any folder set by setAppPath at the time of the
    // call.
    return appFile(QStringLiteral("qzConfig.ini"));
}

Config::Config()
    : Config(fileName())
{
}

Config::Config(const QString &path)
    : m_ini(path)
{
}

QString Config::text(const QString &section, const QString &key) const
{
    // The default is looked up on every read, also when the file holds the key; only the file's
    // own lookup decides which value wins.
    return m_ini.value(section, key, configDefault(section, key).toString());
}

int Config::integer(const QString &section, const QString &key) const
{
    // An Int key reads its tabled number when missing, so an absent [Fission] MaxCount reads as
    // 100.
    return m_ini.intValue(section, key, configDefault(section, key).toInt());
}

bool Config::flag(const QString &section, const QString &key) const
{
    // Booleans go through the IniFile's own boolean reading; the default applies only when the key
    // is absent there.
    return m_ini.boolValue(section, key, configDefault(section, key).toBool());
}

void Config::setText(const QString &section, const QString &key, const QString &value)
{
    // Setters change the in-memory IniFile only; nothing reaches disk until save.
    m_ini.setValue(section, key, value);
}

void Config::setInteger(const QString &section, const QString &key, int value)
{
    m_ini.setInt(section, key, value);
}

void Config::setFlag(const QString &section, const QString &key, bool value)
{
    m_ini.setBool(section, key, value);
}

bool Config::save() const
{
    // Returns the IniFile's result, so a failed write shows up as false here.
    return m_ini.save();
}

QString Config::databasePassword() const
{
    // Reads like any other Text key, so a missing entry gives the tabled empty default.
    return text(QStringLiteral("Database"), QStringLiteral("Password"));
}

} // namespace App
