// The layers of the source tree, read from the includes: a tool beside the
// download knows no marketplace, app includes no feature. The rules are the
// build's own (cmake/layers.txt); a break names its file and line.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// The source tree's root, two folders above the test data.
const QString kRoot = QStringLiteral(KARVELO_TEST_DATA "/../..");

// One line of the rules file: which folder it checks, whether subfolders count, and whether the
// listed top folders are the only ones allowed or the ones forbidden.
struct Rule {
    QString folder;
    bool tree = true;   // false: the folder's own files only
    bool only = false;  // true: these folders alone; false: none of them
    QStringList tops;
};

// Reads one rule per line that starts with a lower-case letter; other lines are skipped, as are
// lines with fewer than four words. For example, "pictures tree only app web" would give folder
// pictures, tree true, only true and tops app and web. A missing file gives no rules.
QList<Rule> readRules(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<Rule> rules;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || !line.front().isLower())
            continue;
        const QStringList w = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (w.size() >= 4)
            rules.append({w[0], w[1] == QLatin1String("tree"), w[2] == QLatin1String("only"), w.mid(3)});
    }
    return rules;
}

// "src/<file>:<line>: <include>" for every include a rule forbids.
QStringList layerProblems(const QString &src, const QList<Rule> &rules)
{
    // The names of src's top folders; an include whose first part is not one of them, such as
    // "nofolder/x.h", is not checked.
    const QStringList tops = QDir(src).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Matches a quoted include with at least one slash at the start of a line, spaces allowed
    // around '#'; angle-bracket includes and includes inside comments do not match.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"/]+)/[^\"]*\""));
    QStringList problems;
    for (const Rule &rule : rules) {
        QDirIterator it(src + u'/' + rule.folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        rule.tree ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        // Sorted so that problems come out in the same order on each run.
        files.sort();
        for (const QString &path : std::as_const(files)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
                problems << path + QStringLiteral(": unreadable");
                continue;
            }
            int n = 0;
            QTextStream in(&f);
            while (!in.atEnd()) {
                const QString line = in.readLine();
                ++n;
                const auto m = include.match(line);
                if (!m.hasMatch() || !tops.contains(m.captured(1)))
                    continue;
                // A problem is reported when a rule lists the top folder but forbids the listed
                // ones, or does not list it but allows only the listed ones.
                if (rule.tops.contains(m.captured(1)) != rule.only)
                    problems << QStringLiteral("src/%1:%2: %3").arg(QDir(src).relativeFilePath(path)).arg(n).arg(line.trimmed());
            }
        }
    }
    return problems;
}

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // On failure the ASSERT returns from write, leaving the file unwritten.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(Layering, TheSourceTreeKeepsItsLayers)
{
    const QList<Rule> rules = readRules(kRoot + QStringLiteral("/cmake/layers.txt"));
    // A file that cannot be read gives no rules, so this check fails instead of passing with
    // nothing checked.
    ASSERT_GE(rules.size(), 5);
    const QStringList problems = layerProblems(kRoot + QStringLiteral("/src"), rules);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST(Layering, ABreakIsNamedByFileAndLine)
{
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/src");
    // Every top folder is made, so each include below is checked against the rules.
    for (const char *top : {"app", "web", "download", "props", "pictures", "edit", "export", "window", "cli"})
        QDir().mkpath(src + u'/' + QLatin1String(top));
    // Only the web include here may be flagged; the local, commented and angle-bracket includes
    // are never checked.
    write(src + "/props/Fine.cpp", "#include \"props/Fine.h\"\n#include \"web/PageFetch.h\"\n#include \"Local.h\"\n"
                                   "// #include \"download/taobao/SellerId.h\" in a comment\n#include <download/x.h>\n");
    write(src + "/props/ui/Dialog.cpp", "#include \"app/Prompt.h\"\n\n  #  include \"download/taobao/ui/Accounts.h\"\n");
    write(src + "/pictures/Ops.cpp", "#include \"app/Job.h\"\n#include \"web/HttpClient.h\"\n");
    write(src + "/pictures/move/Move.cpp", "#include \"web/HttpClient.h\"\n#include \"download/SafePath.h\"\n");
    write(src + "/edit/Copy.cpp", "#include \"edit/Copy.h\"\n#include \"nofolder/x.h\"\n");
    write(src + "/app/Store.h", "#include \"app/Database.h\"\n#include \"export/ItemRow.h\"\n");
    write(src + "/app/ui/Shell.cpp", "#include \"window/FmMain.h\"\n");
    write(src + "/window/FmMain.cpp", "#include \"download/registry/Marketplaces.h\"\n");

    // The build's real rules are applied to this made-up tree.
    const QStringList problems = layerProblems(src, readRules(kRoot + QStringLiteral("/cmake/layers.txt")));
    const QStringList expected{
        QStringLiteral("src/app/Store.h:2: #include \"export/ItemRow.h\""),
        QStringLiteral("src/app/ui/Shell.cpp:1: #include \"window/FmMain.h\""),
        QStringLiteral("src/pictures/Ops.cpp:2: #include \"web/HttpClient.h\""),
        QStringLiteral("src/pictures/move/Move.cpp:2: #include \"download/SafePath.h\""),
        QStringLiteral("src/props/ui/Dialog.cpp:3: #  include \"download/taobao/ui/Accounts.h\""),
    };
    // Sorted, since problems come out in the order of the rules.
    QStringList sorted = problems;
    sorted.sort();
    EXPECT_EQ(sorted, expected) << problems.join(u'\n').toStdString();
}
