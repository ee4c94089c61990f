#pragma once
// One 1688 offer apart from the network: what its fetch read, and the pure
// parse that turns that into the offer to save or the reason it is not saved.
#include "OfferParser.h"
#include "web/FetchError.h"

#include <QDateTime>
#include <QString>

namespace Ali1688 {

// One answer of the description reading: its text, or how it failed.
struct OfferAnswer {
    bool asked = false;
    QString text;
    Web::FetchError failed;

    bool ok() const { return asked && !failed.failed(); }
};

// What the fetch read for one offer. Reading stops where the answers so far
// settle the item: no offer on the page, the description service failed
// with no other source asked for, a description that needs no browser.
struct OfferPages {
    QString url;
    QString page;             // the offer page
    QDateTime readAt;         // names an offer without a usable id
    OfferAnswer service;      // the description service
    OfferAnswer customArea;   // the custom area ("DownloadCustomAreaDesc")
    OfferAnswer browser;      // the browser's reading, when the description needed it
};

// The description the service and custom-area answers give so far.
QString DescriptionSoFar(const OfferPages &pages);

struct ParsedOffer {
    enum Outcome {
        Record,      // an offer to save
        NoOffer,     // the page names no offer id, title or price
        Failed,      // the description could not be read
    };
    Outcome outcome = NoOffer;
    Offer offer;             // description included for a Record
    QString message;         // why it failed
};

// `customAreaDesc`: the custom area and the browser were asked for the
// description. Pure.
ParsedOffer ParseOfferPages(const OfferPages &pages, bool onlyOnePic, bool customAreaDesc);

} // namespace Ali1688
