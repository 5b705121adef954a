/*
 * Builds a dialog that shows a hint text, a link to a site and a close button. All of it is set up
 * in the constructor. Following the link opens it through the desktop and accepts the dialog,
 * while the button rejects it.
 */
#include "update/ui/update_notice.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/messages.h"

namespace korvel {

UpdateNotice::UpdateNotice(const QString& title, const QString& hint, const QString& site, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("UpdateNotice"));
    setWindowTitle(title);

    // Text from the network: shown as it is, never as markup, and scrolled
    // when it is long.
    hint_ = new QPlainTextEdit(hint, this);
    hint_->setObjectName(QStringLiteral("UpdateHint"));
    hint_->setReadOnly(true);
    hint_->setFrameShape(QFrame::NoFrame);
    // A hidden widget takes no room in the layout, so without a hint only the link and the button
    // remain.
    hint_->setVisible(!hint.isEmpty());
    const QFontMetrics metrics(hint_->font());
    // One line more than the hint has, within 2 to 12: no line break gives 2, three give 5, twenty
    // give 12.
    const int lines = qBound(2, int(hint.count(QLatin1Char('\n'))) + 2, 12);
    hint_->setFixedHeight(metrics.lineSpacing() * lines + 8);
    hint_->setMinimumWidth(metrics.averageCharWidth() * 60);

    auto* download = new QLabel(ResString(msg::kUpdateDownload), this);
    download->setObjectName(QStringLiteral("UpdateDownloadLabel"));
    // Both values go into one arg call, so a percent sequence inside the address is not taken for
    // a place marker.
    link_ = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(site.toHtmlEscaped(), site.toHtmlEscaped()), this);
    link_->setObjectName(QStringLiteral("UpdateLink"));
    link_->setTextFormat(Qt::RichText);
    link_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // QLabel emits this only while openExternalLinks is off, its default.
    connect(link_, &QLabel::linkActivated, this, [this](const QString& address) {
        QDesktopServices::openUrl(QUrl(address));
        accept();
    });

    auto* close = new QPushButton(ResString(msg::kCloseButton), this);
    close->setObjectName(QStringLiteral("UpdateClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* linkRow = new QHBoxLayout();
    linkRow->addWidget(download);
    linkRow->addWidget(link_, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(close);
    // Made on the dialog, this becomes its layout and takes ownership of both rows when they are
    // added.
    auto* column = new QVBoxLayout(this);
    column->addWidget(hint_);
    column->addLayout(linkRow);
    column->addLayout(buttons);
}

}  // namespace korvel
