#pragma once
// The Alibaba English site behind the marketplace interface: whole shops,
// category addresses, item addresses.
#include "download/Marketplace.h"

namespace AliEn {

class AliEnMarket final : public Download::Marketplace {
public:
    QString id() const override { return QStringLiteral("alibaba-en"); }
    QString caption() const override { return QStringLiteral("阿里巴巴英文站"); }
    // No button of its own: its tab sits in the dialog the 1688 button opens.
    QString buttonName() const override { return QStringLiteral("btnAliEN"); }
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

} // namespace AliEn
