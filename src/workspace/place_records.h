#pragma once
// Keeps each note folder's place record (node.kvl, see
// catalogue/place_record.h) in step with the catalogue while the program
// runs: after every save of the catalogue files the records of the nodes
// whose caption, icon, parent or sibling before them changed since the last
// save are written (the catalogue is written first and stays the truth),
// and once per run, once the start is over, the records that are missing or
// not valid for their folder (folders made by older versions or by older
// copies) are filled in.
//
// The window's thread only takes the tree's records (one walk, nothing
// copied); telling which changed and writing them happen on a thread of
// their own, one save after the other, and the fill on another at idle
// processor and disk priority. A record is written only into a real note
// folder and only when its bytes differ; one a later save wrote is never
// written over by the fill.
#include <QString>
#include <memory>

#include "catalogue/place_record.h"

class QThread;

namespace korvel {

class PlaceRecords {
public:
    PlaceRecords();
    // The records of saves already made are still written, for two seconds
    // at most; the fill stops after the record in hand (each record is
    // whole or not there).
    ~PlaceRecords();
    PlaceRecords(const PlaceRecords&) = delete;
    PlaceRecords& operator=(const PlaceRecords&) = delete;

    bool knowsTree() const { return loaded_; }
    // The tree as loaded: what the first save is compared with.
    void TreeLoaded(const CatalogueTree& tree);
    // After a save replaced the catalogue files with tree. A record that
    // cannot be written is tried again at the next save.
    void CatalogueSaved(const CatalogueTree& tree);
    // Writes the records missing or not valid for their folder of every
    // node of tree (not again while a fill runs).
    void FillMissing(const CatalogueTree& tree);

    // Tests: waits until every save's records and the fill are written.
    void WaitForBackground();
    // Records written so far (tests: which writes happened).
    int written() const;

private:
    struct Shared;
    void queue(QList<PlaceRecord> records, bool reset);

    std::shared_ptr<Shared> shared_;
    QThread* writer_ = nullptr;  // the saves' records, in order
    QThread* fill_ = nullptr;
    bool loaded_ = false;
};

}  // namespace korvel
