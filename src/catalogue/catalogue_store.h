#pragma once
// The three catalogue files in the program folder: test.tre (shape and
// captions), test.ids (NoteIds) and test.ims (icons), line for line by
// absolute index.
#include <QString>
#include <QStringList>

#include "catalogue/catalogue_tree.h"
#include "platform/date_time.h"

namespace korvel {

struct CatalogueFiles {
    QString tre, ids, ims;
    static CatalogueFiles In(const QString& dir);  // dir with trailing separator
};

// Rebuilds the tree from test.tre; new nodes have no NoteId and icon 0.
// Throws Error when the file cannot be read, or on a line more than one level
// deeper than the node before it (the nodes read so far stay).
void LoadTreeText(CatalogueTree& tree, const QString& trePath);
void LoadTreeText(CatalogueTree& tree, const QByteArray& treBytes);

// Attaches NoteIds and icons by absolute index. Returns one message
// ("Ошибка загрузки позиции " + caption) for every node that test.ids has no
// line for. Throws Error when either file cannot be read.
QStringList AttachNodeData(CatalogueTree& tree, const QString& idsPath, const QString& imsPath);
QStringList AttachNodeData(CatalogueTree& tree, const LineList& ids, const LineList& ims);

// The text of test.tre: TABs for the depth, the caption, CR LF; ANSI.
QByteArray TreeText(const CatalogueTree& tree);
void WriteTreeText(const CatalogueTree& tree, const QString& trePath);
// Writes test.ids, test.ims and test.tre, each atomically; throws Error.
void SaveCatalogue(const CatalogueTree& tree, const CatalogueFiles& files);

// Another copy's change: the file times differ by more than 10 whole seconds.
inline bool FileTimesDiffer(DateTime a, DateTime b) { return WholeSecondsBetween(a, b) > 10; }

}  // namespace korvel
