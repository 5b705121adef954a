#pragma once
// File names of the Markdown and site exports: one stem per node, unique
// among its siblings however a file system compares names.
#include <QSet>
#include <QString>

namespace korvel {

// A caption made into a stem: the archive's caption rules (SafeFileName),
// names that Windows keeps for devices ("CON", "nul.txt"...) prefixed with
// "_", and short enough that " (NNN)", a picture's ".pic1.jpeg" and ".html"
// still fit in 255 bytes.
QString ExportStem(const QString& caption);

// The stems of one folder's entries. A leaf note "A" is written as A.md
// (A.html) with its pictures as A.pic1.jpg, A.img1.png...; a note with
// children as the folder A. Two siblings must never produce the same entry,
// compared without case: so "a" clashes with "A", with "A.md", and with
// "A.pic2.jpg" (a picture name of "A"), and "_index"/"index" (the folder's
// own note and the site's contents page) are never taken by a child.
class SiblingNames {
public:
    // The stem for the next sibling: its own, or numbered " (2)", " (3)"...
    QString Take(const QString& caption);

private:
    bool Clashes(const QString& lowerStem) const;
    QSet<QString> stems_;         // lower case
    QSet<QString> pictureOwners_; // lower-case stems that a taken stem is a picture name of
};

// Whether a stem could be the name of a picture written beside the note
// with stem `owner`: "owner.pic1", "owner.img12.png". Returns the owner.
QString PictureNameOwner(const QString& lowerStem);

// The extension a picture is written with: its own when it is short and
// plain ("jpg", "png"), otherwise "bin". Without the dot, lower case.
QString PictureExtension(const QString& extension);

// One path segment of a relative link: percent-encoded so that spaces, "#",
// "?" and "%" in a name keep the link pointing at the file.
QString LinkSegment(const QString& name);

}  // namespace korvel
