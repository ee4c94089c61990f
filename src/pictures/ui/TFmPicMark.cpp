/*
 * A watermark settings dialog with a live test picture. The constructor lays out a vertical Y
 * slider, the picture view with an X slider under it, and a side column with the test picture
 * button, the clarity slider, the font button, the text and the item-title box. m_settings holds
 * the font and colour that chooseFont changes. settings() lays the current control values over
 * m_settings. preview() draws those settings on a copy of the test picture, and only "保存设置" sets
 * m_saved before closing the dialog.
 */
#include "pictures/ui/TFmPicMark.h"

#include "app/AppPath.h"
#include "app/Prompt.h"
#include "pictures/PictureOps.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace Pictures {

namespace {
// Only the edit shows this placeholder; settings() stores an empty SYText whenever ItemTitle is
// set.
const QString kTitleField = QStringLiteral("{宝贝标题}");

// The test picture shrunk to fit the view, whatever its size: a large one
// must not push the dialog past the screen, where the watermark near the
// bottom and the buttons would be cut off.
class PictureView final : public QWidget
{
public:
    // Expanding lets the view take all the space the layout leaves. The minimum size keeps it
    // usable when the dialog is shrunk.
    explicit PictureView(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(320, 240);
    }
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }
    // Sets the first-layout size of the view within the dialog's 820x560 resize.
    QSize sizeHint() const override { return {560, 460}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().mid().color());
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (m_image.isNull()) {
            p.setPen(palette().text().color());
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("请选择测试图片"));
            return;
        }
        // The 2-pixel inset keeps the picture inside the one-pixel frame drawn just above.
        const QRect area = rect().adjusted(2, 2, -2, -2);
        // Pictures are only ever shrunk, never enlarged. For example, with a 560x460 view the area
        // is 556x456, and a 1000x500 picture scales to 556x278. It is then placed at y offset
        // (456-278)/2 = 89 and x offset 0.
        QSize size = m_image.size();
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
                           size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};
} // namespace

