#pragma once
// `TFmTranslate` ("自动翻译"): the checked items' titles and descriptions
// translated on the translation page in the browser engine, one direction
// at a time, with a log and the page's development steps.
#include "edit/Translate.h"

#include <QDialog>
#include <memory>

class QButtonGroup;

namespace App {
class JobPanel;
}

namespace Web {
class BrowserProxy;
class EngineBrowser;
}

namespace Edit {

class TFmTranslate final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmTranslate)

public:
    explicit TFmTranslate(const QList<ListEntry> &entries, QWidget *parent = nullptr);
    ~TFmTranslate() override;

    App::JobPanel *panel() const { return m_panel; }
    // The page address with the chosen direction's fragment.
    QString pageAddress() const;
    void setPacing(const TranslatePacing &pacing) { m_pacing = pacing; }
    // The last translation of the program's run (kept across passes and openings).
    static TranslateMemory lastResult();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void start();
    void ended();
    void log(const QString &text);
    void devStep(int step);

    QList<ListEntry> m_entries;
    QButtonGroup *m_rgTransType = nullptr;
    App::JobPanel *m_panel = nullptr;
    Web::EngineBrowser *m_engine = nullptr;
    std::shared_ptr<Web::BrowserProxy> m_browser;
    TranslatePacing m_pacing;
};

} // namespace Edit
