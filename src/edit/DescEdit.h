#pragma once
// The description operations of the batch description dialog, as pure
// functions of one description (and the row fields some of them use).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace Edit {

inline constexpr char16_t kPropertyStart[] = u"<DIV ALT=\"QORVEL_PROPERTY_START\"></DIV>";
inline constexpr char16_t kPropertyEnd[] = u"<DIV ALT=\"QORVEL_PROPERTY_END\"></DIV>";

// True when the link operations have anything to look at.
bool hasLinks(const QString &description);
// Link tags go, their content stays; then image maps.
QString removeLinks(const QString &description);
// Every link element goes with its content, one element at a time (the text
// between two links stays); then image maps and the pictures using them.
QString removeLinksWithContent(const QString &description);

// The property block built from `propertiesStr` ("name=value" entries split at
// ";" and blanks; a repeated name adds its value to the first). Empty when
// there is no usable entry.
QString propertyBlock(const QString &propertiesStr);
bool hasPropertyBlock(const QString &description);

QString hiddenTitle(const QString &title);

enum class InsertAt { BeforePicture = 0, AfterPicture = 1, Top = 2, Bottom = 3 };
struct InsertFields {
    QString itemUrl, itemId, title, seller;
};
// "{链接}", "{编号}", "{标题}" and "{旺旺}" filled in from the row.
QString fillCode(const QString &code, const InsertFields &fields);
// Unchanged when the description has fewer than `picture` pictures.
QString insertCode(const QString &description, const QString &code, InsertAt at, int picture);

enum class PictureAction { Delete, Keep };
enum class PictureEnd { Front, Back };
// Deletes the first/last `count` picture tags, or keeps only them.
QString editPictures(const QString &description, PictureAction action, PictureEnd end, int count);
// Only the self-closed picture tags, one a line; unchanged without any.
QString keepOnlyPictures(const QString &description);
QString removeTables(const QString &description);

enum class CutAt { Before, After };
QString cutAtCode(const QString &description, const QString &code, CutAt at, bool includeCode);

// Without line mode the whole left text becomes the whole right text; in line
// mode line i of the left becomes line i of the right (its last line when it
// has fewer, nothing when it is empty). Case is ignored; an empty search text
// or line changes nothing.
QString replaceCode(const QString &text, const QString &left, const QString &right, bool lineMode);
// The same replace and insert on a description as the file stores it (UTF-8),
// for batch runs inside SQLite: they give the very bytes that the QString
// functions above give, or Unknown where they cannot promise that (text that
// is not valid UTF-8, search texts with lone surrogates); the caller then
// takes the QString way.
enum class Utf8Edit { Unchanged, Changed, Unknown };

class Utf8Replace {
public:
    Utf8Replace(const QString &left, const QString &right, bool lineMode);
    ~Utf8Replace();
    bool usable() const { return m_usable; }
    // replaceCode() on `text`; the new text in `out` when Changed.
    Utf8Edit apply(QByteArrayView text, QByteArray *out) const;

    struct Pattern;

private:
    bool m_usable = true;
    QList<std::shared_ptr<const Pattern>> m_from;
    QList<QByteArray> m_to;
};

// insertCode() on the stored bytes of a description.
Utf8Edit insertCodeUtf8(QByteArrayView description, const QString &code, InsertAt at, int picture, QByteArray *out);

// The lines of a multi-line box, CR dropped, without the empty line after a
// final line break.
QStringList boxLines(const QString &box);

} // namespace Edit
