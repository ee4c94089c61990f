// Rendering markup to text on anything: no crash, no sanitizer report, and no
// input slow enough to hit the per-input time limit scripts/fuzz.sh sets for
// this target (the pass is linear). The text is never longer than the markup:
// tags, entities and white space only shrink.
#include "FuzzInput.h"

#include "web/HtmlToText.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = Fuzz::fields(data, size, 1).join(QString());
    const QString text = Web::HtmlToText(html);
    Fuzz::check(text.size() <= html.size());
    return 0;
}
