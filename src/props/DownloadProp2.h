#pragma once
// `TDownloadProp_2`: logs in, reads the properties of the checked items'
// categories from the target marketplace's publish form (Taobao's publish
// page with its child-property pages, or Alibaba's product form with its
// level service) into the publish-page tables, then rewrites the property
// columns of every item of the shop for that target. Runs the same under
// TFmDownloadProp_2 and `karvelo-cli publish-props`.
#include "app/Job.h"
#include "props/CategoryLoop.h"
#include "props/PublishForm.h"
#include "props/PublishLogin.h"

#include <QSet>
#include <QString>
#include <memory>

namespace Web {
class HttpClient;
class MarketPolicy;
}

namespace Props {

class WebPropertyStore;

// Publish-form addresses.
namespace PublishPage {
inline const QString kSellPage = QStringLiteral("https://upload.taobao.com/auction/sell.jhtml");
inline const QString kPublish = QStringLiteral("https://upload.taobao.com/auction/publish/publish.htm?auction_type=b");
inline const QString kSubProperties = QStringLiteral("https://upload.taobao.com/auction/publish/sub_properties.htm");
inline const QString kAliChooser =
    QStringLiteral("https://offer.1688.com/offer/post/choose_category.htm?operator=new&fromWhere=normal");
inline const QString kAliFillForm = QStringLiteral("https://offer.1688.com/offer/post/fill_product_info.htm");
inline const QString kAliLevelInfo = QStringLiteral("https://spu.1688.com/spu/ajax/get_level_info_by_path.htm");
} // namespace PublishPage

class TDownloadProp_2 final : public App::Job
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadProp_2)

public:
    enum Target { Taobao = 0, Alibaba = 1 };

    explicit TDownloadProp_2(QObject *parent = nullptr);
    ~TDownloadProp_2() override;

    void setTarget(int target) { m_target = target; }   // tarShopType
    void setDownAll(bool on) { m_downAll = on; }
    void setLoginURL(const QString &url) { m_login.loginUrl = url; }
    void setAccount(const QString &userName, const QString &password)
    {
        m_login.userName = userName;
        m_login.password = password;
    }
    void setEntries(const QList<LoopEntry> &entries) { m_entries = entries; }
    void setShopID(const QString &shopId) { m_shopId = shopId; }
    void setCategoryPause(int ms) { m_pauseMs = ms; }
    // Pauses between the requests of one category (200/500/600 ms; tests use 0).
    void setShortPauses(bool on) { m_shortPauses = on; }

    int target() const { return m_target; }
    bool loggedIn() const { return m_loggedIn; }
    int categoriesFetched() const { return m_result.fetched; }
    int categoriesFailed() const { return m_result.failed; }
    bool wasStopped() const { return m_stopped; }

protected:
    void run() override;

private:
    class WebRoute;
    bool fetchTaobao(Web::HttpClient &http, WebPropertyStore &store, qint64 cid);
    bool fetchAlibaba(Web::HttpClient &http, WebPropertyStore &store, qint64 cid);
    void taobaoChildren(Web::HttpClient &http, WebPropertyStore &store, qint64 cid, const FatherOption &father);
    void aliFields(Web::HttpClient &http, WebPropertyStore &store, qint64 cid, qint64 topcid,
                   const QList<AliField> &fields, const QString &parentPath, int depth);
    void pause(int ms);

    int m_target = Taobao;
    bool m_downAll = false;
    LoginRequest m_login;
    QList<LoopEntry> m_entries;
    QString m_shopId;
    int m_pauseMs = 1000;
    bool m_shortPauses = true;

    const Web::MarketPolicy *m_policy = nullptr;
    QSet<qint64> m_expanded;   // Alibaba field ids expanded in this run
    bool m_loggedIn = false;
    LoopResult m_result;
    bool m_stopped = false;
};

} // namespace Props
