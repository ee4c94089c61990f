#pragma once
// `TFmDescEditor` ("编辑单个宝贝描述"): one item's title and description, with
// a live preview of the description in the browser engine.
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWebEngineView;

namespace Edit {

class TFmDescEditor final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFmDescEditor)

public:
    // `itemIndex`: the item's row id.
    explicit TFmDescEditor(qint64 itemIndex, QWidget *parent = nullptr);
    bool saved() const { return m_saved; }
    QWebEngineView *preview() const { return m_preview; }

signals:
    // The preview shows the box's current text.
    void previewUpdated();

private:
    void save();
    void updatePreview();

    qint64 m_id;
    bool m_saved = false;
    QLineEdit *m_edtTitle = nullptr;
    QPlainTextEdit *m_mmoDesc = nullptr;
    QPushButton *m_btnSave = nullptr;
    QWebEngineView *m_preview = nullptr;
    QTimer *m_previewTimer = nullptr;
};

} // namespace Edit
