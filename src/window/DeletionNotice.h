#pragma once
// The notice to the maker's service that a shop was deleted. It carries the
// shop's key to a third party, so it goes out only when the user configured
// the address in qzurl.ini ([SERVERURL] SOFT_URL_DELITEM, the address of the
// service's "delitem.asp"); there is no built-in address.
#include <QString>

namespace Window {

inline constexpr char kDeletionNoticeKey[] = "SOFT_URL_DELITEM";

// The request address for a deleted shop, or "" when no address is configured.
QString deletionNoticeUrl(const QString &shopId);

// Sends the notice in the background (30-second read time-out, stopped when the
// program quits); its answer and any failure are ignored. Returns whether one went out.
bool sendDeletionNotice(const QString &shopId);

} // namespace Window
