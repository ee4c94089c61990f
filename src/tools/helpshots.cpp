// Build tool for the help page: pictures of the main window, one per step,
// the step's buttons framed in red. Runs on a throw-away program folder with
// a few sample shops, offscreen (scripts/help-shots.sh).
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/Prompt.h"
#include "app/Records.h"
#include "window/FmMain.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdio>

namespace {

// Appends one ShopInfo row and then one ItemInfo row per title. The fixed creation time gives
// every run the same data.
void addShop(const QString &id, const QString &name, int type, const QStringList &titles)
{
    App::appendRow(App::db(), QStringLiteral("ShopInfo"),
                   {{QStringLiteral("ShopID"), id},
                    {QStringLiteral("ShopName"), name},
                    {QStringLiteral("ShopType"), type},
                    {QStringLiteral("ShopClass"), 0},
                    {QStringLiteral("ItemCount"), titles.size()},
                    {QStringLiteral("CreateTime"), QDateTime(QDate(2024, 5, 6), QTime(9, 30))}});
    // n is raised inside the price expression, before the URL's 1000 + n is evaluated, because a
    // braced list is evaluated left to right. So the first title gets price 39.0 and id 1001, and
    // the second gets 49.0 and 1002.
    int n = 0;
    for (const QString &title : titles)
        App::appendRow(App::db(), QStringLiteral("ItemInfo"),
                       {{QStringLiteral("ShopID"), id},
                        {QStringLiteral("title"), title},
                        {QStringLiteral("price"), 39.0 + 10 * n++},
                        {QStringLiteral("quantity"), 100},
                        {QStringLiteral("ItemURL"), QStringLiteral("https://item.example.com/item.htm?id=%1").arg(1000 + n)}});
}

// The window with the buttons of one step framed.
QImage shot(Window::TFmMain &w, const QStringList &buttons)
{
    QImage image = w.grab().toImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 20, 20), 3));
    // One frame around the step's buttons (they stand side by side).
    QRect frame;
    for (const QString &name : buttons) {
        const QPushButton *b = w.button(name);
        if (b && !b->isHidden())
            frame |= QRect(b->mapTo(&w, QPoint(0, 0)), b->size());
    }
    // With no button found, the picture is saved unframed; otherwise the frame sits 3 px outside
    // the buttons.
    if (!frame.isNull())
        p.drawRoundedRect(frame.adjusted(-3, -3, 3, 3), 4, 4);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform but keeps a platform set by the caller.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: karvelo-helpshots FRESH_DB OUTDIR\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    // The temporary folder becomes the program folder and is removed when main returns.
    QTemporaryDir folder;
    App::setAppPath(folder.path());
    const QString dbFile = QDir(folder.path()).filePath(QStringLiteral("qzData.dat"));
    // Works on a copy, so the FRESH_DB file itself is left unchanged.
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), dbFile)) {
        std::fprintf(stderr, "karvelo-helpshots: cannot copy %s\n", argv[1]);
        return 1;
    }
    App::Database::setProgramFile(dbFile);
    // Messages of the sample window go nowhere.
    App::ScriptedPrompt quiet;
    App::PromptGuard guard(&quiet);

    Window::TFmMain w;
    if (!w.FormCreate())
        return 1;
    addShop(QStringLiteral("20240506093000001"), QStringLiteral("示例女装旗舰店"), 0,
            {QStringLiteral("2024夏季新款碎花连衣裙 收腰显瘦中长款"), QStringLiteral("纯棉短袖T恤女 宽松百搭上衣"),
             QStringLiteral("高腰阔腿牛仔裤 垂感直筒裤"), QStringLiteral("法式复古衬衫 泡泡袖雪纺衫"),
             QStringLiteral("针织开衫外套 薄款防晒"), QStringLiteral("半身裙A字裙 百褶中长裙")});
    addShop(QStringLiteral("20240506093000002"), QStringLiteral("示例家居用品店"), 0,
            {QStringLiteral("北欧陶瓷马克杯 带盖勺"), QStringLiteral("加厚珊瑚绒毛毯 午睡毯")});
    addShop(QStringLiteral("20240506093000003"), QStringLiteral("示例阿里批发店"), 201,
            {QStringLiteral("厂家直销 不锈钢保温杯 500ml")});
    addShop(QStringLiteral("20240506093000004"), QStringLiteral("示例京东数码店"), 0,
            {QStringLiteral("无线蓝牙耳机 降噪运动款")});
    w.resize(1100, 680);
    w.show();
    // Waits until the window is exposed before loading data, then selects and clicks the first row
    // of the shop tree; the 200 ms wait gives the click time to be handled before the first
    // picture.
    QTest::qWaitForWindowExposed(&w);
    w.LoadData();
    QTreeView *tree = w.shopTree();
    tree->setCurrentIndex(tree->model()->index(0, 0));
    const QRect r = tree->visualRect(tree->model()->index(0, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    QTest::qWait(200);

    const struct {
        const char *file;
        QStringList buttons;
    } steps[] = {
        {"step1.png", {QStringLiteral("btnTaobao"), QStringLiteral("btnAli"), QStringLiteral("btnJD"), QStringLiteral("btnOther")}},
        {"step2.png", {QStringLiteral("btnDownProp")}},
        {"step3.png", {QStringLiteral("btnMovePic")}},
        {"step4.png", {QStringLiteral("btnExportCSV")}},
    };
    // Each step goes to its own PNG in OUTDIR; the first failed write exits with 1, and later
    // steps are not written.
    for (const auto &s : steps) {
        const QString path = QDir(outDir).filePath(QString::fromLatin1(s.file));
        if (!shot(w, s.buttons).save(path)) {
            std::fprintf(stderr, "karvelo-helpshots: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
