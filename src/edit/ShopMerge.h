#pragma once
// Merging shops into one and deleting shops with their items, each as one
// transaction: a failure leaves every shop as it was. Picture files are never
// touched; the item rows keep their picture columns as they are.
#include "app/Records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace Edit {

enum class MergeDirection { Up, Down };

// The shop the checked ones merge into: the first checked (upward) or the
// last (downward), in list order; `checked` holds the ShopIDs in list order.
QString mergeTarget(const QStringList &checked, MergeDirection direction);

// The refusal before a merge of these shops, if any.
std::optional<QString> mergeProblem(const QStringList &checked);
QString mergeQuestion(int count);
std::optional<QString> deleteProblem(const QStringList &checked);
QString deleteQuestion(int count);

// Moves every item of the other checked shops to `target` and deletes their
// shop rows, all in one transaction. Returns the items moved. Throws App::DbError.
int mergeShops(const QString &target, const QStringList &checked);

// Deletes the shop rows and their items in one transaction; `done` is called
// for each shop after its statements ran (the commit comes after the last).
// Returns the items deleted. Throws App::DbError.
int deleteShops(const QStringList &shopIds, const std::function<void(int index)> &done = {});

// A merge list row's caption: position from 1, "、 ", the shop's name.
QString mergeCaption(int index, const App::TShop &shop);

} // namespace Edit
