// `karvelo-cli edit title|desc|price|quantity|batch`: the batch edit dialogs
// headless, one flag per dialog option. The commands, in the order the help
// lists them; their flags and runs are in EditFlags.h.
#include "EditFlags.h"

namespace {

using namespace CliEdit;

const Cli::Registrar regTitle({QStringLiteral("edit title"), QStringLiteral("batch-edit the titles of a shop's items"),
                               QStringLiteral("--shop SHOP --action ACTION [options]"), declareTitle, runTitle});
const Cli::Registrar regDesc({QStringLiteral("edit desc"), QStringLiteral("batch-edit the descriptions of a shop's items"),
                              QStringLiteral("--shop SHOP --action ACTION [options]"), declareDesc, runDesc});
const Cli::Registrar regPrice({QStringLiteral("edit price"),
                               QStringLiteral("change the price and SKU prices of a shop's items"),
                               QStringLiteral("--shop SHOP --op OP --value V | --sku-to-highest | --price-to-highest"),
                               declarePrice, runPrice});
const Cli::Registrar regQuantity({QStringLiteral("edit quantity"), QStringLiteral("change the stock of a shop's items"),
                                  QStringLiteral("--shop SHOP [--op OP] [--value N]"), declareQuantity, runQuantity});
const Cli::Registrar regBatch({QStringLiteral("edit batch"),
                               QStringLiteral("batch settings: merchant codes, categories, rebate, main pictures, "
                                              "deleting items by filters"),
                               QStringLiteral("--shop SHOP --action ACTION [options]"), declareBatch, runBatch});

} // namespace
