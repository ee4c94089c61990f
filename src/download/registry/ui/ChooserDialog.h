#pragma once
// `TFmCustomDownload`, the chooser behind the main window's "复制其它": one
// button per site, in a column that scrolls. Each opens its site's dialog
// modally; the chooser remembers whether any of them stored something.
#include "ChooserButtons.h"

#include <QDialog>

namespace Download {

class TFmCustomDownload final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmCustomDownload)

public:
    // Every site's button (chooserButtons()).
    explicit TFmCustomDownload(QWidget *parent = nullptr);
    // These buttons, in the order given.
    TFmCustomDownload(const QList<ChooserButton> &buttons, QWidget *parent);

    // True once a site's dialog stored something: the lists need reloading.
    bool hasStored() const { return m_stored; }

private:
    void build(const QList<ChooserButton> &buttons);

    bool m_stored = false;
};

// Runs the chooser; true when something was stored.
bool runCustomDownload(QWidget *parent);

} // namespace Download
