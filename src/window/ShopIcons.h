#pragma once
// The shop tree's image list, drawn rather than shipped: 0 Taobao and imported
// CSV, 1 Alibaba, 2 PaiPai, 3 the selected node, 4 JD.
#include <QIcon>
#include <QList>

namespace Window {

QList<QIcon> shopIcons();

} // namespace Window
