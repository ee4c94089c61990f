#pragma once
// Local pictures in the browser engine's previews. A copied description is
// shown as a page of the marketplace (an https address), which the engine
// never lets read file: links; moved pictures are linked as FILE:///path.
// The preview names them by this program's own scheme instead, and the
// handler serves a file only when the caller's check allows it (the data and
// picture folders) and only when it is a picture.
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <functional>

class QWebEngineProfile;

namespace Web {

inline constexpr char kLocalPictureScheme[] = "karvelo-picture";

// Registers the scheme with the engine; runs by itself when the application
// object is made (before any engine object, as the engine requires).
void registerLocalPictureScheme();

class LocalPictureScheme final : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalPictureScheme)

public:
    using Allowed = std::function<bool(const QString &path)>;
    // Installs the handler on the profile once; later calls change nothing.
    static void install(QWebEngineProfile *profile, Allowed allowed);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    LocalPictureScheme(Allowed allowed, QObject *parent);
    Allowed m_allowed;
};

// The page text with every FILE:/// link turned into the scheme's address.
QString withLocalPictureLinks(const QString &html);

} // namespace Web
