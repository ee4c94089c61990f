// `karvelo-cli move-pictures`: the picture moving dialog's job, headless.
#include "Cli.h"
#include "Interrupt.h"
#include "app/Config.h"
#include "web/Accounts.h"
#include "pictures/move/MovePicCommand.h"

#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// The bracketed text at the end of each help string is the default shown to the user. The shuiyin
// names point to the saved watermark settings that are loaded when the flag is absent.
void declareMovePictures(QCommandLineParser &p)
{
    p.addOption({QStringLiteral("shop"), QStringLiteral("the ShopID or the shop's row id (see `karvelo-cli shops`)"),
                 QStringLiteral("SHOP")});
    p.addOption({QStringLiteral("mode"),
                 QStringLiteral("local (下载至本地硬盘), space (搬至自己的淘宝空间, needs --login-file) or cdn (只改链接, "
                                "the JD.txt mode) [local]"),
                 QStringLiteral("MODE")});
    p.addOption({QStringLiteral("folder"), QStringLiteral("本地保存目录 [the program folder's data]"),
                 QStringLiteral("DIR")});
    p.addOption({QStringLiteral("account"), QStringLiteral("space mode: the account name shown in the log"),
                 QStringLiteral("NAME")});
    p.addOption({QStringLiteral("login-file"), QStringLiteral("space mode: log in with the address kept in login.txt")});
    p.addOption({QStringLiteral("only-market-pictures"), QStringLiteral("只移动淘宝相册空间的图片")});
    p.addOption({QStringLiteral("no-mobile"), QStringLiteral("do not move the mobile description's pictures "
                                                             "(同时搬动无线详情里的图片 off)")});
    p.addOption({QStringLiteral("keep-failed"), QStringLiteral("keep failed pictures in the description "
                                                               "(下载失败的图片从描述里删除 off)")});
    p.addOption({QStringLiteral("watermark"), QStringLiteral("自动加水印 with this text"), QStringLiteral("TEXT")});
    p.addOption({QStringLiteral("watermark-title"), QStringLiteral("自动加水印 with each item's title (水印使用宝贝标题)")});
    p.addOption({QStringLiteral("watermark-font"), QStringLiteral("watermark font face [shuiyin FontName]"),
                 QStringLiteral("FACE")});
    p.addOption({QStringLiteral("watermark-size"), QStringLiteral("watermark font size in points [shuiyin FontSize]"),
                 QStringLiteral("PT")});
    p.addOption({QStringLiteral("watermark-color"),
                 QStringLiteral("watermark colour as 0x00BBGGRR [shuiyin FontColor]"), QStringLiteral("COLOR")});
    p.addOption({QStringLiteral("watermark-alpha"), QStringLiteral("清晰度 0..255 [shuiyin syPosition]"),
                 QStringLiteral("N")});
    p.addOption({QStringLiteral("watermark-x"), QStringLiteral("left edge, thousandths of the width [shuiyin syXPosition]"),
                 QStringLiteral("N")});
    p.addOption({QStringLiteral("watermark-y"),
                 QStringLiteral("vertical slider 0..1000, 1000 = top [shuiyin syYPosition]"), QStringLiteral("N")});
    p.addOption({QStringLiteral("md5"), QStringLiteral("改变图片MD5值")});
    p.addOption({QStringLiteral("mirror"), QStringLiteral("图片水平翻转")});
    p.addOption({QStringLiteral("max-width"), QStringLiteral("描述图片尺寸宽度最大设为 N (off when not given)"),
                 QStringLiteral("N")});
    p.addOption({QStringLiteral("mobile-max-width"), QStringLiteral("无线描述图片尺寸宽度最大设为 N [600]"),
                 QStringLiteral("N")});
    p.addOption({QStringLiteral("no-mobile-width-limit"), QStringLiteral("do not limit mobile picture widths")});
    p.addOption({QStringLiteral("ids"), QStringLiteral("the checked items, by row id [every item of the shop]"),
                 QStringLiteral("ID,ID,...")});
}

// When the option is absent it leaves *value untouched, so a default already in place survives.
// Otherwise it parses with Cli::intValue and checks the inclusive range lo..hi. For example,
// --watermark-alpha 300 against 0..255 prints "--watermark-alpha must be 0..255" and returns
// false.
bool rangeValue(const QCommandLineParser &p, const QString &name, int lo, int hi, int *value, QTextStream &err)
{
    if (!p.isSet(name))
        return true;
    if (!Cli::intValue(p, name, value, err))
        return false;
    if (*value < lo || *value > hi) {
        err << "--" << name << " must be " << lo << ".." << hi << '\n';
        return false;
    }
    return true;
}

