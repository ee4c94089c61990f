#include "export/PackageFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace Export {

QString passThroughEncoding(const QString &text, SaveEncoding encoding)
{
    if (encoding == SaveEncoding::Unicode)
        return text;
    const char *name = encoding == SaveEncoding::Big5 ? "Big5" : "GBK";
    QStringEncoder enc(name);
    QStringDecoder dec(name);
    if (!enc.isValid() || !dec.isValid())
        return text;
    const QByteArray bytes = enc.encode(text);
    return dec.decode(bytes);
}

QByteArray packageBytes(const QString &text, SaveEncoding encoding)
{
    const QString s = passThroughEncoding(text, encoding);
    QString out;
    out.reserve(s.size() + s.size() / 32 + 4);
    out += QChar(0xFEFF);
    // Every break (CR LF, lone CR, lone LF) becomes CR LF; a break at the very
    // end does not add an empty line.
    const qsizetype n = s.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c != u'\r' && c != u'\n')
            continue;
        out += QStringView(s).mid(start, i - start);
        out += QLatin1String("\r\n");
        if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n) {
        out += QStringView(s).mid(start);
        out += QLatin1String("\r\n");
    }
    QByteArray bytes(out.size() * 2, Qt::Uninitialized);
    char *p = bytes.data();
    for (const QChar c : out) {
        *p++ = char(c.unicode() & 0xff);
        *p++ = char(c.unicode() >> 8);
    }
    return bytes;
}

bool writePackageFile(const QString &path, const QString &text, SaveEncoding encoding, QString *error)
{
    const QByteArray bytes = packageBytes(text, encoding);
    QSaveFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly))
        why = file.errorString();
    else if (file.write(bytes) != bytes.size())
        why = file.errorString();
    else if (!file.commit())
        why = file.errorString();
    if (why.isEmpty())
        return true;
    file.cancelWriting();
    if (error)
        *error = QStringLiteral("写入数据包失败: ") + QFileInfo(path).absoluteFilePath() + QStringLiteral(" (")
                 + why + u')';
    return false;
}

} // namespace Export
