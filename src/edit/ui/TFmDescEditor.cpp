/*
 * Loads one item's title and description from the item store and shows the description's HTML
 * source beside a browser preview. save writes both back. Edits reach the preview through a 300 ms
 * single-shot timer that restarts on every change, so a burst of typing reloads the page once.
 * Scripts and file access are off in the preview, and local pictures come only through the local
 * picture scheme and its path check. If the item cannot be read, the title box says so and saving
 * is disabled.
 */
#include "TFmDescEditor.h"

#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/ItemStore.h"
#include "app/Prompt.h"
#include "pictures/LocalPictures.h"
#include "web/DescClean.h"
#include "web/engine/LocalPictureScheme.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace Edit {

namespace {
QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}
// Relative and scheme-less picture addresses of copied descriptions resolve
// as on the marketplace: over https.
const QUrl kPreviewBase(QStringLiteral("https://preview.invalid/"));
} // namespace

TFmDescEditor::TFmDescEditor(qint64 itemIndex, QWidget *parent)
    : QDialog(parent), m_id(itemIndex)
{
    setWindowTitle(QStringLiteral("编辑单个宝贝描述"));
    resize(1000, 700);
    auto *root = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    m_edtTitle = new QLineEdit(this);
    m_edtTitle->setObjectName(QStringLiteral("edtTitle"));
    titleRow->addWidget(new QLabel(QStringLiteral("宝贝标题  "), this));
    titleRow->addWidget(m_edtTitle, 1);
    root->addLayout(titleRow);
    root->addWidget(new QLabel(QStringLiteral("宝贝描述 "), this));
    auto *split = new QSplitter(this);
    m_mmoDesc = new QPlainTextEdit(split);
    m_mmoDesc->setObjectName(QStringLiteral("mmoDesc"));
    m_preview = new QWebEngineView(split);
    m_preview->setObjectName(QStringLiteral("wbPreview"));
    // A copied description is someone else's page: its scripts never run here.
    m_preview->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_preview->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // The scheme consults this predicate; a path is accepted only when isLocalPictureAllowed
    // allows it against the current local picture roots.
    Web::LocalPictureScheme::install(m_preview->page()->profile(), [](const QString &path) {
        return Pictures::isLocalPictureAllowed(path, Pictures::localPictureRoots());
    });
    split->addWidget(m_mmoDesc);
    split->addWidget(m_preview);
    // The preview is what the seller came to see: it gets the larger part.
    split->setSizes({400, 600});
    root->addWidget(split, 1);

    auto *buttons = new QHBoxLayout;
    QPushButton *btnCopy = button(this, QStringLiteral("btnCopy"), QStringLiteral("复制"));
    QPushButton *btnDelRecommend = button(this, QStringLiteral("btnDelRecommend"), QStringLiteral("删除宝贝推荐模板"));
    QPushButton *btnFixImg = button(this, QStringLiteral("btnFixImgSrc"), QStringLiteral("修正图片链接"));
    m_btnSave = button(this, QStringLiteral("btnSave"), QStringLiteral("保存"));
    QPushButton *btnClose = button(this, QStringLiteral("btnClose"), QStringLiteral("关闭"));
    for (QPushButton *b : {btnCopy, btnDelRecommend, btnFixImg, m_btnSave, btnClose})
        buttons->addWidget(b);
    root->addLayout(buttons);

    // Both an empty row and a database error leave Save disabled, so an item that could not be
    // read is never written.
    try {
        const QVariantMap row = App::ItemStore(App::db()).row(m_id, {QStringLiteral("title"), QStringLiteral("description")});
        if (row.isEmpty()) {
            m_edtTitle->setText(QStringLiteral("找不到该宝贝"));
            m_btnSave->setEnabled(false);
        } else {
            // Keys are matched ignoring case, so a row keyed TITLE still fills the title box; any
            // other key is ignored.
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                if (it.key().compare(QStringLiteral("title"), Qt::CaseInsensitive) == 0)
                    m_edtTitle->setText(it.value().toString());
                else if (it.key().compare(QStringLiteral("description"), Qt::CaseInsensitive) == 0)
                    m_mmoDesc->setPlainText(it.value().toString());
            }
        }
    } catch (const App::DbError &e) {
        m_edtTitle->setText(QStringLiteral("找不到该宝贝"));
        m_btnSave->setEnabled(false);
        App::showError(App::FixCharSet(QStringLiteral("发生异常:") + e.message()));
    }

    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(300);
    connect(m_previewTimer, &QTimer::timeout, this, &TFmDescEditor::updatePreview);
    // Each textChanged restarts the timer, so updatePreview runs once, 300 ms after the last
    // change.
    connect(m_mmoDesc, &QPlainTextEdit::textChanged, m_previewTimer, qOverload<>(&QTimer::start));
    // Emitted for every finished load, whether or not it succeeded.
    connect(m_preview, &QWebEngineView::loadFinished, this, [this] { emit previewUpdated(); });
    // setPlainText above ran before the timer was connected, so this direct call draws the first
    // preview.
    updatePreview();

    connect(btnCopy, &QPushButton::clicked, this, [this] {
        // Selecting all makes the copied range visible; the clipboard gets the whole text either
        // way.
        m_mmoDesc->selectAll();
        QApplication::clipboard()->setText(m_mmoDesc->toPlainText());
    });
    // Each clean-up replaces the whole text. That restarts the preview timer, and setPlainText
    // also clears the box's undo history.
    connect(btnDelRecommend, &QPushButton::clicked, this,
            [this] { m_mmoDesc->setPlainText(Web::DelRecommendStr(m_mmoDesc->toPlainText())); });
    connect(btnFixImg, &QPushButton::clicked, this,
            [this] { m_mmoDesc->setPlainText(Web::UpdateImgSrc(m_mmoDesc->toPlainText())); });
    connect(m_btnSave, &QPushButton::clicked, this, &TFmDescEditor::save);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

// Called by the timer and once by the constructor; it renders the box's current text, saved or
// not.
void TFmDescEditor::updatePreview()
{
    // Moved pictures are FILE:/// links: shown through the local picture
    // scheme, from the data and picture folders only.
    // Pictures wider than the pane are shown whole, scaled down.
    m_preview->setHtml(QStringLiteral("<style>img{max-width:100%;height:auto}</style>")
                           + Web::withLocalPictureLinks(m_mmoDesc->toPlainText()),
                       kPreviewBase);
}

// Writes title and description for this one id in a single update. On a DbError the message is
// shown and m_saved keeps its old value. Success does not close the dialog.
void TFmDescEditor::save()
{
    try {
        App::ItemStore(App::db()).update(QHash<qint64, App::ItemChanges>{
            {m_id, {{QStringLiteral("title"), m_edtTitle->text()}, {QStringLiteral("description"), m_mmoDesc->toPlainText()}}}});
    } catch (const App::DbError &e) {
        App::showError(App::FixCharSet(QStringLiteral("保存失败：") + e.message()));
        return;
    }
    // Set only after the write returns, and it stays true through later saves.
    m_saved = true;
    App::showMessage(App::FixCharSet(QStringLiteral("保存成功")));
}

} // namespace Edit
