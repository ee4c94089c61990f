#pragma once
// lang.ini: optional texts of forms and controls, one section per form named
// after the form's object name ("FmMain"), keys named after the controls.
// Never written by the program.
#include "app/IniFile.h"

#include <QString>

class QObject;

namespace App {

// The caption a form gets when lang.ini has no "Caption" for it (even with no
// lang.ini at all).
QString defaultFormCaption();   // "Velnor宝贝下载软件"

class Language {
public:
    static QString fileName();     // lang.ini in the program folder (any case)
    Language();                    // loads fileName(); missing -> no texts
    explicit Language(const QString &path);

    bool hasSection(const QString &form) const;
    // The text for form/key through FixCharSet, or `def` when missing.
    QString text(const QString &form, const QString &key, const QString &def) const;
    // "Caption" of the form, or defaultFormCaption().
    QString formCaption(const QString &form) const;

    // LoadLanguage: applies the section named form->objectName() to the form
    // and every descendant by object name, through Qt properties only:
    //  - the form: "Caption" -> windowTitle (default caption when missing);
    //  - key <name>: the object's "text" property when it has a writable one
    //    (labels, buttons, check boxes, edits, actions), else "title" (group
    //    boxes, menus), else "plainText" (memos), else "currentText" (combo
    //    boxes); tool buttons also get it as "toolTip";
    //  - radio group (object with dynamic property "radioGroup" = true, e.g. a
    //    group box of radio buttons): <name>_Caption -> its title and
    //    <name>_Item<n> -> the text of its n-th child that has a "checked" property;
    //  - an object with dynamic property "labelFor" = "<edit name>" takes the
    //    text of key <edit name> (the label of a labeled edit); the edit then
    //    keeps its own text.
    // Missing keys keep the design-time text. List view columns
    // (<name>_Column_<n>) are read by the window through text().
    void apply(QObject *form) const;

    const IniFile &ini() const { return m_ini; }

private:
    IniFile m_ini;
};

// LoadLanguage(form) with the program folder's lang.ini.
void LoadLanguage(QObject *form);

} // namespace App
