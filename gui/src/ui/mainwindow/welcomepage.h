#pragma once

#include <QIcon>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPainter;
class QToolButton;

// The start page: a greeting, three cards leading to the main tasks, a note for users without
// Locations and the choice whether the page shows at start.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget* parent = nullptr);
    ~WelcomePage() override = default;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateNoteText();

    bool mShowAtStartup = true;
    QCheckBox* mHideWelcomePage = nullptr;
    QLabel* mWelcomeLabel = nullptr;
    QLabel* mNoteLabel = nullptr;
    QWidget* mCards[3] = {};
    QToolButton* mGoButtons[3] = {};

signals:
    void showSendReceivePanel();
    void showTransfersPanel();
    void showLocationsPanel();
    void openPasteLinkDialog();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    QWidget* buildCard(int index, const QString& title, const QString& description);
    int cardIndex(QObject* object) const;
    void setHovered(QWidget* card, bool hovered);
    void paintGradient(QPainter& painter);

    QWidget* mPressedCard = nullptr;
    // Read at the first paint, and again after a theme switch.
    const QIcon mGradient;
};
