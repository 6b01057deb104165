#pragma once

#include <QLabel>

// "(3 items @ 1.50 M)": the number of items of a files list and their total size.
class FilesSizeLabel : public QLabel {
    Q_OBJECT
public:
    explicit FilesSizeLabel(QWidget* parent = nullptr);

public slots:
    void setCount(qulonglong count);
    void setSize(qulonglong size);

private:
    void updateText();

    qulonglong mCount = 0;
    qulonglong mSize = 0;
};
