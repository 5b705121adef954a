#pragma once
// The named RT_RCDATA resources of a PE image (PE32 or PE32+), read from the
// file's bytes as data. Nothing is mapped or run; every offset and length is
// checked against the image, so a damaged or hostile file only yields
// "no such resource".
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <optional>

namespace korvel {

class PeResources {
public:
    // Reads the resource directory of an image. Returns nothing when the
    // bytes are not a PE image with a resource directory; *reason then says
    // why (in English, for korvel-cli).
    static std::optional<PeResources> Parse(QByteArray image, QString* reason = nullptr);

    // The bytes of the RT_RCDATA resource with that string name (compared
    // without regard to letter case), or nothing when there is none or its
    // data lies outside the image. Where a name has several languages, the
    // neutral one is taken, then English (United States), then the first.
    std::optional<QByteArrayView> RcData(const QString& name) const;

    qsizetype count() const { return index_.size(); }
    bool is64() const { return is64_; }

private:
    struct Span {
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    QByteArray image_;
    QHash<QString, Span> index_;  // upper-case name -> data
    bool is64_ = false;
};

}  // namespace korvel
