/*
 * Presents 1688 to the download engine through the EngineMarket overrides: a fixed id, caption and
 * button name, plus the dialog tab, job kinds, flags, defaults and the thread that runs a job,
 * which are defined elsewhere. takesWorkers answers true.
 */
#pragma once
// 1688 behind the marketplace interface: whole shops, shop categories and
// offer-search results, item addresses.
#include "download/EngineMarket.h"

namespace Ali1688 {

class AlibabaMarket final : public Download::EngineMarket {
public:
    QString id() const override { return QStringLiteral("1688"); }
    QString caption() const override { return QStringLiteral("阿里巴巴"); }
    QString buttonName() const override { return QStringLiteral("btnAli"); }
    DialogTab dialogTab() const override;
    QList<Download::DownItemKind> jobKinds() const override;

protected:
    const QList<Download::EngineFlag> &flags() const override;
    QString flagsName() const override;
    QString oneKindProblem() const override;
    void setDefaults(Download::DownItemOptions &o) const override;
    std::unique_ptr<Download::TDownItemThr> thread(const Download::DownItemOptions &o) const override;
    bool takesWorkers() const override { return true; }
};

} // namespace Ali1688
