// Writes the Japanese decoding table "sjis.txt" of the program folder from the
// standard Shift_JIS mapping: one line per code, the code as upper-case hex
// (lead byte first; a half-width katakana alone), "=" and the character, UTF-8.
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextStream>
#include <cstdio>

namespace {

QString decoded(const QByteArray &bytes)
{
    QStringDecoder sjis("Shift_JIS", QStringDecoder::Flag::Stateless);
    const QString c = sjis.decode(bytes);
    if (sjis.hasError() || c.isEmpty() || c.contains(QChar(0xFFFD)) || c.size() > 2)
        return {};
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: karvelo-sjistable FILE\n");
        return 2;
    }
    if (!QStringDecoder("Shift_JIS").isValid()) {
        std::fprintf(stderr, "this Qt has no Shift_JIS decoder\n");
        return 1;
    }
    QString out;
    int codes = 0;
    auto line = [&](const QByteArray &bytes) {
        const QString c = decoded(bytes);
        if (c.isEmpty())
            return;
        out += QString::fromLatin1(bytes.toHex().toUpper()) + u'=' + c + u'\n';
        ++codes;
    };
    for (int k = 0xA1; k <= 0xDF; ++k)
        line(QByteArray(1, char(k)));
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F)
            {
                QByteArray pair;
                pair.append(char(lead)).append(char(trail));
                line(pair);
            }
    }
    QSaveFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::WriteOnly) || f.write(out.toUtf8()) < 0 || !f.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%d codes\n", codes);
    return 0;
}
