/*
 * Shows text in a modal information box over parent.
 */
#include "ShowInfo.h"

#include <QMessageBox>

namespace Web {

void ShowInfo(const QString &text, QWidget *parent)
{
    QMessageBox::information(parent, QStringLiteral("提示"), text);
}

} // namespace Web
