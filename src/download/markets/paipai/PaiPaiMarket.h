/*
 * Declares the PaiPai marketplace for the download engine, with a fixed id, caption and button
 * name. The dialog tab, job kinds, flags, option check, defaults and thread factory are defined in
 * PaiPaiMarket.cpp. takesWorkers returns true, matching the DownloadThread it creates, whose
 * fetchesApart also returns true.
 */
#pragma once
// PaiPai behind the marketplace interface: whole shops, category addresses,
// item addresses and search results.
#include "download/EngineMarket.h"

namespace PaiPai {

class PaiPaiMarket final : public Download::EngineMarket {
public:
    QString id() const override { return QStringLiteral("paipai"); }
    QString caption() const override { return QStringLiteral("拍拍"); }
    QString buttonName() const override { return QStringLiteral("btnPaiPai"); }
    DialogTab dialogTab() const override;
    QList<Download::DownItemKind> jobKinds() const override;

protected:
    const QList<Download::EngineFlag> &flags() const override;
    QString flagsName() const override;
    QString oneKindProblem() const override;
    QString checkFlags(const QCommandLineParser &parser, const Download::DownItemOptions &o) const override;
    void setDefaults(Download::DownItemOptions &o) const override;
    std::unique_ptr<Download::TDownItemThr> thread(const Download::DownItemOptions &o) const override;
    bool takesWorkers() const override { return true; }
};

} // namespace PaiPai
