#pragma once
// `TFmShopMerger` ("合并店铺"): the shops in a checkable list; the checked
// ones merge into the topmost or the bottom-most checked shop, or are deleted
// with their items.
#include "app/Records.h"

#include <QDialog>

class QCheckBox;
class QStatusBar;
class QTreeWidget;

namespace Edit {

class TFmShopMerger final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmShopMerger)

public:
    explicit TFmShopMerger(QWidget *parent = nullptr);
    // Something was merged or deleted: the main window reloads its lists.
    bool changedShops() const { return m_changed; }
    // The ShopIDs removed by this dialog (merged away or deleted).
    QStringList removedShops() const { return m_removed; }
    QString statusText() const;

private:
    void fill();
    QStringList checkedShops() const;
    void merge(bool downward);
    void deleteChecked();

    QList<App::TShop> m_shops;
    QTreeWidget *m_lv = nullptr;
    QCheckBox *m_chkCopyPic = nullptr;
    QStatusBar *m_status = nullptr;
    bool m_changed = false;
    QStringList m_removed;
};

} // namespace Edit
