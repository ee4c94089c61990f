/*
 * Declares the JD marketplace, with its fixed id, caption and button name given inline. The dialog
 * tab, job kinds, flags, defaults and thread factory are defined in JdMarket.cpp. The class is
 * final, overrides the engine's protected hooks, and reports true from takesWorkers.
 */
#pragma once
// JD behind the marketplace interface: category, search and shop addresses,
// item addresses.
#include "download/EngineMarket.h"

namespace Jd {

class JdMarket final : public Download::EngineMarket {
public:
    QString id() const override { return QStringLiteral("jd"); }
    QString caption() const override { return QStringLiteral("京东"); }
    QString buttonName() const override { return QStringLiteral("btnJD"); }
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

} // namespace Jd
