#pragma once
// INI files as Windows reads and writes them: section and key names without
// regard to case, no escaping, values trimmed (one pair of surrounding quotes
// removed), the first of duplicate sections/keys wins, lines ";..." are comments.
// Writing keeps the order, comments and unknown lines of the file and appends
// new keys at the end of their section. Files are read as UTF-8 when the bytes
// are valid UTF-8, else as GBK (the Windows edition's code page); written UTF-8.
#include <QList>
#include <QString>
#include <QStringList>

namespace App {

class IniFile {
public:
    IniFile() = default;
    // Loads `path`; a missing or unreadable file gives an empty INI.
    explicit IniFile(const QString &path);

    bool load(const QString &path);   // false when the file could not be read (contents cleared)
    bool save(const QString &path) const;   // atomic replace; creates missing parent folders
    bool save() const { return save(m_path); }
    QString path() const { return m_path; }

    // Parses text (tests, in-memory use).
    void parse(const QString &text);
    QString toText() const;

    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;
    QStringList sections() const;                         // file order
    QStringList keys(const QString &section) const;       // file order

    QString value(const QString &section, const QString &key, const QString &def = QString()) const;
    // Windows/Delphi integer reading: decimal, "0x"/"$" hex; anything else -> def.
    int intValue(const QString &section, const QString &key, int def = 0) const;
    // ReadBool: an integer, nonzero -> true; not a number -> def.
    bool boolValue(const QString &section, const QString &key, bool def = false) const;

    void setValue(const QString &section, const QString &key, const QString &value);
    void setInt(const QString &section, const QString &key, int value);
    void setBool(const QString &section, const QString &key, bool value);   // "1"/"0"
    void removeKey(const QString &section, const QString &key);

    // Decodes bytes as the reader does (UTF-8 when valid, else GBK; BOM dropped).
    static QString decode(const QByteArray &bytes);

private:
    struct Line {
        QString key;      // empty for comments and other raw lines
        QString value;
        QString raw;
    };
    struct Section {
        QString name;
        QString header;   // raw header line
        QList<Line> lines;
    };
    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    static int findKey(const Section &s, const QString &key);

    QString m_path;
    QList<Line> m_preamble;   // lines before the first section
    QList<Section> m_sections;
};

} // namespace App
