#pragma once
// TLcf: an open language pack. The pack is a resource-only PE image whose
// RT_RCDATA resources hold the header ("LCHEADE3"), one table per message
// (named by the message's decimal identifier) and one table of window texts
// per window class (named by the upper-case class name). Texts are UTF-16LE.
//
// Every table, record and text is checked against its resource: whatever
// leaves it counts as a missing translation.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "i18n/pe_resources.h"

namespace korvel {

// One window-text record (pair 0 the key, pair p + 1 the text for the
// language at position p).
struct TProp {
    QString key;          // "<component>-<property path>"
    QString sCompName;    // the text before the first "-"
    QString sPropName;    // the text after it, up to a second "-" or the end
    QString wTranslation;
    bool isTranslated = false;
};

struct LangIndex {
    bool found = false;
    int messageColumn = 0;  // p, or p + 1 when bit 0 of iOpts is set
    int propColumn = 0;     // p
};

class TLcf {
public:
    // Packs larger than this are refused unread.
    static constexpr qint64 kMaxPackSize = 64 * 1024 * 1024;

    // Receives each LCID of the header in order; false stops the calls.
    using LanguageCallback = std::function<bool(quint32 lcid)>;

    // -1: no usable pack; 0: the pack was read but lacks lcid; 1: loaded.
    int LoadLib(const QString& file, quint32 lcid, const LanguageCallback& callback = {});
    // The same for the bytes of a pack already read.
    int LoadImage(QByteArray image, quint32 lcid, const LanguageCallback& callback = {});
    LangIndex GetLangIndex(quint32 lcid) const;
    // The loaded language's text of a message, or the built-in text.
    QString GetResString(int id) const;
    // The loaded language's text of a message when the pack has one.
    std::optional<QString> Translation(int id) const;
    // The records of a class table in the given window-text column, in
    // entry order; nothing when the pack has no table for the class.
    std::optional<QList<TProp>> ClassRecords(const QString& className, int propColumn) const;

    quint32 iLCID() const { return iLCID_; }
    int iLangIndex() const { return iLangIndex_; }
    int iPropLangIndex() const { return iPropLangIndex_; }
    const QList<quint32>& languages() const { return aLCID_; }
    qint32 iOpts() const { return iOpts_; }
    // Why the last LoadLib returned -1 (English, for korvel-cli).
    const QString& failure() const { return failure_; }

private:
    std::optional<PeResources> resources_;
    bool hasHeader_ = false;
    qint32 iOpts_ = 0;
    QList<quint32> aLCID_;
    quint32 iLCID_ = 0;
    int iLangIndex_ = -1;
    int iPropLangIndex_ = -1;
    QString failure_;
};

// Reads a pack file's bytes: a regular file no larger than the limit, opened
// without blocking. Nothing on failure, *reason then says why.
std::optional<QByteArray> ReadPackFile(const QString& path, QString* reason);

}  // namespace korvel
