#pragma once
// The main window: shop tree on the left, the shown shop's items in the centre
// (their check marks are the selection of every batch command), batch buttons
// on the right, shop and package buttons at the bottom, download buttons on
// top. Every command reaches its feature; the hidden ones are the switch-file
// buttons and those of customer-specific features.
#include "app/Records.h"

#include <QMainWindow>
#include <QPoint>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QTreeView;
class QWidget;
class QAction;

namespace Download {
class Marketplace;
}

namespace App {
class ItemListModel;
class ShopTreeModel;
}

namespace Window {

using App::ItemListModel;
using App::ShopTreeModel;
using App::TItem;
using App::TShop;

class TFmMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmMain)

public:
    explicit TFmMain(QWidget *parent = nullptr);
    ~TFmMain() override;

    // Start-up before the first show, in order: service addresses, archive
    // check, titles, LoadLanguage, OpenDatabase, UpgradeSchema, caption,
    // LayoutDownloadButtons. Returns false when the window was asked to close
    // (the close is queued, as the remaining steps still run).
    bool FormCreate();
    void LoadLanguage();
    void LayoutDownloadButtons();
    QString databaseFileName() const { return m_databaseFileName; }

    // LoadData: clears the list, reloads the tree; CurShop becomes none.
    void LoadData();
    // Lists the selected shop's items when exactly one node is selected and it
    // is not the shown shop (or `force`).
    void ShowShop(bool force = false);
    // For the dialogs wired later: Reload after a dialog closed, and the
    // re-show after new properties were stored.
    void reloadAfterDialog() { LoadData(); }
    void reshowCurrentShop() { ShowShop(true); }

    const TShop *CurShop() const { return m_curShop ? &*m_curShop : nullptr; }
    const QList<TShop> &ShopList() const;
    ItemListModel *itemModel() const { return m_items; }
    ShopTreeModel *shopModel() const { return m_shops; }
    QTreeView *shopTree() const { return m_tvShop; }
    QTableView *itemList() const { return m_lvItem; }
    QPushButton *button(const QString &objectName) const;
    QAction *action(const QString &objectName) const;
    QString statusText() const;
    QString infoText() const;
    bool infoVisible() const;

    // The selection model of every batch command.
    QList<qint64> checkedItemIds() const;
    // Reads ItemID and the address from the rows; throws DbError.
    QList<TItem> checkedItems() const;
    // Guard G2: false (after telling the user) with an empty list or nothing checked.
    bool requireCheckedItems();
    // Guard G1: false (after telling the user) with an empty list.
    bool requireItems();
    // The first selected (highlighted) entry, -1 for none.
    int selectedItemRow() const;
    // The selected shop node, -1 for none.
    int selectedShopRow() const;

    // The window's size, place and splitter as the user left them, or a size
    // that fits the screen's available area (first start, another screen).
    void restoreWindowState();
    void saveWindowState() const;

    enum class TextExport { Links, Titles, Sellers };

