#pragma once
// Amazon (US or Japanese site) behind the marketplace interface: list pages
// or product addresses; --workers for the US site.
#include "download/EngineMarket.h"

namespace Amazon {

class AmazonMarket final : public Download::EngineMarket {
public:
    QString id() const override { return QStringLiteral("amazon"); }
    QString caption() const override { return QStringLiteral("Amazon"); }
    QString buttonName() const override { return QStringLiteral("btnAmazon"); }
    QList<Download::DownItemKind> jobKinds() const override;

protected:
    const QList<Download::EngineFlag> &flags() const override;
    QString flagsName() const override { return QStringLiteral("Amazon download"); }
    QString oneKindProblem() const override { return QStringLiteral("give exactly one of --amazon-list, --amazon-item"); }
    QString checkFlags(const QCommandLineParser &parser, const Download::DownItemOptions &o) const override;
    // The US site's products; the Japanese site refuses more than one.
    bool takesWorkers() const override { return true; }
    void setDefaults(Download::DownItemOptions &o) const override;
    std::unique_ptr<Download::TDownItemThr> thread(const Download::DownItemOptions &o) const override;
};

} // namespace Amazon
