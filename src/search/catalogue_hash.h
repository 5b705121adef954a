#pragma once
// What names the bytes of the three catalogue files, for the list of the
// catalogue's notes that the search index keeps (NoteIndex::CatalogueNotes):
// a list is used again only for the very bytes it was made from, whatever
// the files' times say.
#include <QByteArray>
#include <QString>

namespace korvel {

// SHA-256 over test.tre, test.ids and test.ims, each followed by its length.
QByteArray CatalogueBytesHash(const QByteArray& tre, const QByteArray& ids, const QByteArray& ims);

// The same hash of the files in dataDir (with a trailing separator) as they
// are now. Empty when a save is under way (test.commit) or a file is not a
// regular file that reads whole within the catalogue's size limit: the
// catalogue is then read the ordinary way, which finishes the save or says
// what is wrong.
QByteArray CatalogueFilesHash(const QString& dataDir);

}  // namespace korvel
