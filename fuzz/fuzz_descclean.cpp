// Description clean-up on arbitrary markup: no crash, no hang, no sanitizer
// report, and clean-up never makes a description longer except by swapping in
// lazy picture addresses.
#include "FuzzInput.h"

#include "web/DescClean.h"

using namespace Web;
using Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::fields(data, size, 1).join(QString());
    check(DelRecommendStr(text).size() <= text.size());
    check(DeleteLinkFromStr(text, false).size() <= text.size());
    check(DeleteLinkFromStr(text, true).size() <= text.size());
    UpdateImgSrc(text);
    return 0;
}
