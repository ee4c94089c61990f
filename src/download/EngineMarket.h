#pragma once
// The marketplaces that run on the shared download thread (1688, JD, PaiPai,
// the Alibaba English site) behind the marketplace interface: how their flags
// are read, the start check, the crawl, its resume and the pictures. Each
// gives its flags, its options' defaults and its thread.
#include "CommandFlags.h"
#include "DownItemOptions.h"
#include "Marketplace.h"

namespace Download {

class TDownItemThr;

// What a marketplace's flags fill: the options and the job kinds named.
struct EngineFlagState {
    DownItemOptions &o;
    int kinds = 0;
    int lastKind = -1;
};
using EngineFlag = CommandFlag<EngineFlagState>;

// The address flag of job kind `kind`: an address, or a file of addresses one
// a line, added to the run's address lines; a repeat of the same kind adds more.
QString addKindAddresses(EngineFlagState &s, int kind, const QString &value);

class EngineMarket : public Marketplace
{
public:
    std::unique_ptr<CommonOptions> newOptions() const override;
    void declareFlags(QCommandLineParser &parser) const override;
    QString readFlags(const QCommandLineParser &parser, CommonOptions &options, QTextStream &err) const override;
    QString checkOptions(CommonOptions &options) const override;
    std::unique_ptr<App::Job> crawl(const CommonOptions &options, Web::Browser *browser) const override;
    bool resumable() const override { return true; }
    std::unique_ptr<App::Job> resumeCrawl(qint64 runId, Web::Browser *browser) const override;
    int picturesRunning() const override;
    void waitForPictures() const override;

protected:
    // Its own flags, and how `--help` and usage errors name it ("the JD download").
    virtual const QList<EngineFlag> &flags() const = 0;
    virtual QString flagsName() const = 0;
    // The usage problem when not exactly one job kind is given.
    virtual QString oneKindProblem() const = 0;
    // A usage problem of its own after the flags were read, or empty.
    virtual QString checkFlags(const QCommandLineParser &, const DownItemOptions &) const { return {}; }
    // Its thread fetches items apart from saving them: it takes --workers,
    // --host-limit and --host-spacing.
    virtual bool takesWorkers() const { return false; }
    // The dialog's defaults: its shop type, fields, settings.
    virtual void setDefaults(DownItemOptions &o) const = 0;
    virtual std::unique_ptr<TDownItemThr> thread(const DownItemOptions &o) const = 0;
};

} // namespace Download
