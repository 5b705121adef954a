/*
 * Decodes picture bytes and shows the result in a non-modal tool window above the main one. The
 * viewer holds a picture area that fills it, with two buttons laid over the top corners whose
 * clicks are passed on. The area keeps the picture at full size and shrinks it only while
 * painting, so resizing the window loses no detail. Set the picture before calling showForPicture,
 * because the window's size is worked out from it at that moment.
 */
#include "notes/ui/photo_viewer.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace korvel {

namespace {
// Room for the two buttons side by side, whatever the picture's size.
constexpr int kMinimumSide = 120;
// What the window frame and title take beside the inside, roughly.
constexpr int kFrameAllowance = 48;
}  // namespace

// Every failure, from unknown data to a broken file, comes back as a null image, so callers have
// one thing to test.
QImage DecodePicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file: a photo kept as 4000 x 3000 with a quarter turn
    // comes out as 3000 x 4000.
    reader.setAutoTransform(true);
    // No format or file name is given, so the reader detects the format from the bytes; an empty
    // answer means it recognised none. The prefix test refuses both svg and svgz.
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty() || format.startsWith("svg")) return QImage();
    return reader.read();
}

// ---------------------------------------------------------------- picture area

PictureArea::PictureArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sImage1"));
    setAutoFillBackground(false);
}

// A null image is valid here and leaves just the background.
void PictureArea::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

QRect PictureArea::pictureRect() const {
    if (picture_.isNull()) return QRect();
    QSize size = picture_.size();
    // Shrinks but never enlarges. In a 400 x 400 area, an 800 x 600 picture becomes 400 x 300 with
    // 50 pixels free above it, while a 200 x 100 one keeps its size.
    if (size.width() > width() || size.height() > height()) size.scale(this->size(), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(rect().center());
    return r;
}

void PictureArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Automatic background filling is off, so the whole area has to be painted here, including the
    // margins around the picture.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (picture_.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), picture_);
}

// ---------------------------------------------------------------- viewer

PhotoViewer::PhotoViewer(QWidget* mainWindow) : QWidget(mainWindow, Qt::Tool), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Фотография"));
    setWindowModality(Qt::NonModal);
    setMinimumSize(kMinimumSide, kMinimumSide);
    area_ = new PictureArea(this);
    auto button = [this](const char* name, const QString& hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setText(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(22, 22));
        b->setAutoRaise(true);
        b->raise();
        return b;
    };
    delete_ = button("sSpeedButton1", QStringLiteral("Удалить"), QStyle::SP_TrashIcon);
    save_ = button("sSpeedButton2", QStringLiteral("Сохранить"), QStyle::SP_DialogSaveButton);
    connect(delete_, &QToolButton::clicked, this, &PhotoViewer::deleteClicked);
    connect(save_, &QToolButton::clicked, this, &PhotoViewer::saveClicked);
    resize(320, 240);
}

void PhotoViewer::clearPicture() { area_->setPicture(QImage()); }

void PhotoViewer::setPicture(const QImage& picture) { area_->setPicture(picture); }

QSize PhotoViewer::fittedSize() const {
    QSize size = picture().isNull() ? QSize(320, 240) : picture().size();
    const QScreen* screen = mainWindow_ ? mainWindow_->screen() : this->screen();
    // With 1920 x 1080 available the room is 1872 x 1032, and a 4000 x 3000 picture gives a window
    // of 1376 x 1032.
    if (screen) {
        const QSize room = screen->availableGeometry().size() - QSize(kFrameAllowance, kFrameAllowance);
        if (room.isValid() && (size.width() > room.width() || size.height() > room.height()))
            size.scale(room, Qt::KeepAspectRatio);
    }
    // Each side grows on its own: a 16 x 16 icon gets a 120 x 120 window and is drawn centred in
    // it.
    return size.expandedTo(minimumSize());
}

void PhotoViewer::showForPicture() {
    // Comes first because the centring below uses the new size.
    resize(fittedSize());
    if (mainWindow_) {
        QRect r(QPoint(0, 0), size());
        r.moveCenter(mainWindow_->geometry().center());
        if (const QScreen* screen = mainWindow_->screen()) {
            // Kept on the screen: a large picture near its edge is not cut off.
            const QRect room = screen->availableGeometry();
            // The inner qMax keeps the upper bound from falling below the lower one, so a window
            // wider than the screen sits at its left edge. With columns 0 to 1919 and a width of
            // 500, a left edge of 1700 is pulled back to 1419.
            r.moveLeft(qBound(room.left(), r.left(), qMax(room.left(), room.right() - r.width())));
            r.moveTop(qBound(room.top(), r.top(), qMax(room.top(), room.bottom() - r.height())));
        }
        move(r.topLeft());
    }
    show();
    // show() does nothing for a window already open, so these two bring it to the front with the
    // new picture.
    raise();
    activateWindow();
}

void PhotoViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The area and the buttons are in no layout, so each resize must place them by hand.
    area_->setGeometry(rect());
    placeButtons();
}

void PhotoViewer::closeEvent(QCloseEvent* event) {
    // An unset mayClose lets the window close; one that returns false keeps it open.
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void PhotoViewer::placeButtons() {
    const QSize hint = delete_->sizeHint();
    delete_->setGeometry(QRect(QPoint(2, 2), hint));
    save_->setGeometry(QRect(QPoint(width() - save_->sizeHint().width() - 2, 2), save_->sizeHint()));
    // The buttons overlap the picture area as its siblings, so they must stay above it to be seen
    // and clicked.
    delete_->raise();
    save_->raise();
}

}  // namespace korvel
