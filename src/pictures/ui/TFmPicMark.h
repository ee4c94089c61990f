#pragma once
// `TFmPicMark` ("水印设置"): the watermark preview. It draws the watermark on a
// test picture without saving anything and hands the settings back when the
// user saves them.
#include "pictures/Watermark.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLineEdit;
class QSlider;

namespace Pictures {

class TFmPicMark final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmPicMark)

public:
    explicit TFmPicMark(const WatermarkSettings &settings, QWidget *parent = nullptr);

    // The settings as the controls show them.
    WatermarkSettings settings() const;
    // True once "保存设置" was used; only then does the caller take them back.
    bool saved() const { return m_saved; }

    bool loadTestPicture(const QString &path);
    // "生成预览": false (with the message shown) when there is nothing to draw.
    bool preview();
    const QImage &previewImage() const { return m_preview; }

private:
    void chooseFont();
    void chooseTestPicture();

    WatermarkSettings m_settings;
    QImage m_test;
    QImage m_preview;
    bool m_saved = false;
    QWidget *img = nullptr;   // the picture view
    QSlider *trbX = nullptr, *trbY = nullptr, *trbTrans = nullptr;
    QLineEdit *edtSName = nullptr;
    QCheckBox *chkItemTitle = nullptr;
};

} // namespace Pictures
