#pragma once

#include <QLineEdit>

// A line edit that paints a small check or error mark at its right end, left of any trailing
// action buttons.
class DecoratedLineEdit : public QLineEdit {
public:
    enum Decoration { None = 0, Error = 1, Check = 2 };

    explicit DecoratedLineEdit(QWidget* parent = nullptr);
    ~DecoratedLineEdit() override;

    void setDecoration(int decoration);
    int decoration() const { return mDecoration; }

    // The box the mark is painted in, in the line edit's own coordinates.
    QRect markRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int trailingButtonsWidth() const;

    int mDecoration = Check;
};
