#pragma once
// PaiPai behind the marketplace interface: whole shops, category addresses,
// item addresses and search results.
#include "download/Marketplace.h"

namespace PaiPai {

class PaiPaiMarket final : public Download::Marketplace {
public:
    QString id() const override { return QStringLiteral("paipai"); }
    QString caption() const override { return QStringLiteral("拍拍"); }
    QString buttonName() const override { return QStringLiteral("btnPaiPai"); }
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

} // namespace PaiPai
