// The command list of veldora-cli help: every command registered in the
// command files, each described in Russian, and the same list in README.md.
#include "db/Catalogue.h"
#include "testkit/TestKit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <zlib.h>

namespace {

struct HelpEntry
{
    QString name;  // "coupon line add"
    QString usage; // its options as printed after the name
    QString summary;
};

// The entries after "Команды:": a line of the name and the usage, then an
// indented line of the description.
QList<HelpEntry> parseCommands(const QString &help)
{
    QStringList lines = help.split(QLatin1Char('\n'));
    lines = lines.mid(lines.indexOf(QStringLiteral("Команды:")) + 1);
    const QRegularExpression nameWord(QStringLiteral("^[a-z][a-z-]*$"));
    QList<HelpEntry> entries;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        QStringList words = lines[i].trimmed().split(QLatin1Char(' '));
        HelpEntry e;
        while (!words.isEmpty() && nameWord.match(words.first()).hasMatch())
            e.name += (e.name.isEmpty() ? QString() : QStringLiteral(" ")) + words.takeFirst();
        e.usage = words.join(QLatin1Char(' '));
        e.summary = lines[i + 1].trimmed();
        entries << e;
    }
    return entries;
}

// The names given to CommandRegistrar in the command files of src/cli.
QStringList registeredNames()
{
    const QDir cli(QStringLiteral(VELDORA_SOURCE_DIR "/src/cli"));
    const QRegularExpression registration(
        QStringLiteral("CommandRegistrar\\s+\\w+\\(\\s*\\{\\s*QStringLiteral\\(\"([^\"]+)\"\\)"));
    QStringList names;
    for (const QString &file : cli.entryList({ QStringLiteral("Cmd*.cpp") }, QDir::Files)) {
        QFile f(cli.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(f.readAll());
        for (const QRegularExpressionMatch &m : registration.globalMatch(source))
            names << m.captured(1);
    }
    names.sort();
    return names;
}

// Latin words of a description that read as English: only letters, all small
// but perhaps the first. Option words of the command's usage and the coupon's
// field names (Iden, Mkod) are the program's own and may be named.
QStringList englishWords(const HelpEntry &entry)
{
    const QStringList usageWords = entry.usage.split(QRegularExpression(QStringLiteral(R"([\s\[\]()|]+)")));
    const TableLayout &coupon = Catalogue::table(QStringLiteral("stat"));
    const QRegularExpression english(QStringLiteral("^[A-Za-z][a-z]+$"));
    QStringList found;
    for (const QString &word : entry.summary.split(QRegularExpression(QStringLiteral(R"([\s,;:()]+)")))) {
        if (!english.match(word).hasMatch() || usageWords.contains(word))
            continue;
        const bool field = std::any_of(coupon.fields.begin(), coupon.fields.end(),
            [&word](const FieldDef &f) { return f.name == word; });
        if (!field)
            found << word;
    }
    return found;
}

// A file the build made from the help, unpacked when gzipped.
QString builtFile(const QString &name)
{
    const QByteArray path = QStringLiteral(VELDORA_BINARY_DIR "/packaging/%1").arg(name).toLocal8Bit();
    gzFile file = gzopen(path.constData(), "rb");
    if (!file)
        return QString();
    QByteArray bytes;
    char chunk[4096];
    int read = 0;
    while ((read = gzread(file, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, read);
    gzclose(file);
    return QString::fromUtf8(bytes);
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void listsEveryRegisteredCommand();
    void describesEachCommandInRussian_data();
    void describesEachCommandInRussian();
    void readmeListsTheSameCommands();
    void manualPageAndCompletionListTheSameCommands();

private:
    QString m_help;
    QList<HelpEntry> m_entries;
};

void TestHelp::initTestCase()
{
    QTemporaryDir start;
    const CliRun run = runCli(start.path(), { QStringLiteral("help") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    m_help = run.out;
    m_entries = parseCommands(m_help);
}

void TestHelp::listsEveryRegisteredCommand()
{
    QStringList listed;
    for (const HelpEntry &e : m_entries)
        listed << e.name;
    const QStringList registered = registeredNames();
    QVERIFY(registered.size() > 10);
    QCOMPARE(listed, registered);
}

void TestHelp::describesEachCommandInRussian_data()
{
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("summary");
    for (const HelpEntry &e : m_entries)
        QTest::newRow(qPrintable(e.name)) << e.usage << e.summary;
}

void TestHelp::describesEachCommandInRussian()
{
    QFETCH(QString, usage);
    QFETCH(QString, summary);
    QVERIFY2(summary.contains(QRegularExpression(QStringLiteral("\\p{Cyrillic}"))), qPrintable(summary));
    const QStringList english = englishWords({ QString(), usage, summary });
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char(' '))));
}

// README.md shows the help as the program prints it.
void TestHelp::readmeListsTheSameCommands()
{
    QFile readme(QStringLiteral(VELDORA_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    QVERIFY2(text.contains(m_help), qPrintable(m_help));
}

// The manual page's commands (".B name" lines) and the completion's table
// ("name<TAB>options" lines) are made from the help at build time.
void TestHelp::manualPageAndCompletionListTheSameCommands()
{
    QStringList listed;
    for (const HelpEntry &e : m_entries)
        listed << e.name;

    const QString manual = builtFile(QStringLiteral("veldora-cli.1.gz"));
    QVERIFY2(!manual.isEmpty(), "the manual page of veldora-cli is not built");
    const QString commands = manual.mid(manual.indexOf(QStringLiteral(".SH COMMANDS")));
    QStringList inManual;
    for (const QRegularExpressionMatch &m :
        QRegularExpression(QStringLiteral("^\\.B (.+)$"), QRegularExpression::MultilineOption).globalMatch(commands))
        inManual << m.captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    QCOMPARE(inManual, listed);

    // Each command's options are offered once its words are typed.
    const QString completion = builtFile(QStringLiteral("veldora-cli.bash"));
    const QString table
        = completion.section(QStringLiteral("<<'COMMANDS'\n"), 1).section(QStringLiteral("\nCOMMANDS"), 0, 0);
    QStringList inCompletion;
    QHash<QString, QStringList> options;
    for (const QString &line : table.split(QLatin1Char('\n'))) {
        inCompletion << line.section(QLatin1Char('\t'), 0, 0);
        options[inCompletion.last()] = line.section(QLatin1Char('\t'), 1).split(QLatin1Char(' '));
    }
    QCOMPARE(inCompletion, listed);
    const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    for (const HelpEntry &e : m_entries) {
        for (const QRegularExpressionMatch &m : option.globalMatch(e.usage))
            QVERIFY2(options[e.name].contains(m.captured(0)), qPrintable(e.name + QLatin1Char(' ') + m.captured(0)));
    }
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_help.moc"
