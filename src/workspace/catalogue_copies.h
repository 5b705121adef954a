#pragma once
// The catalogue's own files beside a sync tool's conflict copies of them.
#include <QList>
#include <QString>

#include "catalogue/catalogue_store.h"
#include "notes/sync_conflicts.h"

namespace korvel {

// The whole sets of catalogue files among the files on disk and the sync
// tool's copies of them: every sidecar (the one on disk, its copies) with a
// version of each of the three files it describes. Newest sidecar first.
QList<CatalogueSnapshot> WholeCatalogueSets(const QString& dataDir, const QList<SyncConflictFile>& copies);

}  // namespace korvel
