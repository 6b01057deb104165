#pragma once

#include <QGraphicsEffect>

// Lays a translucent scrim of the theme over the main window's content while a modal dialog runs.
class DarkenEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit DarkenEffect(QObject* parent = nullptr);
    ~DarkenEffect() override = default;

    // The scrim colour of the current theme variant with its alpha.
    static QColor scrimColour();

protected:
    void draw(QPainter* painter) override;
};
