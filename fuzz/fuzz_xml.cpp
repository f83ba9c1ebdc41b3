// Reads arbitrary bytes as an RMIS case file, record by record, through every
// value rule; then replaces every third plain value and reads the copy back:
// it must hold the same elements with the new values.
#include "platform/Error.h"
#include "platform/XmlRecordReader.h"
#include "platform/XmlValueEdits.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

const QString newValue = QStringLiteral("Сумма & <1>");

struct Walk
{
    QStringList names;       // every element in document order
    QList<qsizetype> edited; // positions in names of the replaced values
};

// Visits the element and everything under it without recursion.
void visit(const XmlNode &top, Walk &walk, XmlValueEdits *edits)
{
    QList<const XmlNode *> pending { &top };
    while (!pending.isEmpty()) {
        const XmlNode *node = pending.takeLast();
        walk.names.append(node->name());
        try {
            node->toInteger();
        } catch (const Error &) {
        }
        try {
            node->toDate();
        } catch (const Error &) {
        }
        try {
            node->toQuantity();
        } catch (const Error &) {
        }
        node->repeated(node->name());
        node->repeated(u"USL");
        if (edits && !node->firstChild() && walk.names.size() % 3 == 0) {
            edits->replace(*node, newValue);
            walk.edited.append(walk.names.size() - 1);
        }
        if (!edits && walk.edited.contains(walk.names.size() - 1) && node->text() != newValue)
            std::abort();
        QList<const XmlNode *> children;
        for (const XmlNode *c = node->firstChild(); c; c = c->nextSibling())
            children.append(c);
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            pending.append(*it);
    }
}

Walk readRecords(const QString &path, XmlValueEdits *edits, const Walk &expected = {})
{
    Walk walk;
    walk.edited = expected.edited;
    XmlRecordReader reader(path, QStringLiteral("ZAP"));
    while (const XmlNode *zap = reader.next())
        visit(*zap, walk, edits);
    return walk;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HM450011.xml"));
    const QString copy = dir.filePath(QStringLiteral("HM450011-copy.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    Walk first;
    XmlValueEdits edits;
    try {
        first = readRecords(path, &edits);
    } catch (const Error &) {
        return 0;
    }
    edits.apply(path, copy);
    const Walk second = readRecords(copy, nullptr, first);
    if (second.names != first.names)
        std::abort();
    return 0;
}
