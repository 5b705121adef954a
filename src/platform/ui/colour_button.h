#pragma once
// A colour picker button: shows a swatch of its colour; a click opens a
// colour dialog preset to it, and only OK takes the chosen colour and
// reports a change (also for the same colour). Setting the colour from code
// reports nothing.
#include <QColor>
#include <QToolButton>

namespace korvel {

class ColourButton : public QToolButton {
    Q_OBJECT
public:
    explicit ColourButton(QWidget* parent = nullptr);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);
    // Runs the dialog as a click would.
    void pick();

signals:
    void colourChanged(const QColor& colour);

private:
    void updateSwatch();
    QColor colour_ = Qt::black;
};

}  // namespace korvel
