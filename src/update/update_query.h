#pragma once
// What the once-per-run update check asks and how it reads the answers. The
// endpoint is a setting (UpdateHost, "host" or "host:port"); with none set
// no request is ever made.
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace korvel::update {

inline const QString kVersionText = QStringLiteral("117");
inline const QByteArray kNewVersionMarker = "***NEW_V***";
// Answers longer than this are cut off: the check only looks for the marker
// and shows a short hint.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;
// One second without a byte ends the check; so does a query (with its
// redirects) that is not over after ten, however slowly the server drips.
constexpr int kReadTimeoutMs = 1000;
constexpr int kQueryDeadlineMs = 10000;
constexpr int kMaxRedirects = 5;

// The version as it goes into the query: ASCII letters, digits and "_*-."
// as they are, a space as "+", anything else as %XX of its code.
QString EncodeVersion(const QString& version);

QString VersionQueryPath();           // /updates/korvel.php?vers=117
QString InformationQueryPath(int n);  // /updates/korvel.php?inf01=n

// The request fields of every query, in order; Host is the endpoint as set.
QList<std::pair<QByteArray, QByteArray>> RequestFields(const QString& host);

// True when the version answer says a newer version exists.
bool AnnouncesNewVersion(const QByteArray& answer);

// The hint of the menu item: the answer read as a line file, lines joined.
QString HintFromAnswer(const QByteArray& answer);

// The endpoint setting checked: a host name or address, optionally ":port".
// Anything else (a scheme, a path, spaces) gives an empty text: no check.
QString CheckedHost(const QString& setting);

}  // namespace korvel::update
