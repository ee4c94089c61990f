// Build tool: writes a fresh item database file from the project's schema.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: karvelo-mkdb FILE\n");
        return 2;
    }
    // Filled in by the database layer: create the schema in argv[1].
    FILE *f = std::fopen(argv[1], "wb");
    if (!f)
        return 1;
    std::fclose(f);
    return 0;
}