int runMovePictures(const QCommandLineParser &p, QTextStream &out, QTextStream &err)
{
    Pictures::MovePicRequest r;
    r.shopKey = p.value(QStringLiteral("shop"));
    if (r.shopKey.isEmpty()) {
        err << Cli::commandHelp(QStringLiteral("move-pictures"));
        return 2;
    }
    Pictures::MovePicOptions &o = r.options;
    // The mode is lower-cased first, so "CDN" and "cdn" match. An empty value selects local, and
    // the digits 0, 1 and 2 are accepted as well as the names.
    const QString mode = p.value(QStringLiteral("mode")).toLower();
    if (mode.isEmpty() || mode == QLatin1String("local") || mode == QLatin1String("0"))
        o.MoveType = 0;
    else if (mode == QLatin1String("space") || mode == QLatin1String("1"))
        o.MoveType = 1;
    else if (mode == QLatin1String("cdn") || mode == QLatin1String("2"))
        o.MoveType = 2;
    else {
        err << "unknown mode: " << mode << " (local, space or cdn)\n";
        return 2;
    }
    o.SavePath = p.value(QStringLiteral("folder"));
    o.UserName = p.value(QStringLiteral("account"));
    // Space mode requires --login-file. An empty address, or no accounts object, gives exit 3
    // rather than 2 because the flags themselves were valid.
    if (o.MoveType == 1) {
        if (!p.isSet(QStringLiteral("login-file"))) {
            err << "space mode needs --login-file\n";
            return 2;
        }
        const auto accounts = Web::Accounts::process();
        o.loginurl = accounts ? accounts->loginUrlFromFile() : QString();
        if (o.loginurl.isEmpty()) {
            err << "login.txt 不存在或为空\n";
            return 3;
        }
    }
    o.OnlyMoveTBPic = p.isSet(QStringLiteral("only-market-pictures"));
    o.MoveWapDesc = !p.isSet(QStringLiteral("no-mobile"));
    o.AutoDelFailImg = !p.isSet(QStringLiteral("keep-failed"));
    // The watermark settings start from the saved configuration and the flags then override them.
    // SYText is always set from --watermark, so leaving that flag out empties the text.
    // Watermarking turns on when either the text flag or the title flag is given.
    o.watermark = Pictures::WatermarkSettings::load(App::Config());
    o.watermark.ItemTitle = p.isSet(QStringLiteral("watermark-title"));
    o.watermark.SYText = p.value(QStringLiteral("watermark"));
    o.AddSY = o.watermark.ItemTitle || p.isSet(QStringLiteral("watermark"));
    if (p.isSet(QStringLiteral("watermark-font")))
        o.watermark.FontName = p.value(QStringLiteral("watermark-font"));
    // The colour starts from the loaded value. Base 0 parsing accepts "0xFF0000", decimal or a
    // leading-0 octal value, and the result must lie in 0..0xFFFFFF.
    int color = int(o.watermark.FontColor);
    if (p.isSet(QStringLiteral("watermark-color"))) {
        bool ok = false;
        color = p.value(QStringLiteral("watermark-color")).toInt(&ok, 0);
        if (!ok || color < 0 || color > 0xFFFFFF) {
            err << "not a colour: " << p.value(QStringLiteral("watermark-color")) << '\n';
            return 2;
        }
    }
    o.watermark.FontColor = quint32(color);
    // Each check applies only when its flag is given, so values loaded from the configuration pass
    // through unchecked.
    if (!rangeValue(p, QStringLiteral("watermark-size"), 1, 500, &o.watermark.FontSize, err)
        || !rangeValue(p, QStringLiteral("watermark-alpha"), 0, 255, &o.watermark.syPosition, err)
        || !rangeValue(p, QStringLiteral("watermark-x"), 0, 1000, &o.watermark.syXPosition, err)
        || !rangeValue(p, QStringLiteral("watermark-y"), 0, 1000, &o.watermark.syYPosition, err))
        return 2;
    // The MD5 change is dropped whenever a watermark is being added.
    o.ChangePICMD5 = p.isSet(QStringLiteral("md5")) && !o.AddSY;
    o.ImgHorizontal = p.isSet(QStringLiteral("mirror"));
    // The description width limit is on only with --max-width. The mobile limit is on unless
    // --no-mobile-width-limit is given, and its width keeps the request's default unless
    // --mobile-max-width is set.
    o.AutoChangeImgSize = p.isSet(QStringLiteral("max-width"));
    o.AutoChangeWirelessImgSize = !p.isSet(QStringLiteral("no-mobile-width-limit"));
    if (!rangeValue(p, QStringLiteral("max-width"), 1, 100000, &o.NewImgWidth, err)
        || !rangeValue(p, QStringLiteral("mobile-max-width"), 1, 100000, &o.NewWirelessImgWidth, err))
        return 2;
    if (!Cli::rowIds(p, &r.ids, err))
        return 2;
    if (!Cli::openProgramDatabase(err))
        return 3;
    // The lambda is the runner that runMovePicCommand calls with the job it built. The progress
    // timer and Ctrl-C handling live only for that call.
    return Pictures::runMovePicCommand(r, out, err, [&](Pictures::TMovePicThr &job) {
        // The progress line is drawn only when stderr is a terminal. "\r\x1b[K" returns the cursor
        // to the start of the line and clears it, so each update overwrites the last one.
        const bool tty = isatty(fileno(stderr));
        // The timer fires once a second while runStoppable is waiting on the job, and the job is
        // the context object of its slot.
        QTimer progress;
        QObject::connect(&progress, &QTimer::timeout, &job, [&] {
            const QString text = job.progressText();
            if (tty && !text.isEmpty())
                err << "\r\x1b[K" << text << Qt::flush;
        });
        progress.start(1000);
        Cli::runStoppable(job, [&] {
            out << Pictures::moveLogLine(QStringLiteral("正在终止程序，请稍候...")) << '\n' << Qt::flush;
        });
        // After the run the timer stops and the progress line is cleared, so later output starts
        // on a clean line.
        progress.stop();
        if (tty)
            err << "\r\x1b[K" << Qt::flush;
    });
}

const Cli::Registrar reg({QStringLiteral("move-pictures"),
                          QStringLiteral("move the description pictures of a shop's items to a local folder (图片搬家)"),
                          QStringLiteral("--shop SHOP [--mode local --folder DIR] [options]"), declareMovePictures,
                          runMovePictures});

} // namespace
