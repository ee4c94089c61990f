/*
 * Declares the Taobao marketplace: a fixed id, caption and button name, options creation, flag
 * declaration, reading and checking, and crawling. A crawl can also be resumed from a stored run
 * id. Two further calls report and wait for picture downloads still running.
 */
#pragma once
// Taobao/Tmall behind the marketplace interface: shops, sellers, in-shop
// categories, item lists and list files.
#include "download/Marketplace.h"

namespace Taobao {

class TaobaoMarket final : public Download::Marketplace {
public:
    QString id() const override { return QStringLiteral("taobao"); }
    QString caption() const override { return QStringLiteral("淘宝天猫"); }
    QString buttonName() const override { return QStringLiteral("btnTaobao"); }
    std::unique_ptr<Download::CommonOptions> newOptions() const override;
    void declareFlags(QCommandLineParser &parser) const override;
    QString readFlags(const QCommandLineParser &parser, Download::CommonOptions &options,
                      QTextStream &err) const override;
    QString checkOptions(Download::CommonOptions &options) const override;
    std::unique_ptr<App::Job> crawl(const Download::CommonOptions &options, Web::Browser *browser) const override;
    // Always true, so this marketplace offers resumeCrawl, which takes up an earlier run by its
    // id.
    bool resumable() const override { return true; }
    std::unique_ptr<App::Job> resumeCrawl(qint64 runId, Web::Browser *browser) const override;
    int picturesRunning() const override;
    void waitForPictures() const override;
};

} // namespace Taobao
