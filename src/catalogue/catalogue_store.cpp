#include "catalogue/catalogue_store.h"

#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/error.h"

namespace korvel {

CatalogueFiles CatalogueFiles::In(const QString& dir) {
    return {dir + QStringLiteral("test.tre"), dir + QStringLiteral("test.ids"), dir + QStringLiteral("test.ims")};
}

void LoadTreeText(CatalogueTree& tree, const QString& trePath) { LoadTreeText(tree, ReadWholeFile(trePath)); }

void LoadTreeText(CatalogueTree& tree, const QByteArray& treBytes) {
    const QString text = DecodeText(treBytes);
    tree.clear();
    CatalogueNode* last = nullptr;
    int lastDepth = 0;
    ForEachLine(text, [&](QStringView line) {
        qsizetype level = 0;
        while (level < line.size() && (line[level] == u'\t' || line[level] == u' ')) ++level;
        const QString caption = line.mid(level).toString();
        if (!last) {
            last = tree.append(tree.root(), caption);
            lastDepth = 0;
        } else if (level == lastDepth) {
            last = tree.append(*last->parent, caption);
        } else if (level == lastDepth + 1) {
            last = tree.append(*last, caption);
            ++lastDepth;
        } else if (level > lastDepth + 1) {
            throw Error(QStringLiteral("Неверный уровень (%1) у элемента \"%2\"").arg(level).arg(caption));
        } else {
            CatalogueNode* a = last->parent;
            int depth = lastDepth - 1;
            while (depth > level) {
                a = a->parent;
                --depth;
            }
            last = tree.append(*a->parent, caption);
            lastDepth = depth;
        }
    });
}

QStringList AttachNodeData(CatalogueTree& tree, const QString& idsPath, const QString& imsPath) {
    const LineList ids = ReadLineFile(idsPath);
    const LineList ims = ReadLineFile(imsPath);
    return AttachNodeData(tree, ids, ims);
}

QStringList AttachNodeData(CatalogueTree& tree, const LineList& ids, const LineList& ims) {
    tree.idsEncoding = ids.encoding;
    tree.imsEncoding = ims.encoding;
    QStringList messages;
    int i = 0;
    tree.forEach([&](CatalogueNode& node) {
        if (i < ids.lines.size()) {
            node.noteId = ids.lines[i];
        } else {
            messages << QStringLiteral("Ошибка загрузки позиции ") + node.caption;
            node.noteId.clear();
        }
        bool ok = false;
        // A line that is not a decimal integer gives icon 0; the load goes on.
        const int icon = i < ims.lines.size() ? QStringView(ims.lines[i]).trimmed().toInt(&ok, 10) : 0;
        node.icon = ok ? icon : 0;
        ++i;
    });
    return messages;
}

QByteArray TreeText(const CatalogueTree& tree) {
    QString text;
    text.reserve(tree.count() * 24);
    tree.forEach([&](const CatalogueNode& node) {
        for (int d = node.depth(); d > 0; --d) text += QLatin1Char('\t');
        QString caption = node.caption;
        // A line break inside a caption would shift every later line and
        // give the following nodes the wrong NoteIds.
        for (QChar& c : caption)
            if (c == u'\r' || c == u'\n' || c == u'\0') c = QLatin1Char(' ');
        text += caption;
        text += QLatin1String("\r\n");
    });
    return EncodeText(text, TextEncoding::Ansi);
}

void WriteTreeText(const CatalogueTree& tree, const QString& trePath) { WriteFileAtomically(trePath, TreeText(tree)); }

void SaveCatalogue(const CatalogueTree& tree, const CatalogueFiles& files) {
    QStringList ids, icons;
    tree.forEach([&](const CatalogueNode& node) {
        ids << node.noteId;
        icons << QString::number(node.icon);
    });
    WriteLineFile(files.ids, ids, tree.idsEncoding);
    WriteLineFile(files.ims, icons, tree.imsEncoding);
    WriteTreeText(tree, files.tre);
}

}  // namespace korvel
