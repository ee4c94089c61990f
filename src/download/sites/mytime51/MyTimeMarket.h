/*
 * Declares the engine entry for the site: a fixed id, caption and button name, the flag table, and
 * the thread factory. takesWorkers returns true, so runs accept the worker option.
 */
#pragma once
// 51mytime behind the marketplace interface: category addresses; --workers.
#include "download/EngineMarket.h"

namespace MyTime {

class MyTimeMarket final : public Download::EngineMarket {
public:
    QString id() const override { return QStringLiteral("51mytime"); }
    QString caption() const override { return QStringLiteral("51mytime"); }
    QString buttonName() const override { return QStringLiteral("btn51mytime"); }
    QList<Download::DownItemKind> jobKinds() const override;

protected:
    const QList<Download::EngineFlag> &flags() const override;
    QString flagsName() const override { return QStringLiteral("51mytime download"); }
    QString oneKindProblem() const override { return QStringLiteral("give --mt-category"); }
    bool takesWorkers() const override { return true; }
    void setDefaults(Download::DownItemOptions &o) const override;
    std::unique_ptr<Download::TDownItemThr> thread(const Download::DownItemOptions &o) const override;
};

} // namespace MyTime
