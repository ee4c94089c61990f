/*
 * Presents the custom-site family as one engine market. Its flags fill the options, checkFlags
 * validates them against the table of the site named by --site, and crawl picks between a
 * repeating run, a category listing and the engine's normal download, each run going through
 * SiteThread.
 */
#pragma once
// The custom-site family behind the marketplace interface: `--site NAME`
// picks the site's table, its category or item addresses the job kind.
#include "download/EngineMarket.h"

namespace Custom {

class CustomMarket final : public Download::EngineMarket {
public:
    QString id() const override { return QStringLiteral("custom"); }
    QString caption() const override { return QStringLiteral("其它网站"); }
    QString buttonName() const override { return QStringLiteral("btnCustomDownload"); }
    QList<Download::DownItemKind> jobKinds() const override;
    QString checkOptions(Download::CommonOptions &options) const override;
    // Besides the engine's download, returns a repeating job or a category-listing job when the
    // options ask for one.
    std::unique_ptr<App::Job> crawl(const Download::CommonOptions &options, Web::Browser *browser) const override;

protected:
    const QList<Download::EngineFlag> &flags() const override;
    QString flagsName() const override { return QStringLiteral("custom-site download (--site)"); }
    QString oneKindProblem() const override
    {
        return QStringLiteral("give exactly one of --site-category, --site-item, --site-shop");
    }
    QString checkFlags(const QCommandLineParser &parser, const Download::DownItemOptions &o) const override;
    void setDefaults(Download::DownItemOptions &o) const override;
    // One SiteThread per run, built from the options alone.
    std::unique_ptr<Download::TDownItemThr> thread(const Download::DownItemOptions &o) const override;
};

} // namespace Custom
