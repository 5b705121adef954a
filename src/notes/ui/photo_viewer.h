#pragma once
// The picture viewer (TForm7, "Фотография"): a sizeable tool window beside
// the main window, the picture centred in it (sImage1), "Удалить"
// (sSpeedButton1) at the top left and "Сохранить" (sSpeedButton2) at the
// top right. It only shows; PictureSlots decides what the buttons do.
#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <functional>

class QToolButton;

namespace korvel {

// The picture decoded by the image plugins Qt has here (JPEG, PNG, BMP, ICO,
// GIF, WebP, TIFF...); a null image when the bytes are no picture of those.
// Vector drawings (SVG) are not pictures here.
QImage DecodePicture(const QByteArray& bytes);

// The picture area: the picture at its own size, centred; a picture larger
// than the area is scaled down with its aspect kept.
class PictureArea : public QWidget {
    Q_OBJECT
public:
    explicit PictureArea(QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    // Where the picture is drawn in the area.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

class PhotoViewer : public QWidget {
    Q_OBJECT
public:
    explicit PhotoViewer(QWidget* mainWindow);

    void clearPicture();
    void setPicture(const QImage& picture);
    const QImage& picture() const { return area_->picture(); }
    PictureArea& area() { return *area_; }
    // Shows the window at the picture's size (fitted to the available screen,
    // aspect kept) and centred on the main window.
    void showForPicture();
    // The size showForPicture gives the window's inside.
    QSize fittedSize() const;

    // Asked when the window is about to close; false keeps it open.
    std::function<bool()> mayClose;

signals:
    void deleteClicked();
    void saveClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void placeButtons();

    QWidget* mainWindow_;
    PictureArea* area_;
    QToolButton* delete_;
    QToolButton* save_;
};

}  // namespace korvel
