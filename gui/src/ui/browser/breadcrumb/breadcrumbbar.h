#pragma once

#include <QWidget>

class BreadCrumbEdit;
class BreadCrumbLabel;
class QStackedWidget;
class QTimer;

// The crumb row and the path editor stacked: a click on a link navigates, a click beside the
// links opens the editor.
class BreadCrumbBar : public QWidget {
    Q_OBJECT
public:
    explicit BreadCrumbBar(QWidget* parent = nullptr);

    BreadCrumbLabel* label() const { return mLabel; }
    BreadCrumbEdit* edit() const { return mEdit; }
    bool isEditing() const;
    // The path shown, in generic form; also the editor's text.
    void setPath(const QString& path);
    const QString& path() const { return mPath; }

signals:
    void navigate(QString path);

private:
    void showEditor();
    void showLabel();
    void confirm(const QString& text);

    BreadCrumbLabel* mLabel;
    BreadCrumbEdit* mEdit;
    QStackedWidget* mStack;
    QString mPath;
    QTimer* mEditTimer;
};