TFmPicMark::TFmPicMark(const WatermarkSettings &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setWindowTitle(QStringLiteral("水印设置"));
    auto *root = new QHBoxLayout(this);
    // Both position sliders run from 0 to 1000, and their values go into syYPosition and
    // syXPosition unchanged.
    trbY = new QSlider(Qt::Vertical, this);
    trbY->setObjectName(QStringLiteral("trbY"));
    trbY->setRange(0, 1000);
    trbY->setValue(settings.syYPosition);
    auto *left = new QVBoxLayout;
    img = new PictureView(this);
    img->setObjectName(QStringLiteral("img"));
    trbX = new QSlider(Qt::Horizontal, this);
    trbX->setObjectName(QStringLiteral("trbX"));
    trbX->setRange(0, 1000);
    trbX->setValue(settings.syXPosition);
    left->addWidget(new QLabel(QStringLiteral("拉动设置图片水印位置(上与左的距离)"), this));
    left->addWidget(img, 1);
    left->addWidget(trbX);
    root->addWidget(trbY);
    root->addLayout(left, 1);

    auto *side = new QVBoxLayout;
    auto *btnTest = new QPushButton(QStringLiteral("选择测试图片"), this);
    side->addWidget(btnTest);
    side->addWidget(new QLabel(QStringLiteral("清晰度"), this));
    trbTrans = new QSlider(Qt::Horizontal, this);
    trbTrans->setObjectName(QStringLiteral("trbTrans"));
    // The clarity slider runs from 0 to 255 and is stored in syPosition as it stands.
    trbTrans->setRange(0, 255);
    trbTrans->setValue(settings.syPosition);
    side->addWidget(trbTrans);
    auto *btnFont = new QPushButton(QStringLiteral("字体/大小/颜色"), this);
    side->addWidget(new QLabel(QStringLiteral("字   体"), this));
    side->addWidget(btnFont);
    side->addWidget(new QLabel(QStringLiteral("水印内容"), this));
    // With ItemTitle set, the edit starts with the placeholder rather than the stored SYText.
    edtSName = new QLineEdit(settings.ItemTitle ? kTitleField : settings.SYText, this);
    edtSName->setObjectName(QStringLiteral("edtSName"));
    side->addWidget(edtSName);
    chkItemTitle = new QCheckBox(QStringLiteral("水印使用宝贝标题"), this);
    chkItemTitle->setObjectName(QStringLiteral("chkItemTitle"));
    chkItemTitle->setChecked(settings.ItemTitle);
    side->addWidget(chkItemTitle);
    auto *btnPreview = new QPushButton(QStringLiteral("生成预览"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    auto *btnSave = new QPushButton(QStringLiteral("保存设置"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    side->addWidget(btnPreview);
    side->addWidget(btnSave);
    side->addStretch(1);
    root->addLayout(side);

    // Unchecking clears the edit, so text has to be typed again before preview() gets past its
    // empty check.
    connect(chkItemTitle, &QCheckBox::toggled, this, [this](bool on) { edtSName->setText(on ? kTitleField : QString()); });
    connect(btnPreview, &QPushButton::clicked, this, &TFmPicMark::preview);
    // m_saved is set before accept(), so a caller that reads saved() after exec() sees true. Any
    // other way of closing leaves it false.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        m_saved = true;
        accept();
    });
    connect(btnFont, &QPushButton::clicked, this, &TFmPicMark::chooseFont);
    connect(btnTest, &QPushButton::clicked, this, &TFmPicMark::chooseTestPicture);

    // Fits a small screen (1366x768 less a taskbar) with room to spare.
    resize(820, 560);
    // The demo picture is optional; without it the view shows its prompt until a picture is
    // chosen.
    const QString demo = App::findAppFile(QStringLiteral("demo.jpg"));
    if (QFileInfo::exists(demo))
        loadTestPicture(demo);
}

WatermarkSettings TFmPicMark::settings() const
{
    // Copying m_settings first carries over the font and colour picked in chooseFont. Position,
    // clarity, the title flag and the text come from the controls.
    WatermarkSettings s = m_settings;
    s.syXPosition = trbX->value();
    s.syYPosition = trbY->value();
    s.syPosition = trbTrans->value();
    s.ItemTitle = chkItemTitle->isChecked();
    s.SYText = s.ItemTitle ? QString() : edtSName->text();
    return s;
}

bool TFmPicMark::loadTestPicture(const QString &path)
{
    QString why;
    // A failed load leaves m_test null, so preview() refuses to draw until a later load succeeds.
    m_test = loadPicture(path, &why);
    if (m_test.isNull()) {
        App::showError(why);
        return false;
    }
    // The cast holds because img is always created as a PictureView in the constructor.
    static_cast<PictureView *>(img)->setImage(m_test);
    return true;
}

bool TFmPicMark::preview()
{
    // With the title box checked, the text is the placeholder, so the preview draws it literally.
    if (edtSName->text().isEmpty()) {
        App::showError(QStringLiteral("水印内容不能为空."));
        return false;
    }
    if (m_test.isNull()) {
        App::showError(QStringLiteral("打开图片文件失败,可能不是JPG格式。"));
        return false;
    }
    // Drawing on a copy keeps m_test unmarked, so repeated previews never stack watermarks.
    m_preview = m_test;
    // settings() is passed so that unsaved slider and text changes show at once.
    drawWatermark(m_preview, edtSName->text(), settings());
    static_cast<PictureView *>(img)->setImage(m_preview);
    return true;
}

void TFmPicMark::chooseFont()
{
    bool ok = false;
    // Cancelling the font dialog also skips the colour dialog. Cancelling the colour dialog gives
    // an invalid colour, which keeps the old one.
    const QFont font = QFontDialog::getFont(&ok, m_settings.font(), this);
    if (!ok)
        return;
    m_settings.setFont(font);
    const QColor color = QColorDialog::getColor(m_settings.drawColor(), this);
    if (color.isValid())
        m_settings.setColor(color);
}

void TFmPicMark::chooseTestPicture()
{
    QStringList patterns;
    // The filter lists every format QImageReader can read, e.g. "*.jpg *.png ...".
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择测试图片"), QString(),
                                                      QStringLiteral("图片 (") + patterns.join(u' ') + u')');
    if (!path.isEmpty())
        loadTestPicture(path);
}

} // namespace Pictures
