#pragma once
// qzConfig.ini: the dialogs' settings, one section per dialog subject. Every
// known key has its default here, so a missing file or key reads as that
// default. Booleans are stored as 0 and 1.
#include "app/IniFile.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace App {

struct ConfigKey {
    enum Kind { Int, Bool, Text };
    QString section;
    QString key;
    Kind kind;
    QVariant def;   // int, bool or QString
};

// Every section and key of qzConfig.ini with its kind and default.
const QList<ConfigKey> &configKeys();
// Default of a known key (case-insensitive); invalid QVariant for an unknown one.
QVariant configDefault(const QString &section, const QString &key);

class Config {
public:
    static QString fileName();            // qzConfig.ini in the program folder
    Config();                             // loads fileName(); missing/unreadable -> defaults
    explicit Config(const QString &path);

    // Reads with the tabled default (unknown keys: "", 0, false).
    QString text(const QString &section, const QString &key) const;
    int integer(const QString &section, const QString &key) const;
    bool flag(const QString &section, const QString &key) const;

    void setText(const QString &section, const QString &key, const QString &value);
    void setInteger(const QString &section, const QString &key, int value);
    void setFlag(const QString &section, const QString &key, bool value);

    bool save() const;    // writes the file (created when missing)

    // The database password of the Windows edition, kept as a setting
    // ([Database] Password, default empty). The SQLite file has no password.
    QString databasePassword() const;

    IniFile &ini() { return m_ini; }
    const IniFile &ini() const { return m_ini; }

private:
    IniFile m_ini;
};

} // namespace App
