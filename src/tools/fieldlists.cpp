// Build tool: writes the field lists of the package layouts into the program folder.
#include "export/FieldLists.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: karvelo-fieldlists DIR\n");
        return 2;
    }
    QString error;
    if (!Export::writeFieldLists(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "karvelo-fieldlists: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
