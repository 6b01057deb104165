/*
 * Fills an empty page widget from the top down: a fixed-height header bar with the title, then a
 * centred note that takes the remaining height. The layout is handed back so that a page can
 * append its own widgets below the note.
 */
#include "placeholders/placeholderpage.h"

#include "widgets/src/apptheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QVBoxLayout* buildPlaceholderPage(QWidget* page, const QString& title)
{
    // This installs the layout on the page, so the page must not have one already.
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QFrame(page);
    // The style sheet below selects the header by this name, so the two must change together.
    header->setObjectName(QStringLiteral("headerFrame"));
    header->setFixedHeight(45);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 0, 20, 0);
    auto* headerLabel = new QLabel(title, header);
    headerLabel->setProperty("headerStyle", true);
    headerLayout->addWidget(headerLabel);
    headerLayout->addStretch();
    AppTheme::applyStyleSheet(header, QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));
    layout->addWidget(header);

    auto* note = new QLabel(QObject::tr("This page is not available in this build yet."), page);
    note->setAlignment(Qt::AlignCenter);
    note->setObjectName(QStringLiteral("placeholderNote"));
    layout->addWidget(note, 1);
    return layout;
}
