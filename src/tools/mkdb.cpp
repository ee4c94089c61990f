// Build tool: writes a fresh item database file from the project's schema.
#include "app/Schema.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: karvelo-mkdb FILE\n");
        return 2;
    }
    QString error;
    if (!App::Schema::createDatabaseFile(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "karvelo-mkdb: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
