#pragma once
// The readers behind ReadImportSource (note_import.h).
#include <QString>
#include <functional>
#include <vector>

#include "exchange/note_import.h"

namespace korvel {

// A folder of .md/.txt/.html files: the readers fill result.root's children
// and return the conversions to run (one per note).
void ReadFolderSource(const QString& folder, const ImportSettings& settings, ImportResult& result,
                      std::vector<std::function<void()>>& work);
// CherryTree notebooks: .ctd (XML) and .ctb (SQLite, opened read-only).
void ReadCherryXml(const QString& file, const ImportSettings& settings, ImportResult& result,
                   std::vector<std::function<void()>>& work);
void ReadCherrySqlite(const QString& file, const ImportSettings& settings, ImportResult& result,
                      std::vector<std::function<void()>>& work);

// The picture files a document names (Markdown and HTML images): those
// inside root (after links are resolved), within the picture limit and of a
// picture type fill the free slots and leave the text; the rest become
// links in the text. folder: where relative names start.
void TakeDocumentPictures(QTextDocument& document, const QString& folder, const QString& root,
                          const ImportLimits& limits, std::vector<ImportPicture>& pictures);

// The nearest of our 45 icons to a CherryTree node icon (custom_icon_id);
// code nodes without one of their own get the script icon.
int IconForCherryNode(int customIconId, bool codeNode);

}  // namespace korvel
