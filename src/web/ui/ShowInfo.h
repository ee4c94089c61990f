#pragma once
// The program's plain notice box.
#include <QString>

class QWidget;

namespace Web {

// Modal information box captioned "提示".
void ShowInfo(const QString &text, QWidget *parent = nullptr);

} // namespace Web
