#pragma once
// The Japanese table decoding of a page taken one character per byte: EUC-JP
// turned into Shift_JIS by the JIS X 0208 arithmetic, then each Shift_JIS code
// looked up in the table "sjis.txt" of the program folder (key "XXYY" or, for
// half-width katakana, "XX", "=" and the character).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace Custom {

// EUC-JP bytes as Shift_JIS bytes: ASCII as it is, 0x8E pairs as their
// second byte (half-width katakana), every other pair by the standard arithmetic.
QByteArray EucToSjis(const QByteArray &euc);

class SjisTable
{
public:
    // The table of the program folder; nullopt when the file is missing.
    static std::optional<SjisTable> load(const QString &path);
    // The table's file in the program folder.
    static QString programFile();
    // "找不着解码文件：" + path + " ,程序无法解码!"
    static QString missingMessage(const QString &path);

    void insert(const QString &key, const QString &character) { m_map.insert(key, character); }
    int size() const { return int(m_map.size()); }
    // Shift_JIS bytes as characters; a code the table lacks gives nothing.
    QString decode(const QByteArray &sjis) const;

private:
    QHash<QString, QString> m_map;
};

// A text read one character per byte, EUC-JP in its bytes, as characters by
// the table; with no table its single-byte characters alone.
QString TableDecode(const QString &bytesAsText, const SjisTable *table);

} // namespace Custom