public slots:
    void checkAll();
    void checkNone();
    void invertChecks();
    void checkSelected();
    void uncheckSelected();
    void deleteShop();
    void deleteCheckedItems();
    void renameShop();
    void openShop();
    void openItemPage();
    void copyItemUrl();
    void changePrice();
    void changeMerchantCode();
    // The batch edit dialogs on the checked items.
    void openTitleEditor();
    void openDescEditor(int descType);   // 0 descriptions, 1 selling points
    void openPriceEditor();
    void openQuantityEditor();
    void openBatchSettings();
    // "新上/下架检测" (behind the switch file) and "合并"/"合并店铺".
    void openItemCompare();
    void openShopMerger();
    // "裂变宝贝": the fission dialog over the list as it is now.
    void openFission();
    // "自动翻译": the translation dialog over the list as it is now.
    void openTranslate();
    // "查看详细内容": the single-item description editor for the selected entry.
    void openItemDescription();
    // "1.淘宝天猫": the download dialog; the lists reload when it downloaded.
    void openDownload(const Download::Marketplace &market);
    // "2、下载宝贝属性": the property dialog for the shown shop; re-shows it after a run.
    // "2、下载宝贝属性"; "下载阿里巴巴属性" opens the publish-page dialog first.
    void openPropertyDownload(bool publishPageFirst = false);
    void openPictureMoving();
    void openCategoryMatching();
    // "4、导出CSV数据包": the checked items of the shown shop as a package.
    void exportPackage();
    // The classic exporter on the list entries (csvType 0 classic Taobao, 2
    // Alibaba); asks for the file unless `fileName` is given.
    void exportClassic(int csvType, const QString &fileName = QString());
    // The text exports: "导出宝贝链接" (and "批量导出宝贝链接"), "导出宝贝标题",
    // "导出卖家名称" of the checked entries; "导ISBN" of every row of the shown shop.
    void exportTextOfEntries(TextExport what);
    void exportIsbnList();
    // "使用说明" and "关于我们": the page window on its address.
    void openHelp();
    void openAbout();
    // "软件升级": updates come as a new program package.
    void softwareUpdate();
    // The Taobao property dialog (1) or the dialog with the target-platform
    // choice (2), as the property message asks for them.
    void openPropertyDialog(int which);
    // The package type of the exports and the property download: 0 Taobao,
    // 1 PaiPai, 2 Alibaba. The export dialog's old-method link sets it.
    int packageType() const { return m_packageType; }
    void setPackageType(int type) { m_packageType = type; }
    // "导入CSV" and "从CSV文件导入": the notice, a file, the import.
    void importCsv();
    // The import of one package behind the progress window, then LoadData.
    void importPackage(const QString &fileName);

signals:
    // The first-run notice asks for the help window (wired with the page window).
    void helpRequested();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTopBar();
    void buildCentre();
    void buildRightPanel();
    void buildBottomPanel();
    void buildMenus();
    bool checkedForTextExport();
    bool saveTextExport(const QString &file, const QStringList &lines);
    // The publish-page dialog; with `ignoreToPropertySet` its "ignore" leads
    // on to the Taobao property dialog.
    void openPublishPageDialog(bool ignoreToPropertySet);
    QPushButton *addButton(QWidget *parent, const QString &name, const QString &caption, bool enabled);
    QAction *addAction(QMenu *menu, const QString &name, const QString &caption, bool enabled);
    void tmrRunTimer();
    void FormShow();
    void showInfo(const QString &text);
    void showShopStatus(const TShop &shop, int items);
    // After an edit dialog: the shown items as the database now holds them.
    void refreshShownItems();
    void setToolTips();
    void itemDoubleClicked();
    void requestClose();
    // Asks for a new value of one column of the selected entry's row, prefilled
    // with the stored text; a changed, trimmed answer goes to `apply`.
    void editSingleItem(const QString &column, const QString &title, const QString &label,
                        const std::function<void(int row, const QString &answer)> &apply);

    ShopTreeModel *m_shops = nullptr;
    ItemListModel *m_items = nullptr;
    std::optional<TShop> m_curShop;

    QWidget *m_pnlTop = nullptr;
    QList<QPushButton *> m_topButtons;
    QTreeView *m_tvShop = nullptr;
    QTableView *m_lvItem = nullptr;
    QWidget *m_pnlInfo = nullptr;
    QLabel *m_lblInfo = nullptr;
    QLabel *m_status = nullptr;
    QTimer *m_tmrRun = nullptr;
    QMenu *m_pmShop = nullptr;
    QMenu *m_pmItem = nullptr;
    QPoint m_mouse;   // last mouse-down over the list (mouseX, mouseY)
    QString m_databaseFileName;
    bool m_shown = false;
    bool m_closing = false;
    int m_packageType = 0;   // start-up asked to close: show nothing more
};

} // namespace Window
