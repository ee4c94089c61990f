#pragma once
// The Alibaba English site behind the marketplace interface: whole shops,
// category addresses, item addresses.
#include "download/EngineMarket.h"

namespace AliEn {

class AliEnMarket final : public Download::EngineMarket {
public:
    QString id() const override { return QStringLiteral("alibaba-en"); }
    QString caption() const override { return QStringLiteral("阿里巴巴英文站"); }
    // No button of its own: its tab sits in the dialog the 1688 button opens.
    QString buttonName() const override { return QStringLiteral("btnAliEN"); }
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

} // namespace AliEn
