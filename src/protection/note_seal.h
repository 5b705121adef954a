#pragma once
// A protected note's sealed parts in the form its check line (setup.kvl
// line 1) names: the strong form (StrongNoteKey) or the compatible one
// (NoteCipher). Every reader and writer of a protected note goes through
// these, so both forms open everywhere.
#include <QByteArray>
#include <QString>

namespace korvel {

class NoteCipher;

enum class SealForm { Compatible, Strong };

// The form of a protected note's check line.
SealForm SealFormOf(const QString& checkLine);

// For a new protection: the check line of the form chosen (the verifier
// sealing noteId, or a fresh strong key's line). Throws Error.
QString MakeCheckLine(SealForm form, const QString& noteId, const QString& password, NoteCipher& cipher);

// The password must have passed the verifier. The strong form throws
// StrongSealError (an Error: "wrong password or damaged file") where the
// compatible one would give garbage; a picture that does not open throws
// SealedPictureError in both forms.
QString SealNoteText(const QString& checkLine, const QString& text, const QString& password, NoteCipher& cipher);
QString OpenNoteText(const QString& checkLine, const QString& sealed, const QString& password, NoteCipher& cipher);
QByteArray SealNotePicture(const QString& checkLine, const QByteArray& picture, const QString& password,
                           NoteCipher& cipher);
QByteArray OpenNotePicture(const QString& checkLine, QByteArray prtFile, const QString& password, NoteCipher& cipher);

}  // namespace korvel
