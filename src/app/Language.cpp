/*
 * Reads the optional texts of forms from lang.ini, passes each value through FixCharSet, and
 * writes them onto a live form tree through Qt properties. text() and formCaption() are lookups
 * with a fallback. apply() sets the window title first, then walks every descendant of the form
 * and sets the text of each object that has a matching key. It handles three cases in turn: labels
 * bound to an edit, radio groups with numbered items, and plain objects named after their key.
 */
#include "app/Language.h"

#include "app/AppPath.h"
#include "app/FixCharSet.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>

namespace App {

QString defaultFormCaption()
{
    return QStringLiteral("Velnor宝贝下载软件");
}

QString Language::fileName()
{
    return findAppFile(QStringLiteral("lang.ini"));
}

Language::Language()
    : Language(fileName())
{
}

Language::Language(const QString &path)
    : m_ini(path)
{
}

bool Language::hasSection(const QString &form) const
{
    return m_ini.hasSection(form);
}

QString Language::text(const QString &form, const QString &key, const QString &def) const
{
    return FixCharSet(m_ini.value(form, key, def));
}

QString Language::formCaption(const QString &form) const
{
    return text(form, QStringLiteral("Caption"), defaultFormCaption());
}

namespace {

bool hasWritable(const QObject *o, const char *name)
{
    const int i = o->metaObject()->indexOfProperty(name);
    return i >= 0 && o->metaObject()->property(i).isWritable();
}

// The property that carries an object's visible text.
const char *textProperty(const QObject *o)
{
    // The first writable property in this order wins. For example, an object with no writable
    // "text" but a writable "title" gets "title". An object with none of the four gets no text,
    // though a tool button still gets its tooltip.
    for (const char *p : {"text", "title", "plainText", "currentText"})
        if (hasWritable(o, p))
            return p;
    return nullptr;
}

void setText(QObject *o, const QString &value)
{
    if (const char *p = textProperty(o))
        o->setProperty(p, value);
    if (o->inherits("QToolButton"))
        o->setProperty("toolTip", value);
}

} // namespace

void Language::apply(QObject *form) const
{
    if (!form)
        return;
    const QString section = form->objectName();
    // This runs before the section check, so a form with no section, or no lang.ini at all, still
    // gets defaultFormCaption().
    form->setProperty("windowTitle", formCaption(section));
    if (!m_ini.hasSection(section))
        return;
    // Setting a text can create or delete an object's internal children (a
    // memo's document parts), so hold guarded pointers while walking the tree.
    QList<QPointer<QObject>> children;
    for (QObject *o : form->findChildren<QObject *>())
        children << o;
    // A labeled edit's key belongs to its label, not to the edit's own text.
    QStringList labelled;
    // All labelFor targets are gathered before any text is set, so an edit is skipped even when
    // its label comes after it in the child list.
    for (const QPointer<QObject> &o : std::as_const(children)) {
        const QString target = o ? o->property("labelFor").toString() : QString();
        if (!target.isEmpty())
            labelled << target;
    }
    for (const QPointer<QObject> &guard : std::as_const(children)) {
        QObject *o = guard.data();
        if (!o)
            continue;
        const QString name = o->objectName();
        const QString labelFor = o->property("labelFor").toString();
        if (!labelFor.isEmpty()) {
            if (m_ini.hasKey(section, labelFor))
                setText(o, text(section, labelFor, QString()));
            continue;
        }
        if (name.isEmpty() || labelled.contains(name))
            continue;
        if (o->property("radioGroup").toBool()) {
            const QString caption = name + QStringLiteral("_Caption");
            if (m_ini.hasKey(section, caption))
                setText(o, text(section, caption, QString()));
            // n counts only children that have a "checked" property. With children [layout, radio
            // A, radio B], A takes key <name>_Item0 and B takes <name>_Item1.
            int n = 0;
            const QList<QObject *> items = o->children();
            for (QObject *item : items) {
                if (item->metaObject()->indexOfProperty("checked") < 0)
                    continue;
                const QString key = name + QStringLiteral("_Item") + QString::number(n++);
                if (m_ini.hasKey(section, key))
                    setText(item, text(section, key, QString()));
            }
            continue;
        }
        if (m_ini.hasKey(section, name))
            setText(o, text(section, name, QString()));
    }
}

void LoadLanguage(QObject *form)
{
    // Each call builds a new Language, so lang.ini is read again every time.
    Language().apply(form);
}

} // namespace App
