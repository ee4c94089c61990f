// The browser tab, offscreen, against the loopback test server.
#include "support/FakeMarket.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"
#include "web/ui/BrowserPane.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Loads a page from the local fake market through the address box and the Open button, then checks
// the log's time stamp format and its line cap.
TEST(BrowserPane, OpensTheTypedAddressAndLogsWithTimeStamps)
{
    ::Test::FakeMarket market;
    market.route("", "/shop", ::Test::FakeMarket::html("<html><body>店铺</body></html>"));
    Web::BrowserPane pane;
    pane.resize(800, 600);
    pane.show();
    auto *url = pane.findChild<QLineEdit *>("edtWebURL");
    auto *log = pane.findChild<QPlainTextEdit *>("mmoWebLog");
    ASSERT_TRUE(url && log && pane.findChild<QObject *>("wb"));

    // The spy exists before the click, so a fast load can't be missed; the signal's first argument
    // is read as the load's success flag.
    QSignalSpy loaded(pane.engine(), &Web::EngineBrowser::loadCompleted);
    const QString address = QStringLiteral("http://127.0.0.1:%1/shop").arg(market.httpPort());
    url->setText(address);
    pane.findChild<QPushButton *>("btnOpen")->click();
    ASSERT_TRUE(loaded.wait(30000));
    EXPECT_EQ(loaded.first().first().toBool(), true);
    EXPECT_EQ(url->text(), address);
    EXPECT_EQ(market.hits("", "/shop"), 1);
    const QStringList lines = log->toPlainText().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // The newest log line has to begin with fourteen digits and a space.
    EXPECT_TRUE(QRegularExpression("^\\d{14} ").match(lines.last()).hasMatch()) << lines.last().toStdString();

    // 250 lines go well past the cap. A block count of at most 201 allows one block beyond 200
    // lines.
    for (int i = 0; i < 250; ++i)
        pane.addWebLog(QStringLiteral("x"));
    EXPECT_LE(log->blockCount(), 201);
}

TEST(BrowserPane, ClosingThePaneShutsTheJobsBrowserDown)
{
    // This pointer outlives the pane. After the pane's scope ends, the shared browser has to
    // report shut down, refuse waitForUser and hand back empty HTML.
    std::shared_ptr<Web::BrowserProxy> kept;
    {
        Web::BrowserPane pane;
        kept = pane.browser();
        EXPECT_FALSE(kept->isShutDown());
    }
    EXPECT_TRUE(kept->isShutDown());
    EXPECT_FALSE(kept->waitForUser("x"));
    EXPECT_TRUE(kept->documentHtml().isEmpty());
}
