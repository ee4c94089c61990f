#pragma once
// 1688 behind the marketplace interface: whole shops, shop categories and
// offer-search results, item addresses.
#include "download/Marketplace.h"

namespace Ali1688 {

class AlibabaMarket final : public Download::Marketplace {
public:
    QString id() const override { return QStringLiteral("1688"); }
    QString caption() const override { return QStringLiteral("阿里巴巴"); }
    QString buttonName() const override { return QStringLiteral("btnAli"); }
    DialogTab dialogTab() const override;
    QList<Download::DownItemKind> jobKinds() const override;
    std::unique_ptr<Download::CommonOptions> newOptions() const override;
    void declareFlags(QCommandLineParser &parser) const override;
    QString readFlags(const QCommandLineParser &parser, Download::CommonOptions &options,
                      QTextStream &err) const override;
    QString checkOptions(Download::CommonOptions &options) const override;
    std::unique_ptr<App::Job> crawl(const Download::CommonOptions &options, Web::Browser *browser) const override;
    bool resumable() const override { return true; }
    std::unique_ptr<App::Job> resumeCrawl(qint64 runId, Web::Browser *browser) const override;
    int picturesRunning() const override;
    void waitForPictures() const override;
};

} // namespace Ali1688
