/*
 * Builds the "复制其它" chooser as a column of push buttons inside a vertical-only scroll area, one
 * per ChooserButton in the order given. Both constructors go through build, the default one with
 * chooserButtons(). A click runs that button's open callback, and a true result sets m_stored.
 * runCustomDownload reads m_stored after exec returns, so it reports whether any site stored
 * something during the whole visit.
 */
#include "ChooserDialog.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Download {

TFmCustomDownload::TFmCustomDownload(QWidget *parent) : QDialog(parent)
{
    build(chooserButtons());
}

TFmCustomDownload::TFmCustomDownload(const QList<ChooserButton> &buttons, QWidget *parent) : QDialog(parent)
{
    build(buttons);
}

void TFmCustomDownload::build(const QList<ChooserButton> &buttons)
{
    setObjectName(QStringLiteral("FmCustomDownload"));
    setWindowTitle(QStringLiteral("下载其它---接受定做,请联系软件商"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbSites"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *bar = new QWidget(scroll);
    bar->setObjectName(QStringLiteral("tbSites"));
    auto *column = new QVBoxLayout(bar);
    column->setSpacing(2);
    for (const ChooserButton &b : buttons) {
        auto *button = new QPushButton(b.caption, bar);
        button->setObjectName(b.objectName);
        button->setMinimumHeight(30);
        column->addWidget(button);
        // The callback is captured by value because the default constructor passes a temporary
        // list that is gone once build returns. An empty callback does nothing, and a false result
        // never clears m_stored, so one storing site among several keeps it true.
        connect(button, &QPushButton::clicked, this, [this, open = b.open] {
            if (open && open(this))
                m_stored = true;
        });
    }
    // The stretch below the last button keeps the buttons packed at the top when they do not fill
    // the height.
    column->addStretch(1);
    scroll->setWidget(bar);
    l->addWidget(scroll);
    resize(300, 460);
}

bool runCustomDownload(QWidget *parent)
{
    TFmCustomDownload dlg(parent);
    dlg.exec();
    return dlg.hasStored();
}

} // namespace Download
