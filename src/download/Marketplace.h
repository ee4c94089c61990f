#pragma once
// One marketplace as the program drives it: its options, the command-line
// flags of its own, the start check and the crawl (which parses and saves every
// item). The main window's platform buttons, `karvelo-cli download` and the
// tests reach a marketplace only through this and the registry
// (download/registry/Marketplaces.h).
#include "CommonOptions.h"
#include "DownItemOptions.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <memory>

class QCommandLineParser;

namespace App {
class Job;
}
namespace Web {
class Browser;
}

namespace Download {

class Marketplace {
public:
    virtual ~Marketplace() = default;

    // The name `karvelo-cli download --market` takes ("taobao").
    virtual QString id() const = 0;
    // What the market list shows ("淘宝天猫").
    virtual QString caption() const = 0;
    // The main window's button (object name) that opens its download dialog.
    virtual QString buttonName() const = 0;

    // A control of a marketplace's own on its tab; its value reaches the
    // run as DownItemOptions::Fields[name] (text, or "1"/"0" for a box).
    struct DialogField {
        QString name;             // object name
        QString label;            // caption (a box) or the label before the field
        QString value;            // default text
        bool isCheckBox = false;
        bool checked = false;
    };
    // Its tab in the shared download dialog of the marketplaces. A marketplace
    // with a dialog of its own leaves `caption` empty.
    struct DialogTab {
        int shopType = 0;         // the tab's place and the main window's DType
        QString caption;          // "下载阿里巴巴商品"
        QString tabName;          // object names: the tab, its job-kind
        QString kindsName;        // buttons and its address list
        QString listName;
        QString hint;             // a line above the list, if any
        bool offersSplitSave = false;   // "分开保存" under the list
        QList<DialogField> fields;      // a row of its own under the list
        int addressKind = -1;     // the kind of item addresses: no list title to keep
        int countKind = -1;       // the kind that takes "下载数量"
        bool hiddenUnlessAsked = false; // its tab shows only when opened on it
    };
    virtual DialogTab dialogTab() const { return {}; }
    // The job kinds it offers, in the order of their numbers: captions, shop
    // row codes and shop name prefixes.
    virtual QList<DownItemKind> jobKinds() const { return {}; }

    // A run's options with the download dialog's defaults.
    virtual std::unique_ptr<CommonOptions> newOptions() const = 0;

    // Flags of its own beside the shared ones; reading them returns a usage
    // problem (exit 2) or empty. Notes for the user go to `err`.
    virtual void declareFlags(QCommandLineParser &parser) const = 0;
    virtual QString readFlags(const QCommandLineParser &parser, CommonOptions &options, QTextStream &err) const = 0;

    // The start check of a run without a window, with the user's message;
    // when it passes, the run's values (folders, label) are completed.
    virtual QString checkOptions(CommonOptions &options) const = 0;

    // The crawl of a checked run. `browser` (not owned, may be null) takes
    // the pages that need one.
    virtual std::unique_ptr<App::Job> crawl(const CommonOptions &options, Web::Browser *browser) const = 0;

    // Whether its runs keep a journal and can be continued.
    virtual bool resumable() const { return false; }
    // The crawl that continues the journalled run `runId` with its own options;
    // null for a marketplace whose runs cannot be continued.
    virtual std::unique_ptr<App::Job> resumeCrawl(qint64 runId, Web::Browser *browser) const;

    // Pictures of saved items still on their way; a front end ends after them.
    virtual int picturesRunning() const = 0;
    virtual void waitForPictures() const = 0;
};

} // namespace Download
