#pragma once
// Writes a language pack: a resource-only PE image (no code, no entry point)
// whose RT_RCDATA resources are the header, one table per message and one
// table of window texts per window class.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace korvel {

struct PackRecord {
    QString key;                                // "<component>-<property path>"
    QList<std::optional<QString>> translations; // one per language, in pack order
};

struct PackContents {
    QList<quint32> languages;  // LCIDs in pack order
    // Message identifier -> one text per language (none: no translation).
    QMap<int, QList<std::optional<QString>>> messages;
    // Upper-case class name -> records in entry order.
    QMap<QString, QList<PackRecord>> classes;
};

// The named RCDATA resources of a pack, as the reader finds them.
QMap<QString, QByteArray> PackResources(const PackContents& pack);

// A PE32+ image (PE32 when pe32plus is false) holding the resources.
QByteArray WriteResourceImage(const QMap<QString, QByteArray>& resources, bool pe32plus = true);

inline QByteArray WritePack(const PackContents& pack, bool pe32plus = true) {
    return WriteResourceImage(PackResources(pack), pe32plus);
}

}  // namespace korvel
