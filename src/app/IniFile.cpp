/*
 * Reads, queries, edits and writes INI text while keeping each original line, so a save writes
 * back the raw text of every line that was not edited. load decodes the file's bytes and hands the
 * text to parse. parse splits the text into a preamble (the lines before the first header) and a
 * list of sections. Each line keeps its raw text, and key lines also get a trimmed key and an
 * unquoted value. Lookups go through findSection and findKey, which return the first
 * case-insensitive match, so later duplicates stay in the file but are never read or changed.
 * setValue rewrites or inserts Line records, and toText joins the raw texts with CRLF for save.
 */
#include "app/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace App {

namespace {

// Strips quotes only when both ends hold the same quote character: "abc" gives abc, 'x' gives x,
// but "x' and a lone " are returned as they are.
QString unquote(const QString &value)
{
    // Windows drops one pair of matching quotes around a value.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

IniFile::IniFile(const QString &path)
{
    load(path);
}

QString IniFile::decode(const QByteArray &bytes)
{
    // The BOM is removed before decoding so it never ends up inside the first key or header.
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    // A stateless decoder reports an error for any invalid UTF-8 sequence in the buffer, which is
    // what chooses the fallback. If no GB18030 decoder is available, Latin-1 is used, and it maps
    // every byte to a character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(b);
    if (!utf8.hasError())
        return text;
    // Files written by the Windows edition are in its ANSI code page.
    QStringDecoder gbk("GB18030");
    if (gbk.isValid())
        return gbk.decode(b);
    return QString::fromLatin1(b);
}

bool IniFile::load(const QString &path)
{
    // The path and contents are reset before opening, so a failed load leaves an empty INI that
    // still remembers the path for save().
    m_path = path;
    m_preamble.clear();
    m_sections.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    parse(decode(f.readAll()));
    return true;
}

void IniFile::parse(const QString &text)
{
    m_preamble.clear();
    m_sections.clear();
    // CRLF is replaced before lone CR, so "a\r\nb" gives two lines and not three.
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // A final newline would leave an empty last element. Dropping it stops toText from adding an
    // extra blank line on each round trip.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &raw : lines) {
        const QString s = raw.trimmed();
        // A line counts as a header only if it starts with '[' and contains a ']' somewhere.
        // "[abc" without ']' becomes an ordinary line. The name is the trimmed text up to the
        // first ']'.
        if (s.startsWith(QLatin1Char('[')) && s.contains(QLatin1Char(']'))) {
            Section sec;
            sec.name = s.mid(1, s.indexOf(QLatin1Char(']')) - 1).trimmed();
            sec.header = raw;
            m_sections << sec;
            continue;
        }
        Line line;
        line.raw = raw;
        const int eq = s.indexOf(QLatin1Char('='));
        // eq > 0 excludes lines such as "=x" with no name. Those, ';' comments and lines without
        // '=' keep an empty key, so findKey never matches them.
        if (!s.startsWith(QLatin1Char(';')) && eq > 0) {
            line.key = s.left(eq).trimmed();
            line.value = unquote(s.mid(eq + 1).trimmed());
        }
        if (m_sections.isEmpty())
            m_preamble << line;
        else
            m_sections.last().lines << line;
    }
}

QString IniFile::toText() const
{
    QString out;
    // Every line, the last included, is ended with CRLF, whatever the loaded file used.
    auto put = [&out](const Line &l) {
        out += l.raw;
        out += QLatin1String("\r\n");
    };
    for (const Line &l : m_preamble)
        put(l);
    for (const Section &s : m_sections) {
        out += s.header + QLatin1String("\r\n");
        for (const Line &l : s.lines)
            put(l);
    }
    return out;
}

bool IniFile::save(const QString &path) const
{
    if (path.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and only replaces the target in commit(). On any write
    // failure commit() returns false and the old file stays intact.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(toText().toUtf8());
    return f.commit();
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    // Returns the first case-insensitive match. The returned pointer points into m_sections and
    // becomes invalid when a section is appended.
    for (const Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    for (Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

int IniFile::findKey(const Section &s, const QString &key)
{
    // Keyless lines are skipped, so an empty key never matches and gives -1.
    for (int i = 0; i < s.lines.size(); ++i)
        if (!s.lines[i].key.isEmpty() && s.lines[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s && findKey(*s, key.trimmed()) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    // Sections repeated under any case are listed once, with the spelling of their first
    // occurrence.
    for (const Section &s : m_sections)
        if (!out.contains(s.name, Qt::CaseInsensitive))
            out << s.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty() && !out.contains(l.key, Qt::CaseInsensitive))
                out << l.key;
    return out;
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = findSection(section);
    if (!s)
        return def;
    const int i = findKey(*s, key.trimmed());
    return i < 0 ? def : s->lines[i].value;
}

int IniFile::intValue(const QString &section, const QString &key, int def) const
{
    const Section *s = findSection(section);
    // The presence check first makes a missing key return def instead of trying to parse an empty
    // string. Examples: "$1F" and "0X1f" both give 31, "42" gives 42, and "abc" or an empty value
    // gives def.
    if (!s || findKey(*s, key.trimmed()) < 0)
        return def;
    const QString v = value(section, key);
    bool ok = false;
    int n = 0;
    if (v.startsWith(QLatin1Char('$')))
        n = v.mid(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = v.mid(2).toInt(&ok, 16);
    else
        n = v.toInt(&ok, 10);
    return ok ? n : def;
}

bool IniFile::boolValue(const QString &section, const QString &key, bool def) const
{
    // def is passed as 1 or 0, so "2" reads true, "0" reads false, and "yes" gives def.
    return intValue(section, key, def ? 1 : 0) != 0;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString k = key.trimmed();
    Section *s = findSection(section);
    if (!s) {
        Section sec;
        sec.name = section.trimmed();
        // A new section is appended at the end of the file with a freshly built header line.
        sec.header = QLatin1Char('[') + sec.name + QLatin1Char(']');
        m_sections << sec;
        s = &m_sections.last();
    }
    Line line;
    line.key = k;
    line.value = value.trimmed();
    // The raw text is rebuilt from key and value, so any original quoting or spacing of a replaced
    // line is lost.
    line.raw = k + QLatin1Char('=') + line.value;
    const int i = findKey(*s, k);
    if (i >= 0) {
        line.key = s->lines[i].key;   // keep the file's spelling of the name
        line.raw = line.key + QLatin1Char('=') + line.value;
        s->lines[i] = line;
        return;
    }
    // After the section's last key, before trailing blank lines.
    int pos = s->lines.size();
    // Example: section lines "a=1", "", "" give pos 1, so the new key lands after a=1 and the
    // blank separator before the next header stays. A trailing comment line is not blank, so the
    // new key goes after it.
    while (pos > 0 && s->lines[pos - 1].raw.trimmed().isEmpty())
        --pos;
    s->lines.insert(pos, line);
}

void IniFile::setInt(const QString &section, const QString &key, int value)
{
    setValue(section, key, QString::number(value));
}

void IniFile::setBool(const QString &section, const QString &key, bool value)
{
    setValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    if (Section *s = findSection(section)) {
        const int i = findKey(*s, key.trimmed());
        // Only the first match is removed, so a later duplicate of the same key becomes the
        // visible one.
        if (i >= 0)
            s->lines.removeAt(i);
    }
}

} // namespace App
