/*
 * Builds a fixed-size modal-style dialog from one painted picture with labels, a link and a button
 * stacked over it. The constructor does all the work: the picture is drawn once at the dialog's
 * size, and the button ends the dialog through accept().
 */
#include "app/about_box.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/app_info.h"

namespace korvel {

namespace {
// The picture behind the texts: the program's icon on a dark gradient.
QPixmap Backdrop(QSize size) {
    // A new pixmap holds undefined pixels, so the gradient must cover all of it before the icon is
    // blended in.
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x2A, 0x28, 0x22));
    gradient.setColorAt(1, QColor(0x11, 0x10, 0x0E));
    painter.fillRect(pixmap.rect(), gradient);
    const QPixmap icon = QPixmap(QStringLiteral(":/icons/korvel.png")).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Set after the gradient is filled, so only the icon is faint.
    painter.setOpacity(0.35);
    // Keeps 16 pixels from the top right corner: at width 360 a 96-pixel icon starts at x = 248.
    painter.drawPixmap(size.width() - icon.width() - 16, 16, icon);
    return pixmap;
}
}  // namespace

AboutBox::AboutBox(SettingsStore& store, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("О программе"));
    const QSize size(360, 220);
    setFixedSize(size);

    // Created first and kept out of the layout, so the widgets made later stack above it.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(Backdrop(size));
    picture->setGeometry(0, 0, size.width(), size.height());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    auto* name = new QLabel(QStringLiteral("Korvel  (free)"), this);
    name->setObjectName(QStringLiteral("sLabel1"));
    QFont big = name->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    name->setFont(big);
    column->addWidget(name);
    auto* tagline = new QLabel(QStringLiteral("Korvel- заметки это просто"), this);
    tagline->setObjectName(QStringLiteral("sLabel2"));
    column->addWidget(tagline);
    const QString address = MakerSiteAddress(store);
    // Escaped for the markup only; the click handler opens the unescaped address it captured by
    // value.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()), this);
    link->setObjectName(QStringLiteral("sLabel3"));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link, &QLabel::linkActivated, this, [address] { QDesktopServices::openUrl(QUrl(address)); });
    column->addWidget(link);
    column->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName(QStringLiteral("sButton1"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignRight);

    // Needs the fixed size set above: for 360 by 220, rect().center() is (179, 109).
    if (parent) move(parent->geometry().center() - rect().center());
}

}  // namespace korvel
