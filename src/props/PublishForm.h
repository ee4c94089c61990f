#pragma once
// The property fields of the marketplaces' publish forms: the Taobao
// publish page and its child-property pages, the Alibaba product form and
// its level service. Pure text in, rows out; the download job fetches.
#include <QList>
#include <QString>

namespace Props {

struct WebProp {
    qint64 pid = 0;
    QString name;
    qint64 pcid = 0;     // Taobao child property: the parent value that opens it
    qint64 topcid = 0;   // Alibaba: the top-level category
};

struct WebValue {
    qint64 pid = 0;
    qint64 vid = 0;
    QString name;
    qint64 pcid = 0;     // the value itself, or the parent value of a child property
    qint64 topcid = 0;
};

// A list option that opens child properties.
struct FatherOption {
    qint64 pid = 0;
    qint64 vid = 0;
    QString name;
};

struct TaobaoForm {
    bool found = false;   // the property block was there
    QList<WebProp> props;
    QList<WebValue> values;
    QList<FatherOption> fathers;
};

// The property block of the Taobao publish page.
TaobaoForm parseTaobaoPublishForm(const QString &page);

// A child-property page of one parent option: its properties (pcid = the
// parent value) and their values (stored under the parent property).
struct TaobaoChildren {
    QList<WebProp> props;
    QList<WebValue> values;
};
TaobaoChildren parseTaobaoChildren(const QString &reply, qint64 parentPid, qint64 parentVid);

// The fields of the Alibaba product form or of a level-service answer.
struct AliField {
    qint64 fid = 0;
    QString name;
    QList<WebValue> values;   // pid = fid
    bool hasChildren = false;
};
struct AliForm {
    qint64 topcid = 0;
    QList<AliField> fields;
};
AliForm parseAlibabaForm(const QString &page);
// Records of the level service (each from "fid": to "standardUnit").
QList<AliField> parseAlibabaLevel(const QString &reply, qint64 topcid);

// "&#21517;" and "&#x540D;" decoded, trimmed.
QString webText(const QString &text);

} // namespace Props
